// How long the work will take: the speed over a batch's bytes and the time left, from the rate
// over the whole working time and the recent one, and the texts a window shows of them (the speed
// and time left beside the bar, the percentage in the window's title, what a finished batch did
// and how long it took, a path shortened to fit). No toolkit and no clock of its own here: the
// caller passes the time, so tests can drive it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/translate.hpp"

namespace commands {

// Milliseconds of a steady clock; the program's is SteadyMilliseconds, tests give their own.
using Clock = std::function<std::int64_t()>;
std::int64_t SteadyMilliseconds();

// A speed and a time left, once they say something. The estimate stays unknown for the first
// second (a file's first blocks say little of the rest); once shown it stays, to the end.
//
// The rate is the faster of two: the bytes done over the whole working time, and the bytes of the
// last few seconds. The whole time's rate is steady and takes in every pause and burst; the recent
// one catches up at once after a slow start, and with the faster of the two a short slow stretch
// does not make the rest look slow. The time left is rounded to the nearest step (1 s below 20 s,
// 5 s below a minute, 10 s below ten minutes, whole minutes beyond) and does not rise by a single
// step, so that it counts down instead of flickering.
class TimeEstimate {
  public:
    // Readings closer together than this are taken together: a figure changes at most twice a
    // second.
    static constexpr std::int64_t kReadingMs = 500;
    // The span of the recent rate.
    static constexpr std::int64_t kRecentMs = 3000;

    // The batch begins at `now_ms` (milliseconds of working time) with nothing done.
    void Begin(std::int64_t now_ms);

    // `done` bytes are worked through at `now_ms`, and `total` will be when the batch ends. True
    // when the figures changed, at most once per kReadingMs; readings before Begin, or with time
    // or bytes going backwards, are ignored.
    bool Update(std::uint64_t done, std::uint64_t total, std::int64_t now_ms);

    // True when the speed and time left may be shown.
    bool Known() const { return shown_left_ >= 0; }
    // Input bytes per second; 0 while unknown.
    double BytesPerSecond() const { return Known() ? rate_ : 0; }
    // The time left as it is shown, in whole seconds (rounded as above, at least 1); -1 while
    // unknown.
    std::int64_t SecondsLeft() const { return shown_left_; }
    // Milliseconds since Begin at the latest reading.
    std::int64_t ElapsedMs() const { return last_ms_ - begin_ms_; }

  private:
    struct Reading {
        std::int64_t ms;
        std::uint64_t done;
    };
    double RateSince(std::int64_t from_ms) const;

    bool begun_ = false;
    std::int64_t begin_ms_ = 0;
    std::int64_t last_ms_ = 0;  // the latest accepted reading
    std::uint64_t last_done_ = 0;
    std::vector<Reading> recent_;  // the readings of the last kRecentMs and the one before them
    double rate_ = 0;              // bytes per second
    std::int64_t shown_left_ = -1;
};

// The step the time left is rounded to at `seconds`.
std::int64_t TimeLeftStep(std::int64_t seconds);

// "1 h 5 min", "1 min 20 s", "12 s": a duration as a person reads it, in the window's language.
// Under a minute in seconds, under an hour in minutes and seconds, beyond in hours and minutes;
// a part that is zero is left out ("2 min").
std::string DurationText(std::int64_t seconds, const Translate& translate);

// What the window shows beside the bar while work runs: "85 MB/s, noch etwa 1 min 20 s". Empty
// while the estimate is unknown.
std::string SpeedAndTimeLeftText(const TimeEstimate& estimate, const Translate& translate);

// The window's title: "42 % – Zwingel" while work runs (`percent` 0-100), "Zwingel" when idle
// (`percent` negative).
std::string TitleText(int percent, const Translate& translate);

// What became of a batch's files, for its finished line. Every file is in `done` or in one of
// the others.
struct FinishedCounts {
    std::size_t files = 0;        // all of the batch's files
    std::size_t done = 0;         // compressed, decompressed or checked (in order or not)
    std::size_t failed = 0;       // their command failed
    std::size_t not_intact = 0;   // of the done: checked and found damaged
    std::size_t skipped = 0;      // the user kept the file in the way
    std::size_t stopped = 0;      // cancelled while they ran
    std::size_t not_started = 0;  // cancelled before their turn
};

// The status line once a batch is done: "Fertig: 5 Dateien in 12 s" when every file got done,
// otherwise what was done and what not: "Fertig: 3 von 12 Dateien, 9 fehlgeschlagen, in 2 s".
// `working_ms` is the working time (without the time a question waited for its answer).
std::string FinishedText(const FinishedCounts& counts, std::int64_t working_ms,
                         const Translate& translate);

// `path` shortened in the middle of its folder part ("/home/anna/…/Fotos/bild.png") until
// `fits` accepts it; the last component always stays whole, and "…" stands for what was cut.
// UTF-8 is cut only between characters. When even "…/NAME" does not fit, that is returned.
std::string ShortenedPath(const std::string& path,
                          const std::function<bool(const std::string&)>& fits);

}  // namespace commands
