// Pieces both file commands share; not part of their interface.
#pragma once

#include <string>

#include "commands/outcome.hpp"
#include "platform/file.hpp"

namespace commands::detail {

// The reason a failure of the file layer gives the user; `otherwise` where the layer knows no
// better (an I/O error, say, is a read or a write error depending on where it happened).
Reason reason_for(platform::Failure failure, Reason otherwise);

// The first of "NAME (1).EXT", "NAME (2).EXT", ... beside `path` at which nothing is yet; `path`
// itself when no number up to a few thousand is free.
std::string first_free_name(const std::string& path);

// Sets the outcome's reason and gives false, for `return failed(...)` in the commands.
bool failed(Outcome& outcome, Reason reason);

}  // namespace commands::detail
