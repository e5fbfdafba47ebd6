// What a window says and offers beyond the batch's own texts: its captions, the open dialog's title
// and file filter per command, the existing-output question and the quit question, and which
// command a file handed over (on the command line, dropped, passed by a second launch) gets.
// Both windows (the Qt one and the Win32 one) take their words from here, so that they say the
// same; every text comes out in the window's language through the Translate hook.
#pragma once

#include <string>
#include <vector>

#include "commands/batch.hpp"

namespace commands {

// The window's own captions, with '&' before the key letter of each button.
struct WindowCaptions {
    std::string title;  // "Zwingel"
    std::string pack;
    std::string unpack;
    std::string close;
    std::string cancel;
    std::string cancel_tip;
    std::string idle_status;  // the status line before any work
};
WindowCaptions Captions(const Translate& translate);

// The open dialog of a command button: its title, the filter's shown name and the patterns that
// select the files ("*" for every file, also one without a dot; for gzip files one per suffix
// that names them, as HasGzipName reads them).
struct OpenDialogTexts {
    std::string title;
    std::string filter_name;
    std::vector<std::string> patterns;
};
OpenDialogTexts OpenDialogFor(Job job, const Translate& translate);
// The compress dialog's second file type, which lists and picks folders (each becomes
// FOLDER.tar.gz), and the caption of its accept button in that case.
struct FolderPickTexts {
    std::string filter_name;
    std::string accept;
};
FolderPickTexts FolderPickFor(const Translate& translate);
// The patterns as one text, each after the first preceded by `separator` (" " for Qt's filters,
// ";" for the Windows dialog's).
std::string PatternList(const OpenDialogTexts& texts, const std::string& separator);
// Whether the open dialog of `job` lists the file at `path` (the file chosen last is offered
// again only then: a name the list does not show would be opened all the same by a hasty Enter).
bool OpenDialogShows(Job job, const std::string& path);

// The question when a command's output exists already. `free_name` is the path "keep both" would
// write; the question names only its last component.
struct ExistingQuestion {
    std::string title;
    std::string text;     // names the file in the way
    std::string details;  // what each answer does
    std::string replace;
    std::string keep_both;  // the default: it loses nothing
    std::string cancel;
    std::string for_all;  // the tick box, offered when more files follow
    // The file names the texts show, kept whole on a line.
    std::vector<std::string> names;
    // False when a folder is in the way of a new folder (a tarball's): it is never replaced, so
    // only keeping both and cancelling are offered.
    bool offer_replace = true;
};
ExistingQuestion AskExistingTexts(const std::string& path, const std::string& free_name,
                                  const Translate& translate);

// The question when the window is closed while a file runs.
struct QuitQuestion {
    std::string title;
    std::string text;
    std::string details;
    std::string stop;   // cancel the work and quit
    std::string go_on;  // the default
};
QuitQuestion QuitQuestionTexts(const Translate& translate);

// The settings dialog: its title, the three presets (with what each does), the trash and the
// background choice, with '&' before the key letter of each control.
struct SettingsTexts {
    std::string title;  // "Einstellungen"
    std::string open;   // the panel's button that opens it (its tip and accessible name)
    std::string preset_group;
    std::string faster;
    std::string faster_tip;
    std::string normal;
    std::string normal_tip;
    std::string smaller;
    std::string smaller_tip;
    std::string to_trash;
    std::string to_trash_tip;
    std::string background;
    std::string background_tip;
    std::string tarball_folder;  // Choices::tarball_folder
    std::string tarball_folder_tip;
    std::string ok;
    std::string cancel;
};
SettingsTexts SettingsDialogTexts(const Translate& translate);

// What the program says on its terminal: the help, and the usage errors that come with it (exit
// status 2).
std::string HelpText(const Translate& translate);
std::string UnknownOptionText(const std::string& option, const Translate& translate);
std::string TestNeedsFileText(const Translate& translate);

// A word handed to the window: a path, a file: URL or a URL of another kind.
struct HandedOver {
    bool local = true;  // false: a URL of another kind, which names nothing on this machine
    std::string path;   // the local path (as given, relative or not), or the word itself
    Job job = Job::kPack;
};
// `check` asks for a check of each file; otherwise the name decides (JobFor). A file: URL gives
// its path with %XX escapes decoded ("file:///C:/a%20b" gives "C:/a b" where drive letters exist).
HandedOver ReadHandedOver(const std::string& word, bool check);

}  // namespace commands
