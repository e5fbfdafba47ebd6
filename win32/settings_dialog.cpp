#include "win32/settings_dialog.hpp"

#include <algorithm>
#include <string>

#include "platform/wide_path_win.hpp"
#include "win32/dialog_template.hpp"

namespace win32 {

namespace {

using platform::to_wide;

// Dialog units: the font's average character width / 4 across, its height / 8 down, so that the
// dialog grows with the DPI and the font. Each explanation has room for two lines: the English
// ones are longer than the German.
constexpr short kWidthDlu = 280;
constexpr short kMarginDlu = 7;
constexpr short kInnerWidthDlu = kWidthDlu - 2 * kMarginDlu;
constexpr short kLineDlu = 10;    // a radio button's or check box's line
constexpr short kTipDlu = 18;     // two lines of explanation
constexpr short kIndentDlu = 12;  // an explanation starts under its button's text
constexpr short kButtonWidthDlu = 50;
constexpr short kButtonHeightDlu = 14;
constexpr WORD kFontPoints = 9;

struct State {
    commands::Choices* choices;
    commands::Choices shown;
};

WORD PresetButton(commands::Preset preset) {
    switch (preset) {
        case commands::Preset::kFaster:
            return kSettingsFaster;
        case commands::Preset::kSmaller:
            return kSettingsSmaller;
        case commands::Preset::kNormal:
            break;
    }
    return kSettingsNormal;
}

bool Checked(HWND dialog, int id) {
    return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}

commands::Choices Read(HWND dialog) {
    commands::Choices choices;
    if (Checked(dialog, kSettingsFaster)) choices.preset = commands::Preset::kFaster;
    if (Checked(dialog, kSettingsSmaller)) choices.preset = commands::Preset::kSmaller;
    choices.to_trash = Checked(dialog, kSettingsTrash);
    choices.background = Checked(dialog, kSettingsBackground);
    choices.tarball_folder = Checked(dialog, kSettingsTarball);
    return choices;
}

INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* state = reinterpret_cast<State*>(::GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            state = reinterpret_cast<State*>(lparam);
            ::SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
            const WORD preset = PresetButton(state->shown.preset);
            ::CheckRadioButton(dialog, kSettingsFaster, kSettingsSmaller, preset);
            ::CheckDlgButton(dialog, kSettingsTrash,
                             state->shown.to_trash ? BST_CHECKED : BST_UNCHECKED);
            ::CheckDlgButton(dialog, kSettingsBackground,
                             state->shown.background ? BST_CHECKED : BST_UNCHECKED);
            ::CheckDlgButton(dialog, kSettingsTarball,
                             state->shown.tarball_folder ? BST_CHECKED : BST_UNCHECKED);
            CentreOver(dialog, ::GetWindow(dialog, GW_OWNER));
            // The keyboard starts on the chosen preset, where the arrow keys move the choice.
            ::SetFocus(::GetDlgItem(dialog, preset));
            return FALSE;  // the focus is set
        }
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDOK:
                    *state->choices = Read(dialog);
                    ::EndDialog(dialog, IDOK);
                    return TRUE;
                case IDCANCEL:
                    ::EndDialog(dialog, IDCANCEL);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_CLOSE:
            ::EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

bool ShowSettingsDialog(HWND owner, const commands::SettingsTexts& texts,
                        commands::Choices& choices) {
    State state{&choices, choices};
    const std::wstring title = to_wide(texts.title);
    const std::wstring strings[] = {to_wide(texts.preset_group),
                                    to_wide(texts.faster),
                                    to_wide(texts.faster_tip),
                                    to_wide(texts.normal),
                                    to_wide(texts.normal_tip),
                                    to_wide(texts.smaller),
                                    to_wide(texts.smaller_tip),
                                    to_wide(texts.to_trash),
                                    to_wide(texts.to_trash_tip),
                                    to_wide(texts.background),
                                    to_wide(texts.background_tip),
                                    to_wide(texts.ok),
                                    to_wide(texts.cancel),
                                    to_wide(texts.tarball_folder),
                                    to_wide(texts.tarball_folder_tip)};
    const auto text = [&strings](int i) { return strings[i].c_str(); };

    // Top to bottom: the presets in their frame, the three check boxes, OK and Abbrechen.
    const short m = kMarginDlu;
    const short group_top = m;
    const short preset_step = kLineDlu + kTipDlu;
    const short first_preset = group_top + 12;
    const short group_height = 12 + 3 * preset_step + 2;
    const short trash_top = group_top + group_height + 6;
    const short background_top = trash_top + kLineDlu + kTipDlu + 4;
    const short tarball_top = background_top + kLineDlu + kTipDlu + 4;
    const short buttons_top = tarball_top + kLineDlu + kTipDlu + 4;
    const short height = buttons_top + kButtonHeightDlu + m;
    const short radio_width = kInnerWidthDlu - 2 * m;
    const short radio_tip_width = radio_width - kIndentDlu;
    const short check_tip_width = kInnerWidthDlu - kIndentDlu;

    DialogTemplate form;
    // DS_SHELLFONT: the system's dialog font, at the dialog's DPI.
    form.Dword(DS_SHELLFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    form.Dword(0);  // extended style
    form.Word(15);  // controls
    for (short value : {short{0}, short{0}, kWidthDlu, height}) form.Word(static_cast<WORD>(value));
    form.Word(0);  // no menu
    form.Word(0);  // the dialog class
    form.Text(title.c_str());
    form.Word(kFontPoints);
    form.Text(L"MS Shell Dlg");
    form.Control(BS_GROUPBOX, m, group_top, kInnerWidthDlu, group_height, kSettingsGroup,
                 kButtonClass, text(0));
    const WORD preset_ids[] = {kSettingsFaster, kSettingsNormal, kSettingsSmaller};
    // The three buttons one after the other, the first starting the group: Tab reaches the group
    // once (at the chosen button, which holds the tab stop), the arrows move between the three.
    // Their explanations come after them in a group of their own and are no tab stops, so that
    // no arrow key lands on one.
    for (int i = 0; i < 3; ++i) {
        const short top = static_cast<short>(first_preset + i * preset_step);
        const DWORD group = i == 0 ? WS_GROUP | WS_TABSTOP : 0;
        form.Control(BS_AUTORADIOBUTTON | group, 2 * m, top, radio_width, kLineDlu, preset_ids[i],
                     kButtonClass, text(1 + 2 * i));
    }
    for (int i = 0; i < 3; ++i) {
        const short top = static_cast<short>(first_preset + i * preset_step);
        const DWORD group = i == 0 ? WS_GROUP : 0;
        form.Control(SS_LEFT | SS_NOPREFIX | group, 2 * m + kIndentDlu, top + kLineDlu,
                     radio_tip_width, kTipDlu, static_cast<WORD>(preset_ids[i] + 1), kStaticClass,
                     text(2 + 2 * i));
    }
    form.Control(BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, m, trash_top, kInnerWidthDlu, kLineDlu,
                 kSettingsTrash, kButtonClass, text(7));
    form.Control(SS_LEFT | SS_NOPREFIX, m + kIndentDlu, trash_top + kLineDlu, check_tip_width,
                 kTipDlu, kSettingsTrashTip, kStaticClass, text(8));
    form.Control(BS_AUTOCHECKBOX | WS_TABSTOP, m, background_top, kInnerWidthDlu, kLineDlu,
                 kSettingsBackground, kButtonClass, text(9));
    form.Control(SS_LEFT | SS_NOPREFIX, m + kIndentDlu, background_top + kLineDlu, check_tip_width,
                 kTipDlu, kSettingsBackgroundTip, kStaticClass, text(10));
    form.Control(BS_AUTOCHECKBOX | WS_TABSTOP, m, tarball_top, kInnerWidthDlu, kLineDlu,
                 kSettingsTarball, kButtonClass, text(13));
    form.Control(SS_LEFT | SS_NOPREFIX, m + kIndentDlu, tarball_top + kLineDlu, check_tip_width,
                 kTipDlu, kSettingsTarballTip, kStaticClass, text(14));
    const short cancel_left = kWidthDlu - m - kButtonWidthDlu;
    const short ok_left = cancel_left - 4 - kButtonWidthDlu;
    form.Control(BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, ok_left, buttons_top, kButtonWidthDlu,
                 kButtonHeightDlu, IDOK, kButtonClass, text(11));
    form.Control(BS_PUSHBUTTON | WS_TABSTOP, cancel_left, buttons_top, kButtonWidthDlu,
                 kButtonHeightDlu, IDCANCEL, kButtonClass, text(12));
    const INT_PTR result = ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), form.get(), owner,
                                                     Procedure, reinterpret_cast<LPARAM>(&state));
    return result == IDOK;
}

}  // namespace win32
