/*
 * Supplies the German wording of the window, its dialogs and the command line, and turns a word
 * handed to the program into a path with a job. A text is marked with QT_TRANSLATE_NOOP, looked up
 * through the caller's Translate hook and returned in a plain struct or string, so no toolkit type
 * appears here. Where a text has a place for a name, the name goes in after the lookup, because
 * the lookup needs the unchanged German original. ReadHandedOver takes another path: it tells URLs
 * from plain paths, undoes the URL form of local files and only then chooses the job. Nothing is
 * remembered between calls.
 */
#include "commands/window_texts.hpp"

#include <cctype>
#include <string_view>

#include "platform/file.hpp"
#include "platform/path.hpp"

// The texts are German, the program's own language. They keep the Qt window's context
// ("TGZIPForm"), so that Qt's lupdate files them where the window's own texts have always been.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace commands {

namespace {

// Must stay equal to the literal inside the QT_TRANSLATE_NOOP calls: lupdate files a text under
// that literal, while the running program looks it up under this constant. If the two differ, the
// translation is not found.
constexpr const char* kContext = "TGZIPForm";
// Not a literal at the call: lupdate takes translate("X", ...) for a call of its own and would
// then miss the QT_TRANSLATE_NOOP inside.
constexpr const char* kCommandLine = "CommandLine";

// Fills the first "%1" only and never looks at the inserted value again, so a file that is itself
// called "%1" comes out unharmed. A text without the mark is returned as it is.
std::string Replace1(std::string text, const std::string& value) {
    const std::size_t at = text.find("%1");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// The value of one hexadecimal digit in either case ('7' gives 7, 'f' and 'F' give 15), or -1 for
// any other character; PercentDecoded relies on the negative value to leave a malformed escape
// alone.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Works on bytes, not characters: "%C3%A4" becomes the two bytes that are "ä" in UTF-8. The output
// is not decoded a second time, so "%2541" gives "%41" and not "A".
std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text. In "a%4" the sign is at 1 and 1 + 2 is not below
        // the size 3, so it is copied literally.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%C3" gives 12 * 16 + 3 = 195, the byte 0xC3.
                out += static_cast<char>(high * 16 + low);
                // Steps onto the second digit; the loop's own increment then moves past it.
                i += 2;
                continue;
            }
        }
        // Ordinary characters end here, and so does a '%' without two hex digits after it: "100%
        // x" stays whole.
        out += text[i];
    }
    return out;
}

// "scheme:/..." with a scheme of two letters or more (a drive letter "C:/" is no scheme).
bool IsUrl(const std::string& word) {
    const std::size_t colon = word.find(':');
    // In "C:/x" the colon is at 1, which rules it out; "mailto:x" fails because no slash follows
    // the colon.
    if (colon == std::string::npos || colon < 2 || word.compare(colon, 2, ":/") != 0) return false;
    // The cast matters: a byte of a UTF-8 name can be negative as a char, and the <cctype>
    // functions are undefined for such values.
    if (!std::isalpha(static_cast<unsigned char>(word[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(word[i]);
        if (!std::isalnum(c) && c != '+' && c != '.' && c != '-') return false;
    }
    return true;
}

// Only `text` is lowered, so `start` has to be given in lower case; with "FILE:" as `start`
// nothing would match.
bool StartsWithNoCase(const std::string& text, const std::string& start) {
    if (text.size() < start.size()) return false;
    for (std::size_t i = 0; i < start.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != start[i]) return false;
    }
    return true;
}

}  // namespace

// The values are matched to the fields of WindowCaptions by position, so a new caption must go in
// at the same place in both. The '&' stands before the letter that becomes the keyboard shortcut.
WindowCaptions Captions(const Translate& translate) {
    return {
        translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "Zwingel")),
        translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "&Neue GZIP-Datei")),
        translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "GZIP-Datei ö&ffnen")),
        translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "B&eenden")),
        translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "&Abbrechen")),
        translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "Hält die laufende Arbeit an (Esc)")),
        translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm",
                                              "Zwingel – Dateien mit GZIP "
                                              "komprimieren und dekomprimieren")),
    };
}

