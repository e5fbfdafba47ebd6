/*
 * Builds security attributes that limit a new file to the current user, and tests or undoes that
 * state on an open file. The process token yields the user's SID, which goes into an SDDL string
 * that Windows turns into a descriptor, kept for the life of the process. The protected flag links
 * the three entry points: the first sets it, the second looks for it, the third clears it.
 */
#include "platform/access_list_win.hpp"

#include <aclapi.h>
#include <sddl.h>

#include <memory>
#include <string>

namespace platform {

namespace {

// The descriptors held here come from Windows calls that allocate with LocalAlloc, so delete must
// not be used on them.
struct LocalFreer {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

// The string form of the user this process runs as, e.g. "S-1-5-21-...-1001"; empty on failure.
std::wstring current_user_sid() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    // The first call is expected to fail and only reports the size needed, since a SID varies in
    // length; size stays 0 if even that fails.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    auto buffer = std::make_unique<unsigned char[]>(size > 0 ? size : 1);
    std::wstring result;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.get(), size, &size)) {
        LPWSTR text = nullptr;
        auto* user = reinterpret_cast<TOKEN_USER*>(buffer.get());
        if (::ConvertSidToStringSidW(user->User.Sid, &text)) {
            result = text;
            ::LocalFree(text);
        }
    }
    ::CloseHandle(token);
    return result;
}

// Protected list ("P"), one entry: full access ("FA") for the current user.
struct PrivateSecurity {
    SECURITY_ATTRIBUTES attributes{};
    std::unique_ptr<void, LocalFreer> descriptor;

    PrivateSecurity() {
        const std::wstring user = current_user_sid();
        // On either early return the descriptor stays null, which marks the failure for
        // private_file_security().
        if (user.empty()) return;
        const std::wstring sddl = L"D:P(A;;FA;;;" + user + L")";
        PSECURITY_DESCRIPTOR made = nullptr;
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                    &made, nullptr))
            return;
        descriptor.reset(made);
        attributes.nLength = sizeof attributes;
        // Borrowed from the descriptor member, so it is valid only as long as that lives.
        attributes.lpSecurityDescriptor = made;
        attributes.bInheritHandle = FALSE;
    }
};

}  // namespace

SECURITY_ATTRIBUTES* private_file_security() {
    static PrivateSecurity security;  // built once, thread-safe; never changes afterwards
    // A failed build is also kept, so later calls return nullptr too.
    return security.descriptor ? &security.attributes : nullptr;
}

bool has_own_access_list(HANDLE file) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    std::unique_ptr<void, LocalFreer> owned(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // Only the control flag is tested, not whom the entries name.
    return ::GetSecurityDescriptorControl(descriptor, &control, &revision) &&
           (control & SE_DACL_PROTECTED);
}

bool inherit_access_list(HANDLE file) {
    // An empty list, unprotected: what remains are the entries the folder hands down.
    ACL empty;
    // The bare header has room for no entries. An empty list grants nobody access, whereas a null
    // one would grant everyone.
    if (!::InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return false;
    return ::SetSecurityInfo(file, SE_FILE_OBJECT,
                             DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                             nullptr, nullptr, &empty, nullptr) == ERROR_SUCCESS;
}

}  // namespace platform
