// How long the work will take: the speed over a batch's bytes and the time left, from a smoothed
// rate, and the texts a window shows of them (the speed and time left beside the bar, the
// percentage in the window's title, how long a finished batch took, a path shortened to fit).
// No toolkit and no clock of its own here: the caller passes the time, so tests can drive it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "commands/translate.hpp"

namespace commands {

// Milliseconds of a steady clock; the program's is SteadyMilliseconds, tests give their own.
using Clock = std::function<std::int64_t()>;
std::int64_t SteadyMilliseconds();

// A speed and a time left, once they say something. The estimate stays unknown for the first
// second (a file's first blocks come from the cache and say nothing of the rest) and while the
// latest readings stray far from the smoothed rate, so a figure that would jump is not shown.
class TimeEstimate {
  public:
    // Readings closer together than this are taken together: a figure changes at most twice a
    // second.
    static constexpr std::int64_t kReadingMs = 500;

    // The batch begins at `now_ms` (milliseconds of a steady clock) with nothing done.
    void Begin(std::int64_t now_ms);

    // `done` of `total` bytes are done at `now_ms`. True when the figures changed, at most once
    // per kReadingMs; readings before Begin, or with time or bytes going backwards, are ignored.
    bool Update(std::uint64_t done, std::uint64_t total, std::int64_t now_ms);

    // True when the speed and time left may be shown.
    bool Known() const;
    // Input bytes per second, smoothed; 0 while unknown.
    double BytesPerSecond() const;
    // Whole seconds until `total` is done at the smoothed rate (rounded up); -1 while unknown.
    std::int64_t SecondsLeft() const;
    // Milliseconds since Begin at the latest reading.
    std::int64_t ElapsedMs() const { return last_ms_ - begin_ms_; }

  private:
    bool begun_ = false;
    std::int64_t begin_ms_ = 0;
    std::int64_t last_ms_ = 0;  // the latest accepted reading
    std::uint64_t last_done_ = 0;
    std::uint64_t total_ = 0;
    double smoothed_ = 0;  // bytes per second
    double latest_ = 0;    // the latest reading's own rate
    int readings_ = 0;     // rate readings folded into smoothed_
};

// "1 h 5 min", "1 min 20 s", "12 s": a duration as a person reads it, in the window's language.
// Under a minute in seconds, under an hour in minutes and seconds, beyond in hours and minutes;
// a part that is zero is left out ("2 min").
std::string DurationText(std::int64_t seconds, const Translate& translate);

// What the window shows beside the bar while work runs: "85 MB/s, noch etwa 1 min 20 s". The
// time left is rounded up, to 5 s under a minute, to 10 s under ten minutes and to whole minutes
// beyond, so that it does not flicker. Empty while the estimate is unknown.
std::string SpeedAndTimeLeftText(const TimeEstimate& estimate, const Translate& translate);

// The window's title: "42 % – Zwingel" while work runs (`percent` 0-100), "Zwingel" when idle
// (`percent` negative).
std::string TitleText(int percent, const Translate& translate);

// The status line once a batch is done: "Fertig: 5 Dateien in 12 s".
std::string FinishedText(std::size_t files, std::int64_t elapsed_ms, const Translate& translate);

// `path` shortened in the middle of its folder part ("/home/anna/…/Fotos/bild.png") until
// `fits` accepts it; the last component always stays whole, and "…" stands for what was cut.
// UTF-8 is cut only between characters. When even "…/NAME" does not fit, that is returned.
std::string ShortenedPath(const std::string& path,
                          const std::function<bool(const std::string&)>& fits);

}  // namespace commands
