#pragma once
// Operations that record their calls and give scripted results, or throw.
#include <string>
#include <vector>

#include "kestrel/Failure.h"
#include "kestrel/Operations.h"

namespace kestrel::testing {

class FakeOperations : public Operations {
 public:
  enum class Outcome { Succeed, Fail, Throw };
  Outcome convert = Outcome::Succeed, send = Outcome::Succeed, receive = Outcome::Succeed,
          load = Outcome::Succeed, pick = Outcome::Succeed;
  std::vector<std::u16string> calls;  // "convert", "send <local>|<device>", "receive", "load <show>", "pick"
  std::vector<std::u16string> picker_folders;  // the ProgramFolder each picker run was given

  bool ConvertExchangeFile(Environment&, const JobInputs&) override { return Run(u"convert", convert); }
  bool SendDatabase(Environment&, const std::u16string& local, const std::u16string& device) override {
    return Run(u"send " + local + u"|" + device, send);
  }
  bool ReceiveDocuments(Environment&, const JobInputs&) override { return Run(u"receive", receive); }
  void LoadDocumentList(Environment&, const JobInputs& inputs, bool show) override {
    picker_folders.push_back(inputs.params.program_folder);
    Run(show ? u"load 1" : u"load 0", load);
  }
  void ShowDocumentPicker(Environment&, const JobInputs& inputs) override {
    picker_folders.push_back(inputs.params.program_folder);
    Run(u"pick", pick);
  }

 private:
  bool Run(const std::u16string& call, Outcome outcome) {
    calls.push_back(call);
    if (outcome == Outcome::Throw) throw Failure(u"Сбой: " + call);
    return outcome == Outcome::Succeed;
  }
};

}  // namespace kestrel::testing
