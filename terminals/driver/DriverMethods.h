#pragma once
// The driver class's methods as the host finds and calls them: the names in both languages, the
// exact parameter counts, which parameters are written back, and the call of the portable driver
// with the host's values. The COM class only converts VARIANTs.
#include <cstdint>
#include <string_view>
#include <vector>

#include "terminals/ObjectModel.h"
#include "terminals/Value.h"
#include "terminals/driver/TerminalsDriver.h"

namespace terminals::driver {

enum class DriverMethod : std::int32_t {
  GetInterfaceRevision,
  GetDescription,
  GetLastError,
  GetVersion,
  SetParameter,
  GetParameters,
  Open,
  Close,
  DeviceTest,
  EquipmentParameters,
  ConnectEquipment,
  DisconnectEquipment,
  EquipmentTest,
  GetAdditionalActions,
  DoAdditionalAction,
  UploadTable,
  DownloadTable,
  ClearTable,
};

struct DriverMethodInfo {
  DriverMethod method;  // also its number for the host: the table is in this order
  std::u16string_view russian;
  std::u16string_view english;
  std::int32_t params;
};

const std::vector<DriverMethodInfo>& DriverMethodTable();

// The method's number for a name in either language (case not minded, as the host's language
// does not mind it); -1 when there is none.
std::int32_t FindDriverMethod(std::u16string_view name);
// The method's parameter count; 0 for a number that names no method.
std::int32_t DriverMethodParams(std::int32_t number);

// Runs method `number` with the host's parameters and writes its out-parameters back; `result`
// receives what the method returns. False only when `number` names no method. A parameter whose
// value cannot be read as the method needs it makes the method return false, with the reason for
// GetLastError.
bool CallDriverMethod(TerminalsDriver& driver, std::int32_t number, ParamArray* params, Value& result);

}  // namespace terminals::driver
