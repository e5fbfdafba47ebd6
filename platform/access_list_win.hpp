// Windows only: the access lists of the files the program writes.
//
// A file being written is private, like the POSIX layer's kPrivatePermissions: its list is its
// own (protected from its folder's) and lets in its owner alone. When it is done it takes its
// source's kind of list: a source that only inherits from its folder makes the output inherit
// from its folder too (the same folder, so the same rules); a source with a list of its own keeps
// the output private.
#pragma once

#include <windows.h>

namespace platform {

// The security of a new private file; nullptr when it cannot be built (then the file inherits).
SECURITY_ATTRIBUTES* private_file_security();

// True when the file's list is its own, protected from what its folder hands down. Needs
// READ_CONTROL on the handle.
bool has_own_access_list(HANDLE file);

// Drops the file's own list so that it inherits its folder's rules. Needs WRITE_DAC on the handle.
bool inherit_access_list(HANDLE file);

}  // namespace platform
