#pragma once
// State of the loaded component shared by all its objects: the report lines, the next record,
// the report-open flag, and the table of the upload with its column counter. The environment
// holds the one instance; at load Memo is empty, TableColumn 0, ReportOpen off, Currec 0.
#include <cstdint>
#include <string>
#include <vector>

#include "terminals/exchange/TableBuffer.h"

namespace terminals {

struct ComponentState {
  std::vector<std::u16string> Memo;
  std::int32_t Currec = 0;
  bool ReportOpen = false;
  std::int32_t TableColumn = 0;
  TableBuffer Table;
};

}  // namespace terminals
