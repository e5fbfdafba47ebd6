/*
 * Asks the user for files, folders and decisions through modal Windows dialogs, and turns each
 * outcome into paths or a plain answer. The texts come in from the caller as UTF-8 and are widened
 * into local strings, since the Windows structures keep only pointers to them. Choosing files can
 * turn into choosing folders: a button inside the file dialog closes it and leaves behind the
 * folder to go on from. The questions are built so that a dismissed or failed dialog gives the
 * answer that changes nothing: cancel, or carry on working. The closing message tries up to three
 * kinds of box in turn until one can be shown.
 */
#include "win32/dialogs.hpp"

#include <commctrl.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include "platform/wide_path_win.hpp"
#include "win32/com_ptr.hpp"
#include "win32/message_box.hpp"
#include "win32/summary_box.hpp"

namespace win32 {

namespace {

using platform::to_wide;

// Owns one string that COM allocated for the caller to free. Pass out() to a single call per
// object: a second call would overwrite the pointer and leak the first string.
class CoTaskText {
  public:
    // A call that failed may leave the pointer null, which CoTaskMemFree accepts.
    ~CoTaskText() { ::CoTaskMemFree(text_); }
    PWSTR* out() { return &text_; }
    PWSTR get() const { return text_; }

  private:
    PWSTR text_ = nullptr;
};

// Ids well above the system's IDOK and IDCANCEL, so that an answer of ours cannot be mistaken for
// one of theirs.
constexpr int kReplace = 1001;
constexpr int kKeepBoth = 1002;
constexpr int kStop = 1003;
constexpr int kGoOn = 1004;

// A dialog that cannot be shown returns IDCANCEL, the same as one the user dismissed, so callers
// need no separate error path but also cannot tell the two apart.
int RunTaskDialog(TASKDIALOGCONFIG& config, BOOL* verified) {
    int button = IDCANCEL;
    if (FAILED(::TaskDialogIndirect(&config, &button, nullptr, verified))) return IDCANCEL;
    return button;
}

// The result points into `title`, so the string must live until the dialog has returned; a
// temporary would leave the pointer dangling.
TASKDIALOGCONFIG BaseConfig(HWND owner, const std::wstring& title) {
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = owner;
    config.hInstance = ::GetModuleHandleW(nullptr);
    // Cancellation has to be allowed explicitly: without it, Esc and the close box do nothing in a
    // dialog that has no Cancel button.
    config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
    config.pszWindowTitle = title.c_str();
    return config;
}

constexpr DWORD kFolderButton = 1;

// The paths of the items a dialog was closed with.
std::vector<std::wstring> Results(IFileOpenDialog* dialog) {
    std::vector<std::wstring> paths;
    Com<IShellItemArray> items;
    if (FAILED(dialog->GetResults(items.out()))) return paths;
    // Stays 0 when GetCount fails, and then the result is empty.
    DWORD count = 0;
    items->GetCount(&count);
    for (DWORD i = 0; i < count; ++i) {
        Com<IShellItem> item;
        // An item that cannot be read, or that has no file system path, is left out, so there may
        // be fewer paths than items selected.
        if (FAILED(items->GetItemAt(i, item.out()))) continue;
        CoTaskText path;
        if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, path.out())))
            paths.emplace_back(path.get());
    }
    return paths;
}

// The file dialog's folder button: when pressed, it notes the folder the dialog shows and closes
// the dialog, for the folder dialog to open there. Lives on the stack for one Show; its count of
// references only answers COM's rules.
class FolderButton final : public IFileDialogEvents, public IFileDialogControlEvents {
  public:
    explicit FolderButton(IFileDialog* dialog) : dialog_(dialog) {}
    // GetFolder hands over a counted reference, which is given back here. folder() only lends the
    // pointer, so it must not be used after this object is gone.
    ~FolderButton() {
        if (folder_ != nullptr) folder_->Release();
    }
    FolderButton(const FolderButton&) = delete;
    FolderButton& operator=(const FolderButton&) = delete;

