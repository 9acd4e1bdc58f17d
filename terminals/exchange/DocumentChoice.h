#pragma once
// The operator's choice of one document of the terminal documents file out.tsd after a fetch:
// every line that is not a document line ("?") is listed; the "?" lines that directly follow the
// chosen one become the report's lines.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "terminals/exchange/Environment.h"

namespace terminals {

// Loads the exchange folder's out.tsd, lists its entries, lets the operator choose, and leaves the
// chosen document's lines in the report's Memo (empty when nothing was chosen or the file is
// missing).
void ChooseDocumentLines(Environment& env);

}  // namespace terminals
