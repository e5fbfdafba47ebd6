#include "commands/time_estimate.hpp"

#include <chrono>
#include <cmath>
#include <vector>

#include "platform/path.hpp"

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif
#ifndef QT_TRANSLATE_NOOP3
#define QT_TRANSLATE_NOOP3(context, text, comment) text
#endif

namespace commands {

namespace {

constexpr const char* kContext = "Progress";
// The weight of a new reading in the smoothed rate: about the last three seconds count.
constexpr double kSmoothing = 0.3;
// A reading this far above or below the smoothed rate (a factor) makes the estimate unsteady.
constexpr double kSteadyFactor = 1.5;
constexpr double kBytesPerMegabyte = 1e6;
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 3600;
const char* const kEllipsis = "\xE2\x80\xA6";  // U+2026

std::string Fill(std::string text, const std::vector<std::string>& args) {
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

std::int64_t RoundUp(std::int64_t value, std::int64_t step) {
    return (value + step - 1) / step * step;
}

// "4,2" or "42": one decimal under ten, in the language's decimal separator.
std::string Megabytes(double bytes_per_second, const Translate& translate) {
    const double mb = bytes_per_second / kBytesPerMegabyte;
    if (mb >= 9.95) return std::to_string(static_cast<long long>(std::llround(mb)));
    const long long tenths = std::llround(mb * 10);
    return std::to_string(tenths / 10) +
           Tr(translate, QT_TRANSLATE_NOOP3("Progress", ",", "decimal separator")) +
           std::to_string(tenths % 10);
}

// True at the first byte of a UTF-8 character (not a continuation byte).
bool CharacterStart(const std::string& text, std::size_t at) {
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

}  // namespace

std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TimeEstimate::Begin(std::int64_t now_ms) {
    *this = TimeEstimate{};
    begun_ = true;
    begin_ms_ = now_ms;
    last_ms_ = now_ms;
}

bool TimeEstimate::Update(std::uint64_t done, std::uint64_t total, std::int64_t now_ms) {
    if (!begun_ || now_ms < last_ms_ || done < last_done_) return false;
    total_ = total;
    const std::int64_t span = now_ms - last_ms_;
    if (span < kReadingMs) return false;
    latest_ = static_cast<double>(done - last_done_) * 1000.0 / static_cast<double>(span);
    smoothed_ = readings_ == 0 ? latest_ : smoothed_ + kSmoothing * (latest_ - smoothed_);
    ++readings_;
    last_ms_ = now_ms;
    last_done_ = done;
    return true;
}

bool TimeEstimate::Known() const {
    // Two readings of at least kReadingMs each: never in the first second.
    if (!begun_ || readings_ < 2 || smoothed_ <= 0) return false;
    return latest_ <= smoothed_ * kSteadyFactor && latest_ * kSteadyFactor >= smoothed_;
}

double TimeEstimate::BytesPerSecond() const {
    return Known() ? smoothed_ : 0;
}

std::int64_t TimeEstimate::SecondsLeft() const {
    if (!Known()) return -1;
    const double left = total_ > last_done_ ? static_cast<double>(total_ - last_done_) : 0;
    return static_cast<std::int64_t>(std::ceil(left / smoothed_));
}

std::string DurationText(std::int64_t seconds, const Translate& translate) {
    if (seconds < 0) seconds = 0;
    const std::int64_t h = seconds / kHour;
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
    std::int64_t left = estimate.SecondsLeft();
    left = left < kMinute        ? RoundUp(left, 5)
           : left < 10 * kMinute ? RoundUp(left, 10)
                                 : RoundUp(left, kMinute);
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

std::string FinishedText(std::size_t files, std::int64_t elapsed_ms, const Translate& translate) {
    const std::string took = DurationText((elapsed_ms + 500) / 1000, translate);
    if (files == 1)
        return Fill(Tr(translate, QT_TRANSLATE_NOOP("Progress", "Fertig: 1 Datei in %1")), {took});
    return Fill(Tr(translate, QT_TRANSLATE_NOOP("Progress", "Fertig: %1 Dateien in %2")),
                {std::to_string(files), took});
}

std::string ShortenedPath(const std::string& path,
                          const std::function<bool(const std::string&)>& fits) {
    const std::string folder = platform::folder_part(path);
    if (folder.size() < 2 || fits(path)) return path;
    const std::string name = path.substr(folder.size());
    // Keep `keep` bytes of the folder, split between its start and its end (which ends with the
    // separator before the name), fewer each round until the text fits.
    for (std::size_t keep = folder.size() - 1; keep > 0; --keep) {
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