    bool pressed() const { return pressed_; }
    IShellItem* folder() const { return folder_; }

    // The two interfaces are separate bases with separate vtables, so each needs its own cast.
    // IUnknown takes the same branch as IFileDialogEvents, because COM identifies an object by
    // getting one and the same pointer for IUnknown. The dialog finds the control events by asking
    // the object given to Advise for them.
    IFACEMETHODIMP QueryInterface(REFIID id, void** out) override {
        if (id == IID_IUnknown || id == IID_IFileDialogEvents)
            *out = static_cast<IFileDialogEvents*>(this);
        else if (id == IID_IFileDialogControlEvents)
            *out = static_cast<IFileDialogControlEvents*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    IFACEMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    // Reaching 0 deletes nothing, as the object is not on the heap.
    IFACEMETHODIMP_(ULONG) Release() override { return --references_; }

    IFACEMETHODIMP OnButtonClicked(IFileDialogCustomize*, DWORD id) override {
        if (id != kFolderButton) return S_OK;
        pressed_ = true;
        // Asked for once only, since a second call would overwrite the reference already held. If
        // it fails, folder_ stays null and the folder dialog opens where it would by default.
        if (folder_ == nullptr) dialog_->GetFolder(&folder_);
        // The code given to Close is what Show returns, so a press looks like a cancel to the
        // caller; pressed() is what tells them apart.
        dialog_->Close(HRESULT_FROM_WIN32(ERROR_CANCELLED));
        return S_OK;
    }
    IFACEMETHODIMP OnFileOk(IFileDialog*) override { return S_OK; }
    IFACEMETHODIMP OnFolderChanging(IFileDialog*, IShellItem*) override { return S_OK; }
    IFACEMETHODIMP OnFolderChange(IFileDialog*) override { return S_OK; }
    IFACEMETHODIMP OnSelectionChange(IFileDialog*) override { return S_OK; }
    IFACEMETHODIMP OnShareViolation(IFileDialog*, IShellItem*,
                                    FDE_SHAREVIOLATION_RESPONSE*) override {
        return S_OK;
    }
    IFACEMETHODIMP OnTypeChange(IFileDialog*) override { return S_OK; }
    IFACEMETHODIMP OnOverwrite(IFileDialog*, IShellItem*, FDE_OVERWRITE_RESPONSE*) override {
        return S_OK;
    }
    IFACEMETHODIMP OnItemSelected(IFileDialogCustomize*, DWORD, DWORD) override { return S_OK; }
    IFACEMETHODIMP OnCheckButtonToggled(IFileDialogCustomize*, DWORD, BOOL) override {
        return S_OK;
    }
    IFACEMETHODIMP OnControlActivating(IFileDialogCustomize*, DWORD) override { return S_OK; }

  private:
    // Borrowed without a reference: the dialog must outlive this object, which ChooseFiles ensures
    // by declaring the dialog first.
    IFileDialog* dialog_;
    IShellItem* folder_ = nullptr;
    ULONG references_ = 1;
    bool pressed_ = false;
};

// Folders to compress (several at once), opening in `start` when given.
std::vector<std::wstring> ChooseFolders(HWND owner, const commands::OpenDialogTexts& texts,
                                        const commands::FolderPickTexts& folders,
                                        IShellItem* start) {
    Com<IFileOpenDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFileOpenDialog, dialog.void_out())))
        return {};
    // The default options are read first and added to, so that setting ours does not clear them.
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // FOS_FORCEFILESYSTEM limits the choice to items with a file system path, which Results needs.
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_ALLOWMULTISELECT | FOS_PATHMUSTEXIST |
                       FOS_FORCEFILESYSTEM);
    const std::wstring title = to_wide(texts.title);
    dialog->SetTitle(title.c_str());
    // The caption without its key letter's mark: the dialog's own button takes none.
    std::wstring accept = to_wide(folders.accept);
    std::erase(accept, L'&');
    dialog->SetOkButtonLabel(accept.c_str());
    if (start != nullptr) dialog->SetFolder(start);
    // Cancelling here gives an empty list; it does not lead back to the file dialog.
    if (FAILED(dialog->Show(owner))) return {};
    return Results(dialog.get());
}

}  // namespace

