// A progress surface that writes down every call, in order, so tests can check what a command
// showed. ProcessEvents can run a hook, which is how a test starts a nested command.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "commands/progress_surface.hpp"

namespace pack_tests {

class RecordingSurface : public commands::ProgressSurface {
  public:
    void SetStatusText(const std::string& text) override { calls.push_back("status " + text); }
    void SetBarMaximum(std::int32_t maximum) override {
        calls.push_back("maximum " + std::to_string(maximum));
    }
    void SetBarPosition(std::int32_t position) override {
        calls.push_back("position " + std::to_string(position));
    }
    void ProcessEvents() override {
        calls.push_back("events");
        if (on_events) on_events();
    }

    std::vector<std::string> calls;
    std::function<void()> on_events;
};

}  // namespace pack_tests
