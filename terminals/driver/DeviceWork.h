#pragma once
// What the driver needs done on a device, and nothing more: the shell binds it to the exchange
// server, the communication control and the windows; tests hand in a fake.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminals/driver/DriverDescription.h"
#include "terminals/driver/DriverParameters.h"

namespace terminals::driver {

// ok false: `text` says what failed, in Russian. ok true: `text` is the answer, where there is one.
struct WorkResult {
  bool ok = false;
  std::u16string text;
};

struct FileResult {
  bool ok = false;
  std::u16string error;
  std::string bytes;
};

class DeviceWork {
 public:
  virtual ~DeviceWork() = default;

  // One line of the driver's log.
  virtual void Log(std::u16string_view line) = 0;

  // Windows kind: loads in.tsd onto the terminal (a full load empties the groups the settings
  // name first); empties the goods held on the terminal; fetches the documents file out.tsd; lets
  // the operator choose among the listed documents.
  virtual WorkResult SendGoods(const DriverSettings& settings, std::string_view exchange_file, bool full_load) = 0;
  virtual WorkResult ClearGoods(const DriverSettings& settings) = 0;
  virtual FileResult FetchDocuments(const DriverSettings& settings) = 0;
  virtual std::optional<std::size_t> ChooseDocument(const std::vector<std::u16string>& entries) = 0;

  // Batch kind: receives the report file of the set form; deletes that report on the terminal.
  virtual FileResult ReceiveReport(const DriverSettings& settings) = 0;
  virtual WorkResult DeleteReport(const DriverSettings& settings) = 0;

  // Both kinds: the device test (its text is the answer) and the additional actions.
  virtual WorkResult Test(const DriverSettings& settings) = 0;
  virtual WorkResult RunAction(AdditionalAction action) = 0;
};

}  // namespace terminals::driver