// Ends in one of three ways: the chosen files, nothing, or, after the folder button, whatever
// ChooseFolders returns. The file dialog is set up completely before Show, which blocks until it
// closes.
std::vector<std::wstring> ChooseFiles(HWND owner, const commands::OpenDialogTexts& texts,
                                      const std::wstring& last, bool offer_last,
                                      const commands::FolderPickTexts* folders) {
    std::vector<std::wstring> files;
    Com<IFileOpenDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFileOpenDialog, dialog.void_out())))
        return files;
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST |
                       FOS_FORCEFILESYSTEM);
    const std::wstring title = to_wide(texts.title);
    const std::wstring filter_name = to_wide(texts.filter_name);
    // Windows expects the patterns of one filter in a single string, separated by semicolons.
    const std::wstring pattern = to_wide(commands::PatternList(texts, ";"));
    const COMDLG_FILTERSPEC filter{filter_name.c_str(), pattern.c_str()};
    dialog->SetFileTypes(1, &filter);
    dialog->SetTitle(title.c_str());
    // Splits at the last separator of either kind: for C:\data\a.txt that is index 7, giving the
    // folder C:\data and the name a.txt. An empty `last` has no separator, and the dialog then
    // picks its own starting folder.
    const std::size_t slash = last.find_last_of(L"\\/");
    if (slash != std::wstring::npos) {
        const std::wstring folder = last.substr(0, slash);
        Com<IShellItem> start;
        // Fails when the folder no longer exists, for example; the dialog then opens without it,
        // and the name may still be filled in.
        if (SUCCEEDED(::SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_IShellItem,
                                                    start.void_out())))
            dialog->SetFolder(start.get());
        if (offer_last) dialog->SetFileName(last.substr(slash + 1).c_str());
    }
    // The dialog lists files or folders, never both: a button of its own switches to the folder
    // dialog, in the folder the user had reached.
    FolderButton button(dialog.get());
    DWORD cookie = 0;
    bool advised = false;
    if (folders != nullptr) {
        Com<IFileDialogCustomize> customize;
        // "Ordner komprimieren…": it opens another dialog.
        const std::wstring caption = to_wide(folders->accept) + L"\u2026";
        if (SUCCEEDED(dialog->QueryInterface(IID_IFileDialogCustomize, customize.void_out())) &&
            SUCCEEDED(customize->AddPushButton(kFolderButton, caption.c_str())))
            advised = SUCCEEDED(dialog->Advise(&button, &cookie));
    }
    const HRESULT shown = dialog->Show(owner);
    // Must come before `button` leaves the stack, as the dialog holds a pointer to it until then.
    if (advised) dialog->Unadvise(cookie);
    // Tested before `shown`, which reports a cancel after a press as well. A press can only arrive
    // if Advise succeeded, and that is tried only with `folders` given, so the dereference holds.
    if (button.pressed()) return ChooseFolders(owner, texts, *folders, button.folder());
    if (FAILED(shown)) return files;  // cancelled, or no dialog to show
    return Results(dialog.get());
}

commands::ExistingAnswer AskExisting(HWND owner, const commands::ExistingQuestion& texts,
                                     bool offer_for_all, bool& for_all) {
    BoxContent content;
    content.icon = IDI_QUESTION;
    content.text = texts.text + "\n\n" + texts.details;
    content.names = texts.names;
    // An existing folder is never replaced: its question offers only keeping both and cancel.
    if (texts.offer_replace) content.buttons.push_back({kReplace, texts.replace});
    content.buttons.push_back({kKeepBoth, texts.keep_both});
    content.buttons.push_back({IDCANCEL, texts.cancel});
    // The answer that loses nothing is the one Enter gives.
    content.default_id = kKeepBoth;
    if (offer_for_all) content.tick = texts.for_all;
    bool ticked = false;
    const int button = ShowMessageBox(owner, content, &ticked);
    // Written on every path, so the caller's old value never survives. It reports the tick
    // whichever button was chosen, cancel included.
    for_all = offer_for_all && ticked;
    if (button == kReplace) return commands::ExistingAnswer::kReplace;
    if (button == kKeepBoth) return commands::ExistingAnswer::kKeepBoth;
    // Takes in everything else, also the -1 of a box that could not be shown, so a failure never
    // counts as leave to replace a file.
    return commands::ExistingAnswer::kCancel;
}

