#include "commands/outcome.hpp"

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

constexpr std::string_view kPlaceholder = "%1";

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

std::string FillIn(const char* text, const std::string& path) {
    std::string result = text;
    const std::size_t at = result.find(kPlaceholder);
    if (at != std::string::npos) result.replace(at, kPlaceholder.size(), path);
    return result;
}

const char* PackStatusTemplate() {
    return QT_TRANSLATE_NOOP("Status", "Datei %1 wird komprimiert.");
}

const char* UnpackStatusTemplate() {
    return QT_TRANSLATE_NOOP("Status", "Datei %1 wird dekomprimiert.");
}

const char* CheckStatusTemplate() {
    return QT_TRANSLATE_NOOP("Status", "Datei %1 wird geprüft.");
}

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
            return QT_TRANSLATE_NOOP("Reason", "Eine Datei dieses Namens gibt es schon: %1");
        case Reason::kNoUsableName:
            return QT_TRANSLATE_NOOP("Reason",
                                     "Weder der gespeicherte Name noch der Name der GZIP-Datei "
                                     "ergibt einen Namen für die entpackte Datei. Bitte die "
                                     "GZIP-Datei umbenennen, etwa in NAME.gz.");
        case Reason::kTrailingBytes:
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
    }
    return "";
}

const char* LeftoverTemplate(Leftover leftover, Reason reason) {
    if (leftover == Leftover::kNothing) return "";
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
        default:
            return QT_TRANSLATE_NOOP("Reason",
                                     "Der bis zum Fehler entpackte Teil liegt in %1; auch er kann "
                                     "schon falsch sein.");
    }
}

std::string DamagedName(const std::string& output) {
    const std::string folder = platform::folder_part(output);
    const std::string name = output.substr(folder.size());
    const std::string mark = " " + NameWord("Reason", QT_TRANSLATE_NOOP("Reason", "(beschädigt)"));
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return folder + name + mark;
    return folder + name.substr(0, dot) + mark + name.substr(dot);
}

std::string FillOutcome(const std::string& text, const Outcome& outcome) {
    std::string result = text;
    const std::string count = std::to_string(outcome.trailing_bytes);
    const std::size_t at = result.find("%2");
    if (at != std::string::npos) result.replace(at, 2, count);
    return FillIn(result.c_str(), outcome.output);
}

std::string ReasonText(const Outcome& outcome) {
    std::string text = FillOutcome(ReasonTemplate(outcome.reason), outcome);
    const std::string leftover =
        FillOutcome(LeftoverTemplate(outcome.leftover, outcome.reason), outcome);
    if (!text.empty() && !leftover.empty()) text += ' ';
    return text + leftover;
}

}  // namespace commands
