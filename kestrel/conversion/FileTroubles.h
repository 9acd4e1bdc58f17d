#pragma once
// What the operator reads when the database file itself is in the way: no space, no right to
// write, another program holding it, a damaged file. Told by kind, with the file's name; the
// engine's or the system's own text follows for the administrator.
#include <string>
#include <string_view>

#include "kestrel/Files.h"
#include "kestrel/conversion/Database.h"

namespace kestrel::conversion {

// The operator's text for a trouble of `file` (IsFileTrouble(kind)); `detail`, when not empty,
// goes on a line of its own after it.
std::u16string FileTroubleText(Rejection kind, std::u16string_view file, std::u16string_view detail);

// The same kinds for the system's faults while copying or replacing the file; kOther and kMissing
// are no trouble of this sort (nothing).
Rejection TroubleOf(FileFault fault);

}  // namespace kestrel::conversion