bool AskToQuit(HWND owner, const commands::QuitQuestion& texts) {
    // These strings stay in named variables because the buttons and the config point into them
    // until RunTaskDialog returns.
    const std::wstring title = to_wide(texts.title);
    const std::wstring text = to_wide(texts.text);
    const std::wstring details = to_wide(texts.details);
    const std::wstring stop = to_wide(texts.stop);
    const std::wstring go_on = to_wide(texts.go_on);
    const TASKDIALOG_BUTTON buttons[] = {{kStop, stop.c_str()}, {kGoOn, go_on.c_str()}};
    TASKDIALOGCONFIG config = BaseConfig(owner, title);
    // hMainIcon and pszMainIcon share one union; this flag says that the handle is the one set.
    config.dwFlags |= TDF_USE_HICON_MAIN;
    config.hMainIcon = ::LoadIconW(nullptr, IDI_QUESTION);
    config.pszMainInstruction = text.c_str();
    config.pszContent = details.c_str();
    config.pButtons = buttons;
    config.cButtons = ARRAYSIZE(buttons);
    config.nDefaultButton = kGoOn;
    // Only the stop button itself counts: Esc, the close box and a dialog that failed to open come
    // back as IDCANCEL, and the work goes on.
    return RunTaskDialog(config, nullptr) == kStop;
}

void ShowBatchMessage(HWND owner, const commands::BatchMessage& message) {
    // A long list of files gets a box that can be made larger and scrolls (a task dialog's
    // expanded area has a fixed size and shows only a few lines); a short one fits the text, as in
    // the Qt window.
    if (message.long_list && !message.details.empty() && ShowSummaryBox(owner, message)) return;
    BoxContent box;
    box.icon = message.icon == commands::BatchMessage::Icon::kCritical  ? IDI_ERROR
               : message.icon == commands::BatchMessage::Icon::kWarning ? IDI_WARNING
                                                                        : IDI_INFORMATION;
    box.text = message.text;
    box.names = message.names;
    // A long list is left out here, because it could make the box taller than the screen.
    if (!message.long_list) box.list = message.details;
    box.buttons = {{IDOK, "OK"}};
    box.cancel_id = IDOK;
    // -1 means that no box appeared; any other value means that the user has seen the message.
    if (ShowMessageBox(owner, box, nullptr) != -1) return;
    // No box of ours: the system's task dialog says it all the same.
    std::string text = message.text;
    // The details go to one place only: a short list follows the text after a blank line, a long
    // one goes into the expandable part below.
    if (!message.details.empty() && !message.long_list) text += "\n\n" + message.details;
    const std::wstring title = L"Zwingel";
    const std::wstring content = to_wide(text);
    const std::wstring details = to_wide(message.details);
    TASKDIALOGCONFIG config = BaseConfig(owner, title);
    switch (message.icon) {
        case commands::BatchMessage::Icon::kInformation:
            config.pszMainIcon = TD_INFORMATION_ICON;
            break;
        case commands::BatchMessage::Icon::kWarning:
            config.pszMainIcon = TD_WARNING_ICON;
            break;
        case commands::BatchMessage::Icon::kCritical:
            config.pszMainIcon = TD_ERROR_ICON;
            break;
    }
    config.pszContent = content.c_str();
    if (message.long_list) config.pszExpandedInformation = details.c_str();
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    // The result is ignored, as OK and Esc both just end the message.
    RunTaskDialog(config, nullptr);
}

}  // namespace win32