// The patterns for decompressing come from platform::kGzipSuffixes, so a new suffix there is
// picked up here, while the visible label is a fixed text that names a few and ends in "…". Any
// other job gets "*", which also matches names without a dot.
OpenDialogTexts OpenDialogFor(Job job, const Translate& translate) {
    if (job == Job::kUnpack) {
        std::vector<std::string> patterns;
        for (std::string_view suffix : platform::kGzipSuffixes)
            patterns.push_back("*" + std::string(suffix));
        return {translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "GZIP-Dateien dekomprimieren")),
                translate(kContext,
                          QT_TRANSLATE_NOOP("TGZIPForm", "GZIP-Dateien (*.gz, *.tgz, *.svgz, …)")),
                patterns};
    }
    return {translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "Dateien komprimieren")),
            translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "Alle Dateien (*.*)")),
            {"*"}};
}

// Puts the separator between patterns but not after the last: "*.gz" and "*.tgz" with ";" give
// "*.gz;*.tgz". No patterns give an empty string.
std::string PatternList(const OpenDialogTexts& texts, const std::string& separator) {
    std::string list;
    for (const std::string& pattern : texts.patterns)
        list += (list.empty() ? "" : separator) + pattern;
    return list;
}

FolderPickTexts FolderPickFor(const Translate& translate) {
    return {translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "Ordner (zu .tar.gz)")),
            translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "Ordner &komprimieren"))};
}

// Only decompressing narrows the list, by HasGzipName; for any other job each path is shown.
bool OpenDialogShows(Job job, const std::string& path) {
    return job != Job::kUnpack || HasGzipName(path);
}

// Builds the question for a file first, then rewrites text, details and the offer to replace if a
// folder is in the way. `path` is shown in full, `free_name` by its last component only.
ExistingQuestion AskExistingTexts(const std::string& path, const std::string& free_name,
                                  const Translate& translate) {
    std::string free_file = free_name;
#ifdef _WIN32
    const std::size_t slash = free_file.find_last_of("/\\");
#else
    const std::size_t slash = free_file.rfind('/');
#endif
    // Without a separator the name is already bare and stays whole.
    if (slash != std::string::npos) free_file.erase(0, slash + 1);
    ExistingQuestion question{
        "Zwingel",
        Replace1(translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "Die Datei %1 gibt es schon.")),
                 path),
        Replace1(translate(kContext,
                           QT_TRANSLATE_NOOP("TGZIPForm",
                                             "„Ersetzen“ legt die neue Datei an ihre Stelle, "
                                             "sobald sie fertig ist. „Beide behalten“ speichert "
                                             "die neue Datei als %1.")),
                 free_file),
        translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "&Ersetzen")),
        translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "&Beide behalten")),
        translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "Abbrechen")),
        translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "Für alle &weiteren Dateien")),
        {path, free_file},
    };
    // A folder that a new folder would go beside (a tarball's: its free name is the folder's with
    // " (N)" after it, where a compressed file's number stands before its .gz) is never replaced.
    const bool new_folder = free_name.size() > path.size() + 3 &&
                            free_name.compare(0, path.size() + 2, path + " (") == 0 &&
                            free_name.back() == ')';
    // For "/a/docs" (7 bytes) and "/a/docs (1)" (11 bytes) the shape fits: 11 > 10, the first 9
    // bytes are "/a/docs (" and the last is ')'. A file's free name could look the same, so the
    // disk is asked as well, but only once the shape fits.
    if (new_folder && platform::is_folder(path)) {
        question.text = Replace1(
            translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "Den Ordner %1 gibt es schon.")),
            path);
        question.details = Replace1(
            translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm",
                                                  "„Beide behalten“ speichert den neuen Ordner als "
                                                  "%1; ein vorhandener Ordner wird nie ersetzt.")),
            free_file);
        question.names = {path, free_file};
        // The caption for replacing stays filled in from above; this flag is what says that it is
        // not on offer, in line with the new details.
        question.offer_replace = false;
    }
    return question;
}

