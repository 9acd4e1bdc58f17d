// Every call of a push and of a pull of a multi-block file, failed in turn in every way the remote
// API can fail it, and every local file call failed in turn: no success is reported for a wrong
// file, the terminal never holds a truncated database under its name nor ends with no database and no
// complete new file, and a failed pull keeps the previous out.tsd whole.
#include <iostream>

#include "tests/device/DeviceTestFixture.h"

namespace kestrel::testing {
namespace {

using Fault = InMemoryTerminal::Fault;

const std::u16string kDeviceDb = std::u16string(kDeviceFolder) + u"dbtsd_v2.2.sdf";
const std::u16string kDevicePart = kDeviceDb + u".part";
const std::u16string kDeviceOut = std::u16string(kDeviceFolder) + u"out.tsd";
const std::string kWorkingDb = "the terminal's working database";
const std::string kOldDocuments = "documents of the last good pull";

// The ways a call can go wrong: any call can fail; a read, a write or a start can also deliver
// less than it says or nothing at all.
std::vector<Fault> FaultsFor(const std::string& call) {
  if (call == "CeReadFile" || call == "CeWriteFile" || call == "CeRapiInitEx")
    return {Fault::kFail, Fault::kShort, Fault::kNothing};
  return {Fault::kFail};
}

class FaultSweepTest : public DeviceTest {
 protected:
  // Runs `transfer` once without faults to learn its calls, then once per call and fault. `check`
  // names what went wrong after one run, nothing when the run was survived.
  template <typename Arrange, typename Transfer, typename Check>
  void Sweep(const char* what, Arrange arrange, Transfer transfer, Check check) {
    kept_checked = kept_held = 0;
    Reset(arrange);
    ASSERT_TRUE(transfer()) << "the transfer works without faults";
    const std::vector<std::string> calls = terminal.calls;
    int injected = 0, survived = 0;
    for (std::size_t k = 0; k < calls.size(); ++k) {
      for (const Fault fault : FaultsFor(calls[k])) {
        Reset(arrange);
        terminal.fail_call = static_cast<int>(k + 1);
        terminal.fault = fault;
        const bool reported_success = transfer();
        injected += terminal.faults_injected;
        std::vector<std::string> wrong = check(reported_success);
        if (terminal.LinkOpen()) wrong.push_back("the link was left open");
        if (terminal.OpenHandles() != 0) wrong.push_back("a device file was left open");
        if (!reported_success && Dialogs().empty()) wrong.push_back("a failure nobody was told of");
        for (const auto& problem : wrong)
          ADD_FAILURE() << what << ", call " << k + 1 << " (" << calls[k] << "), fault "
                        << static_cast<int>(fault) << ": " << problem;
        if (wrong.empty()) ++survived;
      }
    }
    std::cout << "[ SWEEP    ] " << what << ": " << calls.size() << " calls, " << injected << " faults injected, "
              << survived << " survived" << KeptCounts() << std::endl;
    EXPECT_EQ(injected, survived);
  }

  // The same for the local file calls of the transfer, each failed in turn.
  template <typename Arrange, typename Transfer, typename Check>
  void SweepLocalFiles(const char* what, Arrange arrange, Transfer transfer, Check check) {
    kept_checked = kept_held = 0;
    Reset(arrange);
    ASSERT_TRUE(transfer()) << "the transfer works without faults";
    const std::vector<std::string> calls = env.fake_files.calls;
    int injected = 0, survived = 0;
    for (std::size_t k = 0; k < calls.size(); ++k) {
      Reset(arrange);
      env.fake_files.fail_call = static_cast<int>(k + 1);
      const bool reported_success = transfer();
      injected += env.fake_files.faults_injected;
      std::vector<std::string> wrong = check(reported_success);
      if (reported_success) wrong.push_back("success reported although a local file call failed");
      if (terminal.LinkOpen()) wrong.push_back("the link was left open");
      if (terminal.OpenHandles() != 0) wrong.push_back("a device file was left open");
      if (!reported_success && Dialogs().empty()) wrong.push_back("a failure nobody was told of");
      for (const auto& problem : wrong)
        ADD_FAILURE() << what << ", local call " << k + 1 << " (" << calls[k] << "): " << problem;
      if (wrong.empty()) ++survived;
    }
    std::cout << "[ SWEEP    ] " << what << ", local files: " << calls.size() << " calls, " << injected
              << " faults injected, " << survived << " survived" << KeptCounts() << std::endl;
    EXPECT_EQ(injected, static_cast<int>(calls.size()));
    EXPECT_EQ(injected, survived);
  }

