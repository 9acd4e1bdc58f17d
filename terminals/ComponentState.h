#pragma once
// State of the loaded component shared by all its objects: the report lines, the next record,
// the report-open flag, and the table of the upload with its column counter.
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

ComponentState& Component();
// As at load: Memo empty, TableColumn 0, ReportOpen off, Currec 0, the table empty.
void ResetComponentState();

}  // namespace terminals
