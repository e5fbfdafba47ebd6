// A progress surface that writes down every call, one line each, in the order they came:
// "status TEXT", "max N", "pos N", "events" (the same lines zwbench --trace prints).
// ProcessEvents can run a hook, which is how a test starts a nested command.
#pragma once

#include <cstdint>
#include <functional>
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

    std::vector<std::string> calls;
    std::function<void()> on_events;
};

// A surface that does nothing, for commands run where nobody watches.
class SilentSurface : public commands::ProgressSurface {
  public:
    void SetStatusText(const std::string&) override {}
    void SetBarMaximum(std::int32_t) override {}
    void SetBarPosition(std::int32_t) override {}
    void ProcessEvents() override {}
};

}  // namespace testing_support
