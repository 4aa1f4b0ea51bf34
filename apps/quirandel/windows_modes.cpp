/*
 * Carries out each Windows start mode the parsed switches pick: the full-screen show or screen
 * saver, the preview inside a parent window, the settings dialog, or a message box explaining the
 * switches. The show and the preview open a Win32 backend from settings and hand it to RunShow.
 * The settings dialog reports the program's folder, whether qr-bgm.wav is there, and the
 * registry's chosen file, refreshing that line after each browse or clear.
 */
#include "apps/quirandel/windows_modes.h"

#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <optional>

#include "apps/quirandel/music_setting.h"
#include "apps/quirandel/resources.h"
#include "apps/quirandel/run_show.h"
#include "apps/quirandel/screen_saver_switches.h"
#include "platform/system/system.h"
#include "platform/win32/text_encoding.h"
#include "platform/win32/win32_backend.h"

namespace quirandel {

namespace {

// The file the show plays, in the program's folder.
constexpr const char* kMusicFile = "qr-bgm.wav";
constexpr const wchar_t* kProgramName = L"QUIRANDEL";

// Status 1 when no backend opens, otherwise the show's own status.
int RunShowWith(const Win32Settings& settings) {
    std::unique_ptr<Win32Backend> backend = Win32Backend::Open(settings);
    if (!backend) return 1;  // it has said why
    return RunShow(*backend);
}

// The program's folder as Windows writes it, and whether the show would
// find its music there.
struct MusicPlace {
    std::wstring folder;
    bool found = false;
};

MusicPlace FindMusic() {
    MusicPlace place;
    const std::optional<std::string> folder = FolderOfProgram();
    if (!folder) return place;
    place.folder = WindowsPath(*folder);
    std::string path = *folder;
    // The separator is added only when missing, so "/opt/q/" and "/opt/q" both give
    // "/opt/q/qr-bgm.wav".
    if (path.empty() || path.back() != '/') path += '/';
    place.found = LookUpPath(path + kMusicFile) == FileLookup::RegularFile;
    return place;
}

void ShowChosenMusic(HWND dialog) {
    const std::optional<std::wstring> chosen = ChosenMusic();
    const std::wstring text =
        chosen ? L"Otherwise it plays: " + *chosen : L"No other wave file chosen.";
    SetDlgItemTextW(dialog, QUIRANDEL_IDC_CHOSEN, text.c_str());
    // The clear button is enabled only while a path is stored, so it is never pressed with nothing
    // to forget.
    EnableWindow(GetDlgItem(dialog, QUIRANDEL_IDC_CLEAR), chosen.has_value());
}

// The system's own file dialog, for a wave file.
void BrowseForMusic(HWND dialog) {
    // Zeroed, so the dialog opens with an empty name field; nMaxFile gives this count in
    // characters, not bytes.
    wchar_t path[MAX_PATH * 4] = L"";
    OPENFILENAMEW open{};
    open.lStructSize = sizeof open;
    open.hwndOwner = dialog;
    open.lpstrFilter = L"Wave files (*.wav)\0*.wav\0All files\0*.*\0";
    open.lpstrFile = path;
    open.nMaxFile = DWORD(std::size(path));
    open.lpstrTitle = L"Music for QUIRANDEL";
    open.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_EXPLORER;
    // A cancelled dialog stores nothing; the line is refreshed either way, so a failed registry
    // write leaves the old choice shown.
    if (GetOpenFileNameW(&open)) ChooseMusic(path);
    ShowChosenMusic(dialog);
}

INT_PTR CALLBACK SettingsProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            const MusicPlace music = FindMusic();
            const std::wstring folder =
                L"Its folder: " + (music.folder.empty() ? L"(unknown)" : music.folder);
            SetDlgItemTextW(dialog, QUIRANDEL_IDC_FOLDER, folder.c_str());
            SetDlgItemTextW(
                dialog, QUIRANDEL_IDC_MUSIC,
                music.found ? L"qr-bgm.wav is there: it plays." : L"No qr-bgm.wav there.");
            ShowChosenMusic(dialog);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                case IDCANCEL:
                    // OK and cancel both close with IDOK: each choice is stored as it is made, so
                    // there is nothing to undo.
                    EndDialog(dialog, IDOK);
                    return TRUE;
                case QUIRANDEL_IDC_BROWSE:
                    BrowseForMusic(dialog);
                    return TRUE;
                case QUIRANDEL_IDC_CLEAR:
                    // Its result is ignored; the refreshed line shows what the registry now holds.
                    ForgetMusic();
                    ShowChosenMusic(dialog);
                    return TRUE;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

int ExplainSwitches(const std::string& given) {
    const std::wstring text = WideFromUtf8(SwitchesExplained(given));
    MessageBoxW(nullptr, text.c_str(), kProgramName, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
    // Status 1: an unknown switch is a failed start even though the message was shown.
    return 1;
}

// Windows hands a window over as its handle's number.
HWND WindowFromNumber(std::uint64_t number) {
    // The number passes through uintptr_t, which has the width of a handle.
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(number));
}

}  // namespace

int RunShowOnScreen(bool asScreenSaver) {
    Win32Settings settings;
    // The registry's path, converted to UTF-8 for the backend.
    if (const std::optional<std::wstring> chosen = ChosenMusic()) {
        settings.musicElsewhere = Utf8FromWide(*chosen);
    }
    if (asScreenSaver) {
        // A pointer move beyond kScreenSaverPointerTravel pixels then ends the show.
        settings.pointerTravel = kScreenSaverPointerTravel;
        settings.screenSaver = true;
    }
    return RunShowWith(settings);
}

int RunPreview(HWND parent) {
    return RunShowWith(PreviewSettings(parent));
}

int RunSettingsDialog(HWND owner) {
    // A /c without a window, or with one that no longer exists, gives the foreground window as
    // owner so the dialog still has a parent.
    if (owner == nullptr || !IsWindow(owner)) owner = GetForegroundWindow();
    const INT_PTR result =
        DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(QUIRANDEL_IDD_SETTINGS), owner,
                        SettingsProcedure, 0);
    // DialogBoxParamW returns -1 only when the dialog could not be created; otherwise it is the
    // EndDialog value.
    if (result == -1) {
        std::fprintf(stderr, "quirandel: cannot open the settings dialog\n");
        return 1;
    }
    return 0;
}

std::vector<std::string> ProgramArguments() {
    std::vector<std::string> args;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return args;
    // Entry 0 is the program's name and is skipped; a failed split leaves an empty list, which
    // parses as the plain show.
    for (int i = 1; i < count; ++i)
        args.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
    return args;
}

int RunWindowsProgram(const std::vector<std::string>& args) {
    const ScreenSaverSwitch choice = ParseScreenSaverSwitches(args);
    switch (choice.mode) {
        case ScreenSaverSwitch::Mode::Show:
            return RunShowOnScreen(false);
        case ScreenSaverSwitch::Mode::ScreenSaver:
            return RunShowOnScreen(true);
        case ScreenSaverSwitch::Mode::Preview:
            return RunPreview(WindowFromNumber(choice.window));
        case ScreenSaverSwitch::Mode::Settings:
            return RunSettingsDialog(WindowFromNumber(choice.window));
        case ScreenSaverSwitch::Mode::Unknown:
            return ExplainSwitches(choice.given);
    }
    return 1;
}

}  // namespace quirandel
