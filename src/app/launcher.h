// Starting other programs the way a desktop shell opens them: no shell in between, no waiting,
// and a new session of their own. The children are reaped in the background, one by one by
// process id, so that none stays a zombie and no other child's exit status is taken.
#pragma once

#include <string>
#include <vector>

namespace quitandeiro {

// Starts program with the given arguments, each passed unchanged as one argument (a text is cut
// at a NUL byte, as every argument vector is). stdin is /dev/null; stdout and stderr are
// inherited, no other descriptor is; the environment is passed on without the QUITANDEIRO_
// variables, which may hold secrets. Returns whether the program was started.
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace quitandeiro
