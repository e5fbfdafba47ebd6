/*
 * Turns what a command reports about its end into the sentences a user reads, and builds the names
 * under which damaged output is kept. Templates are picked by reason and leftover, FillReason and
 * FillLeftover choose the values for their marks, and FillIn puts them in; ReasonText runs that
 * path in German from start to end. A caller that shows another language translates the template
 * first and then calls the fill functions itself. The word put into file names comes from one
 * process-wide translate function instead, so SetNameLanguage has to run before the first damaged
 * name is built. EntriesNote stands apart and gets its translation as an argument.
 */
#include "commands/outcome.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/path.hpp"

// The texts are German, the program's own language; Qt's lupdate finds them by this marker and the
// window looks them up in the "Reason" context. Without Qt it only hands the text through.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif

namespace commands {

namespace {

// Both marks are two bytes long, and FillIn counts on that when it steps over one.
constexpr std::string_view kPlaceholder = "%1";
constexpr std::string_view kSecondPlaceholder = "%2";

// Constructed on first use and empty until SetNameLanguage assigns it; NameWord then hands back
// the German text. No lock guards it.
Translate& NameTranslate() {
    static Translate translate;
    return translate;
}

// A word for a file name, in the language SetNameLanguage set.
std::string NameWord(const char* context, const char* text) {
    const Translate& translate = NameTranslate();
    return translate ? translate(context, text) : std::string(text);
}

}  // namespace

void SetNameLanguage(Translate translate) {
    NameTranslate() = std::move(translate);
}

// One pass from left to right that never looks at inserted text again: "Ordner %1 wird
// komprimiert: %2" with "a" and "b%1" gives "Ordner a wird komprimiert: b%1". The marks may stand
// in either order, which a translation may need. A value whose mark is missing from the template
// is dropped. `text` must not be null.
std::string FillIn(const char* text, const std::string& path, const std::string& second) {
    // Each mark is looked for in the template only, so a path that holds "%1" or "%2" stays as
    // it is.
    const std::string_view source = text;
    std::string result;
    // Only the first of each mark is replaced; a second "%1" in a template would be copied as it
    // stands.
    bool first_done = false;
    bool second_done = false;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const std::string_view rest = source.substr(i);
        if (!first_done && rest.starts_with(kPlaceholder)) {
            result += path;
            first_done = true;
            // Steps over the "%"; the loop's own increment then passes the digit.
            ++i;
        } else if (!second_done && rest.starts_with(kSecondPlaceholder)) {
            result += second;
            second_done = true;
            ++i;
        } else {
            // Copying single bytes keeps UTF-8 whole, as "%" never occurs inside a multi-byte
            // character.
            result += source[i];
        }
    }
    return result;
}

// The status texts sit in the "Status" context, not in "Reason". Qt looks a text up by its context
// and its exact wording, so a changed sentence stays German until the translations are updated
// too.
const char* PackStatusTemplate() {
    return QT_TRANSLATE_NOOP("Status", "Datei %1 wird komprimiert.");
}

const char* UnpackStatusTemplate() {
    return QT_TRANSLATE_NOOP("Status", "Datei %1 wird dekomprimiert.");
}

const char* CheckStatusTemplate() {
    return QT_TRANSLATE_NOOP("Status", "Datei %1 wird geprüft.");
}

const char* PackFolderStatusTemplate() {
    return QT_TRANSLATE_NOOP("Status", "Ordner %1 wird komprimiert: %2");
}

// A text of its own, because the one above with an empty "%2" would end in a bare colon.
const char* PackFolderStartTemplate() {
    return QT_TRANSLATE_NOOP("Status", "Ordner %1 wird komprimiert.");
}

const char* UnpackTarballStatusTemplate() {
    return QT_TRANSLATE_NOOP("Status", "Archiv %1 wird entpackt: %2");
}

const char* UnpackTarballStartTemplate() {
    return QT_TRANSLATE_NOOP("Status", "Archiv %1 wird entpackt.");
}

