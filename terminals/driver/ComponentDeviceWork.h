#pragma once
// The driver's work on a device, done through the loaded component's environment: the Windows
// kind through the exchange server Kestrel.exe and its exit code, one job per exchange folder, the batch kind through the
// component's link to the batch terminal, the windows through the dialogs port.
#include <vector>

#include "common/job_file.h"
#include "terminals/driver/DeviceWork.h"
#include "terminals/exchange/Environment.h"
#include "terminals/exchange/ExchangeFolder.h"

namespace terminals::driver {

class ComponentDeviceWork final : public DeviceWork {
 public:
  explicit ComponentDeviceWork(Environment& env) : env_(env) {}

  void Log(std::u16string_view line) override;

  WorkResult SendGoods(const DriverSettings& settings, std::string_view exchange_file, bool full_load) override;
  WorkResult ClearGoods(const DriverSettings& settings) override;
  FileResult FetchDocuments(const DriverSettings& settings) override;
  std::optional<std::size_t> ChooseDocument(const std::vector<std::u16string>& entries) override;

  FileResult ReceiveReport(const DriverSettings& settings) override;
  WorkResult DeleteReport(const DriverSettings& settings) override;

  WorkResult Test(const DriverSettings& settings) override;
  WorkResult RunAction(AdditionalAction action) override;

 private:
  // The settings' folder, or the component's; logged, with the text of a missing server.
  ExchangeFolder FolderFor(const DriverSettings& settings);
  std::optional<std::u16string> ServerMissing(const ExchangeFolder& exchange);
  WorkResult WriteAndSend(const DriverSettings& settings, std::string_view exchange_file,
                          const std::vector<common::JobSetting>& values, std::u16string* run_log = nullptr);

  Environment& env_;
};

}  // namespace terminals::driver