  template <typename Arrange>
  void Reset(Arrange arrange) {
    terminal = InMemoryTerminal();
    env.fake_ui = FakeUi();
    env.fake_files = FaultyFiles();
    env.memo2.clear();
    arrange();
  }

  // A push's runs: how many ended with the terminal holding a database or the complete new file.
  std::string KeptCounts() const {
    if (kept_checked == 0) return "";
    return ", database or complete .part: " + std::to_string(kept_held) + " of " + std::to_string(kept_checked);
  }

  std::vector<std::string> CheckPush(bool success, const std::string& db) {
    std::vector<std::string> wrong;
    // The terminal had a database before the push: it must end with one, or with the complete new
    // file under its temporary name when the old one is already gone.
    ++kept_checked;
    const auto part = terminal.files.find(kDevicePart);
    if (terminal.files.contains(kDeviceDb) || (part != terminal.files.end() && part->second == db))
      ++kept_held;
    else
      wrong.push_back("the terminal was left with neither a database nor a complete .part");
    const auto found = terminal.files.find(kDeviceDb);
    if (success && (found == terminal.files.end() || found->second != db))
      wrong.push_back("success reported for a wrong database");
    if (!success && found != terminal.files.end() && found->second != kWorkingDb && found->second != db)
      wrong.push_back("a truncated database under the terminal's name");
    for (const auto& [path, bytes] : terminal.files)
      if (path != kDeviceDb && !bytes.empty() && bytes != db) wrong.push_back("a partial file left on the terminal");
    return wrong;
  }

  int kept_checked = 0, kept_held = 0;

  std::vector<std::string> CheckPull(bool success, const std::string& docs) {
    std::vector<std::string> wrong;
    if (ReadLocal(u"out.tsd") != (success ? docs : kOldDocuments))
      wrong.push_back(success ? "success reported for wrong documents" : "the previous out.tsd was not kept");
    if (ReadLocal(u"out.tsd.part").has_value()) wrong.push_back("a partial out.tsd.part left");
    if (terminal.files[kDeviceOut] != docs) wrong.push_back("the pull changed the terminal's documents");
    return wrong;
  }
};

TEST_F(FaultSweepTest, PushNeverLeavesATruncatedDatabaseOnTheTerminal) {
  const std::string db = Pattern(250000);  // three blocks
  WriteLocal(u"dbtsd_v2.2.sdf", db);
  const auto arrange = [&] { terminal.files[kDeviceDb] = kWorkingDb; };
  const auto push = [&] { return SendDatabase(env, env.params.program_folder, env.edit2); };
  const auto check = [&](bool success) { return CheckPush(success, db); };
  Sweep("push", arrange, push, check);
  SweepLocalFiles("push", arrange, push, check);
}

TEST_F(FaultSweepTest, PullKeepsThePreviousDocumentsWholeUnlessItSucceeds) {
  const std::string docs = Pattern(25000);  // three blocks
  const auto arrange = [&] {
    terminal.files[kDeviceOut] = docs;
    WriteLocal(u"out.tsd", kOldDocuments);
  };
  const auto pull = [&] { return ReceiveDocuments(env, env.Inputs()); };
  const auto check = [&](bool success) { return CheckPull(success, docs); };
  Sweep("pull", arrange, pull, check);
  SweepLocalFiles("pull", arrange, pull, check);
}

}  // namespace
}  // namespace kestrel::testing