// The switch has no default, so a compiler that checks enum switches can point out a Reason added
// without a text. The results are string literals: nobody frees them, and they are never null.
const char* ReasonTemplate(Reason reason) {
    switch (reason) {
        case Reason::kDone:
            return "";
        case Reason::kNotFound:
            return QT_TRANSLATE_NOOP("Reason", "Die Datei wurde nicht gefunden.");
        case Reason::kNotAFile:
            return QT_TRANSLATE_NOOP("Reason",
                                     "Das ist keine Datei, sondern ein Ordner oder Gerät.");
        case Reason::kNotGzip:
            return QT_TRANSLATE_NOOP("Reason", "Die Datei ist keine GZIP-Datei.");
        case Reason::kCrcMismatch:
            return QT_TRANSLATE_NOOP(
                "Reason", "Die Daten sind beschädigt: die Prüfsumme (CRC-32) stimmt nicht.");
        case Reason::kLengthMismatch:
            return QT_TRANSLATE_NOOP(
                "Reason", "Die Daten sind beschädigt: die gespeicherte Länge stimmt nicht.");
        case Reason::kDamagedData:
            return QT_TRANSLATE_NOOP("Reason", "Die komprimierten Daten sind beschädigt.");
        case Reason::kCutShort:
            return QT_TRANSLATE_NOOP("Reason",
                                     "Die GZIP-Datei ist unvollständig: sie endet zu früh.");
        case Reason::kOutputExists:
            // Here "%1" is the file in the way, since outcome.output holds the path that was
            // wanted.
            return QT_TRANSLATE_NOOP("Reason", "Eine Datei dieses Namens gibt es schon: %1");
        case Reason::kNoUsableName:
            return QT_TRANSLATE_NOOP("Reason",
                                     "Weder der gespeicherte Name noch der Name der GZIP-Datei "
                                     "ergibt einen Namen für die entpackte Datei. Bitte die "
                                     "GZIP-Datei umbenennen, etwa in NAME.gz.");
        case Reason::kTrailingBytes:
            // FillReason supplies "%2" by reason. A new reason that uses "%2" needs its own branch
            // there, or the mark is replaced by nothing.
            return QT_TRANSLATE_NOOP("Reason",
                                     "Nach den GZIP-Daten stehen %2 Bytes, die sich nicht lesen "
                                     "ließen; es kann ein Teil fehlen.");
        case Reason::kNoPermission:
            return QT_TRANSLATE_NOOP("Reason",
                                     "Die Berechtigung fehlt. Bitte die Zugriffsrechte der Datei "
                                     "und des Ordners prüfen.");
        case Reason::kDiskFull:
            return QT_TRANSLATE_NOOP("Reason",
                                     "Der Datenträger ist voll. Es wurde nichts zurückgelassen; "
                                     "bitte Platz schaffen und es noch einmal versuchen.");
        case Reason::kInUse:
            return QT_TRANSLATE_NOOP("Reason",
                                     "Die Datei wird von einem anderen Programm benutzt. Bitte "
                                     "das andere Programm beenden und es noch einmal versuchen.");
        case Reason::kCancelled:
            return QT_TRANSLATE_NOOP(
                "Reason", "Der Vorgang wurde abgebrochen. Es wurde nichts zurückgelassen.");
        case Reason::kReadError:
            return QT_TRANSLATE_NOOP("Reason", "Die Datei konnte nicht gelesen werden.");
        case Reason::kWriteError:
            return QT_TRANSLATE_NOOP("Reason",
                                     "Die neue Datei konnte nicht geschrieben werden. Es wurde "
                                     "nichts zurückgelassen.");
        case Reason::kTarDamaged:
            return QT_TRANSLATE_NOOP("Reason",
                                     "Das Tar-Archiv in der GZIP-Datei ist beschädigt oder "
                                     "unvollständig.");
        case Reason::kEntryReadError:
            return QT_TRANSLATE_NOOP("Reason",
                                     "Im Ordner konnte %2 nicht gelesen werden. Es wurde nichts "
                                     "zurückgelassen.");
        case Reason::kEntryChanged:
            return QT_TRANSLATE_NOOP("Reason",
                                     "Im Ordner hat sich %2 beim Lesen verändert. Es wurde nichts "
                                     "zurückgelassen; bitte es noch einmal versuchen, wenn die "
                                     "Datei fertig ist.");
    }
    return "";
}

