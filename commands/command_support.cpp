/*
 * Turns file layer failures into reasons and settles the output path before a command writes.
 * plan_output asks the surface only when the path is occupied, and first_free_name finds the
 * alternative it offers.
 */
#include "commands/command_support.hpp"

#include "platform/path.hpp"

namespace commands::detail {

namespace {
constexpr int kMaxNumber = 9999;
}

Reason reason_for(platform::Failure failure, Reason otherwise) {
    switch (failure) {
        case platform::Failure::kNotFound:
            return Reason::kNotFound;
        case platform::Failure::kNotAFile:
            return Reason::kNotAFile;
        case platform::Failure::kNoPermission:
            return Reason::kNoPermission;
        case platform::Failure::kInUse:
            return Reason::kInUse;
        case platform::Failure::kExists:
            return Reason::kOutputExists;
        case platform::Failure::kDiskFull:
            return Reason::kDiskFull;
        // These two say nothing about the cause, so the caller's own reason stands.
        case platform::Failure::kNone:
        case platform::Failure::kOther:
            break;
    }
    return otherwise;
}

std::string first_free_name(const std::string& path) {
    // With "a.txt" and "a (1).txt" both taken, n = 1 is occupied and n = 2 gives "a (2).txt".
    for (int n = 1; n <= kMaxNumber; ++n) {
        std::string candidate = platform::numbered(path, n);
        if (!platform::occupied(candidate)) return candidate;
    }
    return path;
}

OutputPlan plan_output(std::string& output, ExistingAnswer fallback, ProgressSurface& surface) {
    if (!platform::occupied(output)) return OutputPlan::kNew;
    // Searched before the question because the surface is given the name; the same string becomes
    // the output on kKeepBoth.
    const std::string free_name = first_free_name(output);
    switch (surface.AskExisting(output, free_name, fallback)) {
        case ExistingAnswer::kReplace:
            return OutputPlan::kReplace;
        case ExistingAnswer::kKeepBoth:
            output = free_name;
            return OutputPlan::kNew;
        case ExistingAnswer::kCancel:
            break;
    }
    return OutputPlan::kGiveUp;
}

bool failed(Outcome& outcome, Reason reason) {
    outcome.reason = reason;
    return false;
}

}  // namespace commands::detail
