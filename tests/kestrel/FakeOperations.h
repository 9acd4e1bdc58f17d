#pragma once
// Operations that record their calls and give scripted results, or throw. A failing one notes
// `failure_note` as its reason when that is set, as the real operations do.
#include <functional>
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
  std::u16string failure_note;
  std::function<void()> on_call;  // runs inside every operation, to look at the world meanwhile

  bool ConvertExchangeFile(Environment& env, const JobInputs&) override { return Run(env, u"convert", convert); }
  bool SendDatabase(Environment& env, const std::u16string& local, const std::u16string& device) override {
    return Run(env, u"send " + local + u"|" + device, send);
  }
  bool ReceiveDocuments(Environment& env, const JobInputs&) override { return Run(env, u"receive", receive); }
  void LoadDocumentList(Environment& env, const JobInputs& inputs, bool show) override {
    picker_folders.push_back(inputs.params.program_folder);
    Run(env, show ? u"load 1" : u"load 0", load);
  }
  void ShowDocumentPicker(Environment& env, const JobInputs& inputs) override {
    picker_folders.push_back(inputs.params.program_folder);
    Run(env, u"pick", pick);
  }

 private:
  bool Run(Environment& env, const std::u16string& call, Outcome outcome) {
    calls.push_back(call);
    if (on_call) on_call();
    if (outcome == Outcome::Throw) throw Failure(u"Сбой: " + call);
    if (outcome == Outcome::Fail && !failure_note.empty()) env.NoteFailure(failure_note);
    return outcome == Outcome::Succeed;
  }
};

}  // namespace kestrel::testing