// The early returns settle every leftover but kPartial, so the switch at the end deals with a
// single damaged file only.
const char* LeftoverTemplate(Leftover leftover, Reason reason) {
    if (leftover == Leftover::kNothing) return "";
    if (leftover == Leftover::kPartialFolder) {
        // %2 stands for the number of entries kept.
        if (reason == Reason::kCrcMismatch || reason == Reason::kLengthMismatch)
            return QT_TRANSLATE_NOOP("Reason",
                                     "Die entpackten Einträge (%2) liegen in %1, können aber "
                                     "falsch sein.");
        // CRC-32 and length stand behind the compressed data in gzip, so a mismatch shows only
        // after the data was decoded. The other reasons can break off midway, hence the claim is
        // limited to entries that were complete by then.
        return QT_TRANSLATE_NOOP("Reason",
                                 "Was vor dem Fehler vollständig war (Einträge: %2), liegt in "
                                 "%1; es ist ungeprüft.");
    }
    if (leftover == Leftover::kWhole)
        return QT_TRANSLATE_NOOP("Reason", "Was davor stand, ist geprüft und liegt in %1.");
    switch (reason) {
        case Reason::kCrcMismatch:
        case Reason::kLengthMismatch:
            return QT_TRANSLATE_NOOP("Reason",
                                     "Das Entpackte liegt in %1, ist aber ab einer unbekannten "
                                     "Stelle falsch.");
        case Reason::kCutShort:
            return QT_TRANSLATE_NOOP("Reason",
                                     "Der bis zum Ende der Datei entpackte Teil liegt in %1; er "
                                     "ist ungeprüft.");
        // The most cautious wording is the fallback, so a reason without a case of its own
        // promises nothing about the kept part.
        default:
            return QT_TRANSLATE_NOOP("Reason",
                                     "Der bis zum Fehler entpackte Teil liegt in %1; auch er kann "
                                     "schon falsch sein.");
    }
}

// The folder is split off first, so that a dot in a folder's name is not taken for the start of an
// extension. This relies on folder_part returning the leading piece of `output`.
std::string DamagedName(const std::string& output) {
    const std::string folder = platform::folder_part(output);
    const std::string name = output.substr(folder.size());
    const std::string mark = " " + NameWord("Reason", QT_TRANSLATE_NOOP("Reason", "(beschädigt)"));
    const auto dot = name.find_last_of('.');
    // A leading dot starts no extension: ".profile" becomes ".profile (beschädigt)". Otherwise
    // only the last dot counts, so "a.tar.gz" becomes "a.tar (beschädigt).gz".
    if (dot == std::string::npos || dot == 0) return folder + name + mark;
    return folder + name.substr(0, dot) + mark + name.substr(dot);
}

// Dots are ignored here: "Fotos 2.0" becomes "Fotos 2.0 (beschädigt)". `folder` must not end in a
// separator, or the mark would name something inside the folder.
std::string DamagedFolderName(const std::string& folder) {
    return folder + " " + NameWord("Reason", QT_TRANSLATE_NOOP("Reason", "(beschädigt)"));
}

namespace {

constexpr std::size_t kNamesShown = 5;
// Not inside the translate call: lupdate would take that for a call of its own.
constexpr const char* kMoreNames = QT_TRANSLATE_NOOP("Reason", "und %1 weitere");
// A name in a message is cut after this many bytes (at a character's start), with "…".
constexpr std::size_t kNameShown = 80;

std::string Shortened(const std::string& name) {
    if (name.size() <= kNameShown) return name;
    // name[cut] is the first byte dropped, and it exists because the name is longer than 80 bytes.
    // If it continues a UTF-8 character, the cut moves back to that character's first byte: an "ä"
    // in bytes 79 and 80 goes entirely, leaving 79 bytes and the ellipsis.
    std::size_t cut = kNameShown;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut) + "\u2026";
}