QuitQuestion QuitQuestionTexts(const Translate& translate) {
    return {
        "Zwingel",
        translate(kContext,
                  QT_TRANSLATE_NOOP("TGZIPForm",
                                    "Zwingel arbeitet noch. Die Arbeit abbrechen und beenden?")),
        translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm",
                                              "Von der laufenden Datei bleibt nichts zurück; die "
                                              "übrigen Dateien werden nicht begonnen.")),
        translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "Abbrechen und b&eenden")),
        translate(kContext, QT_TRANSLATE_NOOP("TGZIPForm", "&Weiterarbeiten")),
    };
}

// Fields are filled by position, each choice followed by its explanation. The explanations promise
// behaviour, such as at most half of the processors or the original going only after a verified
// result, so they have to change together with it.
SettingsTexts SettingsDialogTexts(const Translate& translate) {
    // Not named tr: lupdate takes tr(...) for a call of its own and passes over the text inside.
    const auto text_of = [&translate](const char* text) { return translate(kContext, text); };
    return {
        text_of(QT_TRANSLATE_NOOP("TGZIPForm", "Einstellungen")),
        text_of(QT_TRANSLATE_NOOP("TGZIPForm", "Einstellungen (Strg+,)")),
        text_of(QT_TRANSLATE_NOOP("TGZIPForm", "Wie klein die GZIP-Dateien werden")),
        text_of(QT_TRANSLATE_NOOP("TGZIPForm", "&Schneller")),
        text_of(QT_TRANSLATE_NOOP("TGZIPForm",
                                  "Braucht weniger Zeit, die Dateien werden etwas größer.")),
        text_of(QT_TRANSLATE_NOOP("TGZIPForm", "&Normal")),
        text_of(QT_TRANSLATE_NOOP("TGZIPForm", "Ausgewogen zwischen Zeit und Größe.")),
        text_of(QT_TRANSLATE_NOOP("TGZIPForm", "&Kleiner")),
        text_of(QT_TRANSLATE_NOOP("TGZIPForm",
                                  "Die Dateien werden etwas kleiner, es dauert aber deutlich "
                                  "länger.")),
        text_of(QT_TRANSLATE_NOOP("TGZIPForm", "Original in den &Papierkorb legen")),
        text_of(
            QT_TRANSLATE_NOOP("TGZIPForm",
                              "Erst wenn das Ergebnis vollständig und geprüft ist; wo es keinen "
                              "Papierkorb gibt, bleibt das Original.")),
        text_of(QT_TRANSLATE_NOOP("TGZIPForm", "Im &Hintergrund arbeiten")),
        text_of(
            QT_TRANSLATE_NOOP("TGZIPForm",
                              "Höchstens die Hälfte der Prozessoren, mit niedrigster Priorität: "
                              "langsamer, aber der Rechner bleibt flüssig.")),
        text_of(QT_TRANSLATE_NOOP("TGZIPForm", "&Tar-Archive zu ihrem Ordner entpacken")),
        text_of(QT_TRANSLATE_NOOP("TGZIPForm",
                                  "Eine .tar.gz- oder .tgz-Datei wird in einem Schritt zu dem "
                                  "Ordner, den sie enthält. Aus: sie wird zur .tar-Datei.")),
        text_of(QT_TRANSLATE_NOOP("TGZIPForm", "OK")),
        text_of(QT_TRANSLATE_NOOP("TGZIPForm", "Abbrechen")),
    };
}

