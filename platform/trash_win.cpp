// Windows: the Recycle Bin through the shell's IFileOperation, with "allow undo" so the file can
// be restored from the bin. The shell deletes a file outright where it cannot recycle it (a
// network share, a drive without a bin) unless asked to warn first; so the drive is asked first
// whether it has a bin, and the operation carries FOF_WANTNUKEWARNING as the last guard: a file
// that would be destroyed instead is asked about, never destroyed silently.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "platform/trash.hpp"
#include "platform/wide_path_win.hpp"

namespace platform {

namespace {

// Owns one COM interface pointer.
template <typename T>
class ComPtr {
  public:
    ComPtr() = default;
    ~ComPtr() {
        if (ptr_) ptr_->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    void** out() { return reinterpret_cast<void**>(&ptr_); }

  private:
    T* ptr_ = nullptr;
};

// COM for the calling thread, for as long as the object lives; a thread that already has it in
// another model keeps it, which the shell's file operation works with as well.
class ComScope {
  public:
    ComScope() {
        const HRESULT hr =
            ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        ok_ = SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
        owned_ = SUCCEEDED(hr);
    }
    ~ComScope() {
        if (owned_) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
    bool owned_ = false;
};

TrashOutcome outcome(TrashResult result, const char* why) {
    return TrashOutcome{result, {}, why};
}

// The path as the shell parses it: absolute, without the `\\?\` prefix it does not take.
std::wstring shell_path(const std::string& path) {
    std::wstring wide = wide_path(path);
    const std::wstring unc = L"\\\\?\\UNC\\";
    const std::wstring local = L"\\\\?\\";
    if (wide.rfind(unc, 0) == 0) return L"\\\\" + wide.substr(unc.size());
    if (wide.rfind(local, 0) == 0) return wide.substr(local.size());
    return wide;
}

// Why the drive of `path` has no Recycle Bin, or nullptr when it has one.
const char* no_recycle_bin(const std::wstring& path) {
    if (path.rfind(L"\\\\", 0) == 0) return "a network share keeps no recycle bin";
    wchar_t root[MAX_PATH] = {};
    if (!::GetVolumePathNameW(path.c_str(), root, MAX_PATH)) return "no drive for the path";
    const UINT type = ::GetDriveTypeW(root);
    if (type == DRIVE_REMOTE || type == DRIVE_CDROM || type == DRIVE_RAMDISK)
        return "a network, optical or RAM drive keeps no recycle bin";
    SHQUERYRBINFO info{};
    info.cbSize = sizeof info;
    if (FAILED(::SHQueryRecycleBinW(root, &info))) return "no recycle bin on this drive";
    return nullptr;
}

// The older shell call, for shells whose IFileOperation is only a stub (Wine's, which refuses the
// flags; Windows 8 and later have it whole). "Allow undo" recycles, and the nuke warning makes a
// shell that could not recycle ask rather than delete.
bool recycle_the_old_way(const std::wstring& path) {
    std::wstring from = path;
    from.push_back(L'\0');  // the list of names ends with an empty one
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags =
        FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI | FOF_WANTNUKEWARNING;
    return ::SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}

bool gone(const std::string& path) {
    return ::GetFileAttributesW(wide_path(path).c_str()) == INVALID_FILE_ATTRIBUTES;
}

// A regular file, or with `folder` a folder (never a link to one), to the Recycle Bin.
TrashOutcome move_entry_to_trash(const std::string& path, bool folder);

}  // namespace

TrashOutcome move_to_trash(const std::string& path) {
    return move_entry_to_trash(path, false);
}

TrashOutcome move_folder_to_trash(const std::string& path) {
    return move_entry_to_trash(path, true);
}

namespace {

TrashOutcome move_entry_to_trash(const std::string& path, bool folder) {
    const std::wstring wide = shell_path(path);
    if (wide.empty()) return outcome(TrashResult::kFailed, "no such file");
    const DWORD attributes = ::GetFileAttributesW(wide_path(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return outcome(TrashResult::kFailed, "no such file");
    const bool is_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (folder ? !is_folder : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return outcome(TrashResult::kFailed, folder ? "not a folder" : "not a regular file");
    if (const char* why = no_recycle_bin(wide)) return outcome(TrashResult::kNoTrash, why);

    ComScope com;
    if (!com.ok()) return outcome(TrashResult::kFailed, "COM cannot be had");
    ComPtr<IFileOperation> operation;
    if (FAILED(::CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL, IID_IFileOperation,
                                  operation.out())))
        return outcome(TrashResult::kFailed, "no shell file operation");
    const DWORD flags = FOFX_RECYCLEONDELETE | FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT |
                        FOF_NOERRORUI | FOF_WANTNUKEWARNING;
    const HRESULT flagged = operation->SetOperationFlags(flags);
    if (flagged == E_NOTIMPL) {
        if (recycle_the_old_way(wide) && gone(path))
            return TrashOutcome{TrashResult::kTrashed, {}, {}};
        return outcome(TrashResult::kFailed, "the shell did not move the file");
    }
    if (FAILED(flagged)) return outcome(TrashResult::kFailed, "operation flags refused");
    ComPtr<IShellItem> item;
    if (FAILED(::SHCreateItemFromParsingName(wide.c_str(), nullptr, IID_IShellItem, item.out())))
        return outcome(TrashResult::kFailed, "no shell item for the file");
    if (FAILED(operation->DeleteItem(item.get(), nullptr)))
        return outcome(TrashResult::kFailed, "delete refused");
    const HRESULT performed = operation->PerformOperations();
    BOOL aborted = FALSE;
    operation->GetAnyOperationsAborted(&aborted);
    const bool still_there =
        ::GetFileAttributesW(wide_path(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    if (FAILED(performed) || aborted || still_there)
        return outcome(TrashResult::kFailed, "the shell did not move the file");
    return TrashOutcome{TrashResult::kTrashed, {}, {}};
}

}  // namespace

}  // namespace platform