// Builds one sentence with the count as "%1" and the list as "%2". `count` may exceed
// names.size(), and `translate` must not be empty, as it is called unchecked.
std::string Counted(const Translate& translate, std::size_t count, const char* one,
                    const char* many, const std::vector<std::string>& names) {
    std::string list;
    std::size_t shown = 0;
    for (; shown < names.size() && shown < kNamesShown; ++shown)
        list += (shown == 0 ? "" : ", ") + Shortened(names[shown]);
    // The rest is counted from `count`, not from the list: 5 names shown of 12 give "a, b, c, d, e
    // und 7 weitere".
    if (count > shown) {
        const std::string more = translate("Reason", kMoreNames);
        list += " " + FillIn(more.c_str(), std::to_string(count - shown));
    }
    // Translated before it is filled, because the lookup needs the wording with its marks still in
    // it.
    const std::string text = translate("Reason", count == 1 ? one : many);
    return FillIn(text.c_str(), std::to_string(count), list);
}

}  // namespace

std::string EntriesNote(const Outcome& outcome, const Translate& translate) {
    // Replaces an empty function with one that can be called, as Counted needs. The conditional
    // yields a temporary, which the reference keeps alive to the end of the function.
    const Translate& words = translate ? translate : Translate(Untranslated);
    std::string note;
    // The lists may name only the first of many; the counts say how many there were.
    const std::size_t skipped =
        std::max<std::size_t>(outcome.skipped.size(), outcome.skipped_count);
    // The larger value wins because a count may have been left at 0: a list of 3 with count 0
    // gives 3, a list of 100 with count 250 gives 250. Packing a folder fills only the `skipped`
    // list.
    const std::size_t moved =
        std::max<std::size_t>(outcome.moved_aside.size(), outcome.moved_aside_count);
    if (skipped > 0)
        note =
            Counted(words, skipped, QT_TRANSLATE_NOOP("Reason", "%1 Eintrag übersprungen: %2."),
                    QT_TRANSLATE_NOOP("Reason", "%1 Einträge übersprungen: %2."), outcome.skipped);
    if (moved > 0) {
        // Each pair becomes one string, so the limit of 80 bytes applies to both names and the
        // arrow together.
        std::vector<std::string> pairs;
        for (const auto& [stored, given] : outcome.moved_aside)
            pairs.push_back(stored + " \u2192 " + given);
        note += (note.empty() ? "" : " ") +
                Counted(words, moved,
                        QT_TRANSLATE_NOOP("Reason",
                                          "%1 Eintrag umbenannt, weil sein Name schon vergeben "
                                          "war: %2."),
                        QT_TRANSLATE_NOOP("Reason",
                                          "%1 Einträge umbenannt, weil ihr Name schon vergeben "
                                          "war: %2."),
                        pairs);
    }
    return note;
}

// `text` comes in separately so that it can be a translation, but it must belong to
// outcome.reason, which alone decides what "%2" means.
std::string FillReason(const std::string& text, const Outcome& outcome) {
    std::string second;
    if (outcome.reason == Reason::kEntryReadError || outcome.reason == Reason::kEntryChanged)
        second = outcome.entry;
    else if (outcome.reason == Reason::kTrailingBytes)
        second = std::to_string(outcome.trailing_bytes);
    return FillIn(text.c_str(), outcome.output, second);
}

// outcome.output has to be the path where the kept part lies by now, with its damaged mark, not
// the name first planned.
std::string FillLeftover(const std::string& text, const Outcome& outcome) {
    // A tarball's kept part says how many entries it holds.
    const std::string second =
        outcome.leftover == Leftover::kPartialFolder ? std::to_string(outcome.entries) : "";
    return FillIn(text.c_str(), outcome.output, second);
}

std::string ReasonText(const Outcome& outcome) {
    std::string text = FillReason(ReasonTemplate(outcome.reason), outcome);
    const std::string leftover =
        FillLeftover(LeftoverTemplate(outcome.leftover, outcome.reason), outcome);
    // The space goes in only between two sentences; with kDone and kNothing both are empty and so
    // is the result.
    if (!text.empty() && !leftover.empty()) text += ' ';
    return text + leftover;
}

}  // namespace commands
