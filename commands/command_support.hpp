// Pieces both file commands share; not part of their interface.
#pragma once

#include <string>

#include "commands/outcome.hpp"
#include "commands/progress_surface.hpp"
#include "platform/file.hpp"

namespace commands::detail {

// The reason a failure of the file layer gives the user; `otherwise` where the layer knows no
// better (an I/O error, say, is a read or a write error depending on where it happened).
Reason reason_for(platform::Failure failure, Reason otherwise);

// The first of "NAME (1).EXT", "NAME (2).EXT", ... beside `path` at which nothing is yet; `path`
// itself when no number up to a few thousand is free.
std::string first_free_name(const std::string& path);

enum class OutputPlan {
    kNew,      // write a new file at the output path (nothing was there, or "keep both" chose a
               // free name)
    kReplace,  // build the file beside what is there and put it in its place once complete
    kGiveUp,   // leave what is there alone and fail
};

// Settles where a command's output goes when something is already at `output`: asks the surface
// (whose default answer is `fallback`) and, for "keep both", moves `output` to the first free
// name.
OutputPlan plan_output(std::string& output, ExistingAnswer fallback, ProgressSurface& surface);

// Sets the outcome's reason and gives false, for `return failed(...)` in the commands.
bool failed(Outcome& outcome, Reason reason);

}  // namespace commands::detail
