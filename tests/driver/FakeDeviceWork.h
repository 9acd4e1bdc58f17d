#pragma once
// A device that records what the driver asks of it and answers from a script.
#include <optional>
#include <string>
#include <vector>

#include "terminals/driver/DeviceWork.h"

namespace terminals::driver::testing {

class FakeDeviceWork : public DeviceWork {
 public:
  struct Sent {
    DriverSettings settings;
    std::string exchange_file;
    bool full_load;
  };

  // Answers
  WorkResult send_result{true, {}};
  WorkResult clear_result{true, {}};
  FileResult documents{true, {}, {}};
  FileResult report{true, {}, {}};
  WorkResult delete_result{true, {}};
  WorkResult test_result{true, u"Связь установлена!"};
  std::optional<std::size_t> chosen;

  // Records
  std::vector<std::u16string> log;
  std::vector<Sent> sent;
  std::vector<DriverSettings> cleared, fetched, received, deleted, tested;
  std::vector<std::vector<std::u16string>> offered;
  std::vector<AdditionalAction> actions;

  void Log(std::u16string_view line) override { log.emplace_back(line); }
  WorkResult SendGoods(const DriverSettings& s, std::string_view file, bool full_load) override {
    sent.push_back({s, std::string(file), full_load});
    return send_result;
  }
  WorkResult ClearGoods(const DriverSettings& s) override {
    cleared.push_back(s);
    return clear_result;
  }
  FileResult FetchDocuments(const DriverSettings& s) override {
    fetched.push_back(s);
    return documents;
  }
  std::optional<std::size_t> ChooseDocument(const std::vector<std::u16string>& entries) override {
    offered.push_back(entries);
    return chosen;
  }
  FileResult ReceiveReport(const DriverSettings& s) override {
    received.push_back(s);
    return report;
  }
  WorkResult DeleteReport(const DriverSettings& s) override {
    deleted.push_back(s);
    return delete_result;
  }
  WorkResult Test(const DriverSettings& s) override {
    tested.push_back(s);
    return test_result;
  }
  WorkResult RunAction(AdditionalAction a) override {
    actions.push_back(a);
    return {true, {}};
  }
};

}  // namespace terminals::driver::testing
