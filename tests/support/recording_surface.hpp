// A progress surface that writes down every call, one line each, in the order they came:
// "status TEXT", "max N", "pos N", "events" (the same lines zwbench --trace prints), and
// "ask PATH -> FREE" when the command asks about an existing output. ProcessEvents can run a hook,
// which is how a test starts a nested command; the answer to the question and the moment to
// cancel can be set.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/progress_surface.hpp"

namespace testing_support {

class RecordingSurface : public commands::ProgressSurface {
  public:
    void SetStatusText(const std::string& text) override { calls.push_back("status " + text); }
    void SetBarMaximum(std::int32_t maximum) override {
        calls.push_back("max " + std::to_string(maximum));
    }
    void SetBarPosition(std::int32_t position) override {
        calls.push_back("pos " + std::to_string(position));
    }
    // Records first, then runs the hook: like a click handled while events are processed.
    void ProcessEvents() override {
        calls.push_back("events");
        if (on_events) on_events();
    }

    commands::ExistingAnswer AskExisting(const std::string& path, const std::string& free_name,
                                         commands::ExistingAnswer fallback) override {
        calls.push_back("ask " + path + " -> " + free_name);
        return answer.value_or(fallback);
    }
    // Cancels once `cancel_after` events calls have been made (0: never).
    bool CancelRequested() override {
        return cancel_after > 0 && std::count(calls.begin(), calls.end(), "events") >= cancel_after;
    }

    std::vector<std::string> calls;
    std::function<void()> on_events;
    std::optional<commands::ExistingAnswer> answer;  // none: the command's own rule
    long cancel_after = 0;
};

using commands::SilentSurface;

}  // namespace testing_support