// The whole help is a single text to translate: changing one letter of the German changes the key,
// and an existing translation no longer matches. Lines break only at "\n"; the other literal ends
// are just source wrapping. The options are plain words here and must be kept in step with the
// code that reads them.
std::string HelpText(const Translate& translate) {
    return translate(
        kCommandLine,
        QT_TRANSLATE_NOOP(
            "CommandLine",
            "Aufruf: zwingel [OPTION] [--] [DATEI …]\n"
            "\n"
            "Zwingel komprimiert jede DATEI zu DATEI.gz und dekomprimiert jede GZIP-Datei (am "
            "Inhalt\n"
            "erkannt) in ihrem Ordner, eine nach der anderen, im Fenster von Zwingel. Ohne DATEI "
            "öffnet\n"
            "sich nur das Fenster. Ein Ordner wird zu ORDNER.tar.gz, ein Tar-Archiv (.tar.gz, "
            ".tgz)\n"
            "zu dem Ordner, den es enthält.\n"
            "\n"
            "  -t, --test        jede DATEI prüfen, ohne etwas zu schreiben, eine Zeile je Datei;\n"
            "                    Status 0, wenn alle in Ordnung sind, sonst 1 (ohne Fenster)\n"
            "  --test-in-window  jede DATEI im Fenster prüfen\n"
            "  --fast            schneller komprimieren, die Dateien werden etwas größer\n"
            "  --best            etwas kleinere Dateien, dauert deutlich länger\n"
            "  --trash           das Original in den Papierkorb legen, sobald das Ergebnis\n"
            "                    vollständig und geprüft ist\n"
            "  --background      im Hintergrund arbeiten: höchstens die Hälfte der\n"
            "                    Prozessoren, niedrigste Priorität\n"
            "  --keep-tar        ein Tar-Archiv nur zur .tar-Datei dekomprimieren\n"
            "  --tar-folder      ein Tar-Archiv zu seinem Ordner entpacken (Voreinstellung)\n"
            "                    (diese gelten für diesen Aufruf; sonst gelten die\n"
            "                    Einstellungen des Fensters)\n"
            "  -h, --help        diese Hilfe zeigen und beenden\n"
            "  -V, --version     die Version zeigen und beenden\n"
            "  --                alle weiteren Wörter sind Dateinamen, auch wenn sie mit - "
            "beginnen\n"));
}

// The option is filled in after the lookup, so a translation may put "%1" wherever its grammar
// wants it. The text brings its own line end.
std::string UnknownOptionText(const std::string& option, const Translate& translate) {
    return Replace1(
        translate(kCommandLine,
                  QT_TRANSLATE_NOOP("CommandLine",
                                    "zwingel: unbekannte Option %1 (Dateinamen, die mit "
                                    "- beginnen, bitte nach -- angeben)\n")),
        option);
}

std::string TestNeedsFileText(const Translate& translate) {
    return translate(kCommandLine,
                     QT_TRANSLATE_NOOP("CommandLine", "zwingel: --test braucht eine DATEI\n"));
}

// A plain path is taken literally, with no percent decoding, so a file really named "a%20b" is
// still found. Only a "file:" URL is rewritten; `check` turns the job into a test in each case.
HandedOver ReadHandedOver(const std::string& word, bool check) {
    HandedOver handed;
    handed.path = word;
    if (IsUrl(word)) {
        if (!StartsWithNoCase(word, "file:")) {
            handed.local = false;
            // The path still holds the URL here, so JobFor is not asked.
            handed.job = check ? Job::kTest : Job::kPack;
            return handed;
        }
        // file:///path, file://localhost/path; a drive path keeps its letter ("/C:/x" -> "C:/x").
        std::string rest = word.substr(5);
        // Cuts the host: in "//localhost/home/a" the search from 2 finds the slash at 11 and
        // leaves "/home/a"; in "///home/a" it finds the one at 2. A host with no path gives "/". A
        // URL like "file:/home/a" has no host part and skips this.
        if (rest.rfind("//", 0) == 0) {
            const std::size_t slash = rest.find('/', 2);
            rest = slash == std::string::npos ? std::string("/") : rest.substr(slash);
        }
        // Decoded only after the host is cut, so that an escaped slash ("%2F") cannot be mistaken
        // for the one that ends the host.
        std::string path = PercentDecoded(rest);
#ifdef _WIN32
        // Tested on the decoded text, so a drive written as "/C%3A/x" loses its leading slash too.
        if (path.size() >= 3 && path[0] == '/' &&
            std::isalpha(static_cast<unsigned char>(path[1])) && path[2] == ':')
            path.erase(0, 1);
#endif
        handed.path = path;
    }
    // JobFor has to see the final path, not the URL, so this comes last.
    handed.job = check ? Job::kTest : JobFor(handed.path);
    return handed;
}

}  // namespace commands
