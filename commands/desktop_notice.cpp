/*
 * Reduces a batch and the window's state to small values that a desktop can act on. Nothing is
 * kept between calls: each function starts from a default result, and the first two return it
 * untouched when there is nothing to show.
 */
#include "commands/desktop_notice.hpp"

#include <algorithm>

#include "platform/path.hpp"

namespace commands {

TaskbarProgress TaskbarFor(const Batch& batch, std::int32_t position, std::int32_t maximum) {
    TaskbarProgress progress;
    if (!batch.Running()) return progress;
    const auto& files = batch.files();
    const bool failed = std::any_of(files.begin(), files.end(), [](const BatchFile& file) {
        return file.state == FileState::kFailed;
    });
    progress.state = failed ? TaskbarState::kError : TaskbarState::kNormal;
    if (maximum > 0) {
        // The 64-bit type keeps the product with 100 from overflowing: 1,500,000,000 of
        // 2,000,000,000 gives 75.
        const auto clamped = std::clamp<std::int64_t>(position, 0, maximum);
        progress.percent = static_cast<int>(clamped * 100 / maximum);
    }
    return progress;
}

DesktopNotice NoticeFor(const Batch& batch, std::int64_t batch_ms, bool window_active,
                        const Translate& translate) {
    DesktopNotice notice;
    if (window_active || batch_ms < kNoticeAfterMs || batch.Empty()) return notice;
    const BatchMessage message = batch.Message();
    notice.send = true;
    notice.title = translate("TGZIPForm", "Zwingel");
    // Without a line break, find gives npos and substr takes the whole text.
    notice.body = message.text.substr(0, message.text.find('\n'));
    notice.warning = message.icon != BatchMessage::Icon::kInformation;
    const BatchFile& first = batch.files().front();
    if (first.local) {
        // A file with no recorded output falls back to its own path, so the notice still has a
        // folder to name.
        const std::string& result =
            first.outcome.output.empty() ? first.path : first.outcome.output;
        notice.folder = platform::folder_part(result);
    }
    return notice;
}

BoxArrival ArrivalFor(bool window_active) {
    BoxArrival arrival;
    arrival.take_focus = window_active;
    arrival.ask_attention = !window_active;
    return arrival;
}

}  // namespace commands
