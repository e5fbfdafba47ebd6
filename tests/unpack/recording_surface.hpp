// A progress surface that writes down every call, one line each, in the order they came:
// "status TEXT", "max N", "pos N", "events" (the same lines zwbench --trace prints).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "commands/progress_surface.hpp"

namespace unpack_test {

class RecordingSurface : public commands::ProgressSurface {
  public:
    void SetStatusText(const std::string& text) override { calls.push_back("status " + text); }
    void SetBarMaximum(std::int32_t maximum) override {
        calls.push_back("max " + std::to_string(maximum));
    }
    void SetBarPosition(std::int32_t position) override {
        calls.push_back("pos " + std::to_string(position));
    }
    // Runs the hook, when one is set, after recording: like a click handled while events are
    // processed.
    void ProcessEvents() override {
        calls.push_back("events");
        if (on_events) on_events();
    }

    std::vector<std::string> calls;
    std::function<void()> on_events;
};

inline std::string status_line(const std::string& path) {
    return "status Datei " + path + " wird dekomprimiert.";
}

}  // namespace unpack_test
