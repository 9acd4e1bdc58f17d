#pragma once
// The executables of the running processes of the calling user, however many processes run.
#include <string>
#include <vector>

namespace terminals {

// Full paths where the system tells them, bare file names otherwise. Processes of other users
// (other sessions of a terminal server included) are left out, and so are processes that
// cannot be opened for querying.
std::vector<std::u16string> UserProcessExecutables();

}  // namespace terminals
