// What the desktop outside the window is told of a batch: the progress its taskbar button or
// launcher entry shows, and the notice when a long batch ends while the user looks elsewhere.
// Both windows take these decisions from here and only pass them to their desktop.
#pragma once

#include <cstdint>
#include <string>

#include "commands/batch.hpp"

namespace commands {

enum class TaskbarState {
    kNone,    // idle: no progress shown
    kNormal,  // work runs
    kError,   // work runs and a file of this batch has failed
};

struct TaskbarProgress {
    TaskbarState state = TaskbarState::kNone;
    int percent = 0;  // 0-100, meaningful unless kNone
};

// The taskbar's progress while `batch` runs, from the window's bar (`position` of `maximum`);
// kNone when it does not run.
TaskbarProgress TaskbarFor(const Batch& batch, std::int32_t position, std::int32_t maximum);

// A batch shorter than this ends under the user's eyes; no notice is worth it.
constexpr std::int64_t kNoticeAfterMs = 5000;

struct DesktopNotice {
    bool send = false;     // false: the window is active or the batch was short; nothing is sent
    std::string title;     // "Zwingel"
    std::string body;      // the first line of the batch's message
    bool warning = false;  // a file failed (or the one file of the batch)
    std::string folder;    // where the first file's result is, for "open the folder"; may be empty
};

// The notice for `batch`, which has just ended (before ForgetEnded) after `batch_ms`, with the
// window active or not.
DesktopNotice NoticeFor(const Batch& batch, std::int64_t batch_ms, bool window_active,
                        const Translate& translate);

// How a box that waits for an answer (the batch's summary, the existing-file question) comes up.
// With the user at one of Zwingel's windows it takes the keyboard at once. With the user in
// another program it must not: typing meant for that program would land in the box, and an Enter
// would dismiss a summary unread. It is shown behind the active window instead, the window and
// its launcher entry ask for attention, and the box takes the keyboard once the user comes back.
struct BoxArrival {
    bool take_focus = true;      // the box becomes the active window as it opens
    bool ask_attention = false;  // the window and its launcher entry ask for attention
};

BoxArrival ArrivalFor(bool window_active);

}  // namespace commands
