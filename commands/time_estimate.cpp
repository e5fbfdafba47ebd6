/*
 * Turns readings of bytes done over time into a speed and a time left, and builds the window's
 * texts from them. Begin starts a batch, each accepted Update recomputes the rate and then the
 * shown time left, and SpeedAndTimeLeftText reads both only once the estimate is known. The text
 * functions keep no state: they look a pattern up through the caller's translate function and then
 * put values in place of its numbered marks. Times come in from the caller, so only differences
 * between them count.
 */
#include "commands/time_estimate.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/path.hpp"

#ifndef QT_TRANSLATE_NOOP
// Without Qt the marker macros yield the bare literal. They only let Qt's tools collect the
// strings; the lookup itself happens at run time in Tr.
#define QT_TRANSLATE_NOOP(context, text) text
#endif
#ifndef QT_TRANSLATE_NOOP3
#define QT_TRANSLATE_NOOP3(context, text, comment) text
#endif

namespace commands {

namespace {

constexpr const char* kContext = "Progress";
constexpr double kBytesPerMegabyte = 1e6;
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
const char* const kEllipsis = "\xE2\x80\xA6";  // U+2026

std::string Fill(std::string text, const std::vector<std::string>& args) {
    // From the highest mark down, so that "%1" cannot match the start of a "%10" still waiting. A
    // mark the text lacks is passed over, which lets DurationText hand two values to a pattern
    // with one mark.
    for (std::size_t i = args.size(); i-- > 0;) {
        const std::string mark = "%" + std::to_string(i + 1);
        const std::size_t at = text.find(mark);
        if (at != std::string::npos) text.replace(at, mark.size(), args[i]);
    }
    return text;
}

std::string Tr(const Translate& translate, const char* text) {
    return translate(kContext, text);
}

// "4,2" or "42": one decimal under ten, in the language's decimal separator.
std::string Megabytes(double bytes_per_second, const Translate& translate) {
    const double mb = bytes_per_second / kBytesPerMegabyte;
    // The limit is 9.95, not 10, because tenths would round up from there: 9.96 gives "10" rather
    // than "10,0", while 9.94 still gives "9,9".
    if (mb >= 9.95) return std::to_string(static_cast<long long>(std::llround(mb)));
    const long long tenths = std::llround(mb * 10);
    return std::to_string(tenths / 10) +
           Tr(translate, QT_TRANSLATE_NOOP3("Progress", ",", "decimal separator")) +
           std::to_string(tenths % 10);
}

// True at the first byte of a UTF-8 character (not a continuation byte).
bool CharacterStart(const std::string& text, std::size_t at) {
    // The end of the text counts as a boundary too, so a cut there needs no further check.
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

}  // namespace

std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Assigning a fresh object also drops the last batch's shown time, which would otherwise hold back
// the new one. The reading of zero bytes keeps recent_ from being empty, as RateSince relies on.
void TimeEstimate::Begin(std::int64_t now_ms) {
    *this = TimeEstimate{};
    begun_ = true;
    begin_ms_ = now_ms;
    last_ms_ = now_ms;
    recent_.push_back({now_ms, 0});
}

double TimeEstimate::RateSince(std::int64_t from_ms) const {
    // The latest reading at or before `from_ms` (or the oldest kept) to the latest.
    const Reading* from = &recent_.front();
    // Readings are stored in time order, so the last match is the latest: with readings at 0,
    // 1000, 2000 and 2500 ms, a start of 1700 picks the one at 1000.
    for (const Reading& reading : recent_)
        if (reading.ms <= from_ms) from = &reading;
    // No time between the two readings would mean a division by zero.
    if (last_ms_ <= from->ms) return 0;
    return static_cast<double>(last_done_ - from->done) * 1000.0 /
           static_cast<double>(last_ms_ - from->ms);
}

bool TimeEstimate::Update(std::uint64_t done, std::uint64_t total, std::int64_t now_ms) {
    // An unchanged byte count is accepted: a stall must still move the time on and lower the rate.
    if (!begun_ || now_ms < last_ms_ || done < last_done_) return false;
    // A reading dropped here leaves last_ms_ alone, so the gap grows until one is taken: of 200,
    // 400 and 600 ms only 600 counts. No bytes are lost, since `done` is a running total. It also
    // keeps the divisor below at 500 or more.
    if (now_ms - last_ms_ < kReadingMs) return false;
    last_ms_ = now_ms;
    last_done_ = done;
    recent_.push_back({now_ms, done});
    // Keep the one reading just before the recent span: the span is measured from it.
    while (recent_.size() > 2 && recent_[1].ms <= now_ms - kRecentMs)
        recent_.erase(recent_.begin());

    const double whole =
        static_cast<double>(done) * 1000.0 / static_cast<double>(now_ms - begin_ms_);
    // During the first three seconds the span reaches back to Begin's reading, so both rates are
    // equal.
    const double recent = RateSince(now_ms - kRecentMs);
    rate_ = std::max(whole, recent);
    // The figures stay hidden for the first second, and while no byte is done there is no rate to
    // divide by.
    if (ElapsedMs() < 2 * kReadingMs || rate_ <= 0) return true;

    // The subtraction is unsigned and would wrap to a huge number if `done` passed `total`.
    const double left_bytes = total > done ? static_cast<double>(total - done) : 0;
    const double seconds = left_bytes / rate_;
    const std::int64_t step = TimeLeftStep(static_cast<std::int64_t>(seconds));
    // 47.3 s has a step of 5 and becomes 45. With 45 shown, a later 50 is held back, 55 replaces
    // it, and any lower value is taken at once.
    std::int64_t shown = std::llround(seconds / static_cast<double>(step)) * step;
    // While work is left it is never "0 s".
    if (shown < 1) shown = 1;
    // A rise by a single step is the wobble of the readings, not a slower rest: held.
    if (shown_left_ < 0 || shown < shown_left_ || shown > shown_left_ + TimeLeftStep(shown_left_))
        shown_left_ = shown;
    return true;
}

std::int64_t TimeLeftStep(std::int64_t seconds) {
    if (seconds < 20) return 1;
    if (seconds < kMinute) return 5;
    if (seconds < 10 * kMinute) return 10;
    return kMinute;
}

std::string DurationText(std::int64_t seconds, const Translate& translate) {
    if (seconds < 0) seconds = 0;
    const std::int64_t h = seconds / kHour;
    // 3725 s leaves 125 after the hour, hence 2 min; the 5 s are dropped, giving "1 h 2 min".
    const std::int64_t min = seconds % kHour / kMinute;
    const std::int64_t s = seconds % kMinute;
    const auto text = [&](const char* pattern, std::int64_t a, std::int64_t b) {
        return Fill(Tr(translate, pattern), {std::to_string(a), std::to_string(b)});
    };
    // A part that is zero is left out: "1 h", "2 min", not "2 min 0 s".
    if (h > 0)
        return min > 0 ? text(QT_TRANSLATE_NOOP("Progress", "%1 h %2 min"), h, min)
                       : text(QT_TRANSLATE_NOOP("Progress", "%1 h"), h, 0);
    if (min > 0)
        return s > 0 ? text(QT_TRANSLATE_NOOP("Progress", "%1 min %2 s"), min, s)
                     : text(QT_TRANSLATE_NOOP("Progress", "%1 min"), min, 0);
    return text(QT_TRANSLATE_NOOP("Progress", "%1 s"), s, 0);
}

std::string SpeedAndTimeLeftText(const TimeEstimate& estimate, const Translate& translate) {
    if (!estimate.Known()) return {};
    const std::int64_t left = estimate.SecondsLeft();
    return Fill(Tr(translate, QT_TRANSLATE_NOOP("Progress", "%1 MB/s, noch etwa %2")),
                {Megabytes(estimate.BytesPerSecond(), translate), DurationText(left, translate)});
}

std::string TitleText(int percent, const Translate& translate) {
    const std::string title = translate("TGZIPForm", "Zwingel");
    if (percent < 0) return title;
    if (percent > 100) percent = 100;
    return Fill(Tr(translate, QT_TRANSLATE_NOOP("Progress", "%1 % – %2")),
                {std::to_string(percent), title});
}

std::string FinishedText(const FinishedCounts& counts, std::int64_t working_ms,
                         const Translate& translate) {
    // Rounded to the nearest second: 1499 ms reads "1 s", 1500 ms "2 s".
    const std::string took = DurationText((working_ms + 500) / 1000, translate);
    std::string not_done;
    const auto name = [&](std::size_t n, const char* text) {
        if (n == 0) return;
        if (!not_done.empty()) not_done += ", ";
        not_done += Fill(Tr(translate, text), {std::to_string(n)});
    };
    name(counts.failed, QT_TRANSLATE_NOOP("Progress", "%1 fehlgeschlagen"));
    name(counts.not_intact, QT_TRANSLATE_NOOP("Progress", "%1 nicht in Ordnung"));
    name(counts.skipped, QT_TRANSLATE_NOOP("Progress", "%1 übersprungen"));
    name(counts.stopped, QT_TRANSLATE_NOOP("Progress", "%1 abgebrochen"));
    name(counts.not_started, QT_TRANSLATE_NOOP("Progress", "%1 nicht begonnen"));
    const std::string files = std::to_string(counts.files);
    // Damaged files are counted in `done` as well, so five checked files with one damaged read "5
    // von 5 Dateien, 1 nicht in Ordnung".
    if (not_done.empty()) {
        if (counts.files == 1)
            return Fill(Tr(translate, QT_TRANSLATE_NOOP("Progress", "Fertig: 1 Datei in %1")),
                        {took});
        return Fill(Tr(translate, QT_TRANSLATE_NOOP("Progress", "Fertig: %1 Dateien in %2")),
                    {files, took});
    }
    const std::string done = std::to_string(counts.done);
    if (counts.files == 1)
        return Fill(
            Tr(translate, QT_TRANSLATE_NOOP("Progress", "Fertig: %1 von 1 Datei, %2, in %3")),
            {done, not_done, took});
    return Fill(
        Tr(translate, QT_TRANSLATE_NOOP("Progress", "Fertig: %1 von %2 Dateien, %3, in %4")),
        {done, files, not_done, took});
}

std::string ShortenedPath(const std::string& path,
                          const std::function<bool(const std::string&)>& fits) {
    const std::string folder = platform::folder_part(path);
    if (folder.size() < 2 || fits(path)) return path;
    const std::string name = path.substr(folder.size());
    // Keep `keep` bytes of the folder, split between its start and its end (which ends with the
    // separator before the name), fewer each round until the text fits.
    for (std::size_t keep = folder.size() - 1; keep > 0; --keep) {
        // With 5 bytes to keep, 2 come from the start and 3 from the end. Moving a cut to a
        // character boundary only shortens the text further.
        std::size_t head = keep / 2;
        std::size_t tail = folder.size() - (keep - head);
        while (head > 0 && !CharacterStart(folder, head)) --head;
        while (tail < folder.size() && !CharacterStart(folder, tail)) ++tail;
        const std::string candidate =
            folder.substr(0, head) + kEllipsis + folder.substr(tail) + name;
        if (fits(candidate)) return candidate;
    }
    return kEllipsis + folder.substr(folder.size() - 1) + name;
}

}  // namespace commands
