// Every call of the files, settings, process and clock ports failed in turn, for each exchange
// member the host calls and for the equipment driver's upload, download and clear: a failure is
// told to the host in Russian (its error log, a box, the result description, or the driver's false
// with its GetLastError text), in.tsd is either the whole table or not written, the upload table
// is empty after DownLoadTable, config.ini keeps the administrator's settings, and a run that ends
// differently from the fault-free one never looks like a success.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "terminals/AddInRules.h"
#include "terminals/driver/ComponentDeviceWork.h"
#include "terminals/driver/TerminalsDriver.h"
#include "tests/batch-terminal/FakeBatchTerminal.h"
#include "tests/terminals/FakeExchange.h"
#include "tests/terminals/FakeParams.h"

namespace terminals {
namespace {

using testing::ComponentFolderFixture;
using testing::FakeExchange;
using testing::FakeControl;
using testing::FakeParams;
using testing::TerminalRecord;

// The doubles with a fault switch: call number `fail_call` (from 1) of the swept ports fails.
// Calls that can say they failed do so; the others raise the component's error.
class FaultyOutside : public FakeExchange {
 public:
  std::vector<std::string> calls;
  int fail_call = 0;
  int faults_injected = 0;

  class FaultySettings final : public Settings {
   public:
    explicit FaultySettings(FaultyOutside& outside) : outside_(outside) {}
    std::optional<common::IniFile> Read(const std::u16string& path) override {
      if (outside_.Fails("Settings::Read")) return std::nullopt;
      return outside_.settings.Read(path);
    }
    bool WriteInteger(const std::u16string& path, std::u16string_view section, std::u16string_view key,
                      std::int32_t value) override {
      if (outside_.Fails("Settings::WriteInteger")) return false;
      return outside_.settings.WriteInteger(path, section, key, value);
    }
    bool WriteText(const std::u16string& path, std::u16string_view section, std::u16string_view key,
                   std::u16string_view value) override {
      if (outside_.Fails("Settings::WriteText")) return false;
      return outside_.settings.WriteText(path, section, key, value);
    }
    bool RemoveKey(const std::u16string& path, std::u16string_view section, std::u16string_view key,
                   bool drop_empty_section) override {
      if (outside_.Fails("Settings::RemoveKey")) return false;
      return outside_.settings.RemoveKey(path, section, key, drop_empty_section);
    }

   private:
    FaultyOutside& outside_;
  } faulty_settings{*this};

  Environment::Ports Ports() {
    Environment::Ports ports = FakeExchange::Ports();
    ports.settings = &faulty_settings;
    return ports;
  }

  bool Fails(const char* call) {
    calls.push_back(call);
    if (static_cast<int>(calls.size()) != fail_call) return false;
    ++faults_injected;
    return true;
  }
  void Raise(const char* call) {
    if (Fails(call)) throw Error(u"Сбой вызова " + common::FromUtf8(call));
  }

  FileRead Read(const std::u16string& path) override {
    if (Fails("Files::Read")) return {FileProblem::Unreadable, {}};
    return FakeExchange::Read(path);
  }
  FileRead ReadStart(const std::u16string& path, std::size_t max_bytes) override {
    if (Fails("Files::ReadStart")) return {FileProblem::Unreadable, {}};
    return FakeExchange::ReadStart(path, max_bytes);
  }
  FileFacts Facts(const std::u16string& path) override {
    if (Fails("Files::Facts")) return {FileFacts::Inaccessible, 0};
    return FakeExchange::Facts(path);
  }
  bool WriteReplacing(const std::u16string& path, std::string_view bytes) override {
    if (Fails("Files::WriteReplacing")) return false;
    return FakeExchange::WriteReplacing(path, bytes);
  }
  bool Remove(const std::u16string& path) override {
    if (Fails("Files::Remove")) return false;
    return FakeExchange::Remove(path);
  }
  common::LocalDateTime Now() override {
    Raise("Clock::Now");
    return FakeExchange::Now();
  }
  std::int64_t NowMs() override {
    Raise("Clock::NowMs");
    return FakeExchange::NowMs();
  }
  void Open(const std::u16string& program) override {
    Raise("Processes::Open");
    FakeExchange::Open(program);
  }
  Started Start(const std::u16string& program, const std::u16string& parameters) override {
    if (Fails("Processes::Start")) return {false, 0, u"отказ системы"};
    return FakeExchange::Start(program, parameters);
  }
  Exit WaitForExit(std::chrono::milliseconds interval) override {
    if (Fails("Processes::WaitForExit")) return {true, kUnknownExitCode};
    return FakeExchange::WaitForExit(interval);
  }

  // The batch terminal: a control that hands over the file asked for, with the status that ends
  // the protocol, the first time the link waits.
  std::string terminal_file = "4600000000017;2\r\n4600000000024;3\r\n";
  TerminalRecord record;
  std::unique_ptr<CommControl> CreateControl(CommEvents* events) override {
    events_ = events;
    return std::make_unique<FakeControl>(record, events, 1);
  }
  void WaitForMessages(std::int64_t) override {
    if (!events_ || record.pc_file.empty()) return;
    files[record.pc_file] = terminal_file;
    events_->OnStatusInformation(180, u" принято");
  }

 private:
  CommEvents* events_ = nullptr;
};

bool IsRussian(const std::u16string& text) {
  for (const char16_t c : text)
    if (c >= u'\u0410' && c <= u'\u044F') return true;
  return false;
}

constexpr std::int32_t kBeginDownLoadTable = 1, kAddInTable = 2, kDownLoadTable = 3, kGetCountRecord = 4,
                       kBeginReport = 5, kGetRecord = 6, kEndReport = 7;

// The administrator's config.ini: the exchange server's switches the driver sets for its runs.
const std::string kAdminConfig =
    "[operation]\r\nvalue=1\r\n[paths]\r\ntsd=\\Admin\\\r\n[exportparams]\r\nclear=0\r\nsklad=1\r\n";

const std::u16string kDocuments = u"|1;Накладная;\r\n?1;2;3;4;2,5;4600000000017;\r\n?1;2;3;4;7;4600000000024;\r\n";

// One loaded component on the doubles, driven as the host drives it.
struct HostSession {
  ComponentFolderFixture folder;
  FaultyOutside outside;
  Environment env{outside.Ports(), folder.Load(u"C:\\Temp")};
  AddInRules rules{env};
  driver::ComponentDeviceWork work{env};
  driver::TerminalsDriver driver{work, {u"1.0.0", u"log.txt"}};
  std::u16string device_id;
  std::vector<std::u16string> results;  // what each call answered, and the fields of each record
  std::vector<std::u16string> driver_errors;  // GetLastError after each false of the driver

  HostSession() {
    std::ofstream(folder.Folder() / "config.ini", std::ios::binary) << kAdminConfig;
    rules.Init();
    outside.on_open = [this] { outside.files[env.ComponentFolder() + u"out.tsd"] = common::EncodeAnsi(kDocuments); };
    outside.operator_choice = [](const std::vector<std::u16string>&) { return std::optional<std::size_t>(0); };
  }
  void Call(std::int32_t method, std::vector<Value> params = {}) {
    FakeParams p(std::move(params));
    Value result;
    rules.CallAsFunc(method, &p, result);
    results.push_back(ToText(result, env.Numbers()));
  }
  void Driver(bool ok) {
    results.push_back(ok ? u"true" : u"false");
    if (ok) return;
    std::u16string text;
    driver.GetLastError(text);
    driver_errors.push_back(text);
  }
  // config.ini without the job, which every run writes and leaves.
  std::string ConfigBesideTheJob() const {
    std::ifstream in(folder.Folder() / "config.ini", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    const auto job = text.find("[operation]\r\nvalue=");
    if (job != std::string::npos) text.erase(job, text.find("\r\n", job + 19) + 2 - job);
    return text;
  }
  void Property(const char16_t* name, std::optional<Value> set = std::nullopt) {
    std::int32_t number = -1;
    rules.FindProp(name, number);
    Value value;
    if (set) {
      rules.SetPropVal(number, *set);
      return;
    }
    rules.GetPropVal(number, value);
    results.push_back(ToText(value, env.Numbers()));
    results.push_back(rules.Object()->g_ResultDescription);
  }
  void Method(const char16_t* name) {
    std::int32_t number = -1;
    rules.FindMethod(name, number);
    Call(number);
    results.push_back(rules.Object()->g_ResultDescription);
  }
  void ReadRecords() {
    for (int i = 0; i < 3; ++i) {
      Call(kGetRecord);
      results.push_back(rules.Object()->f1 + u"|" + common::ToU16(rules.Object()->f3));
    }
  }
  std::u16string InTsd() const { return env.ComponentFolder() + u"in.tsd"; }
  // Everything the host could tell apart after the session.
  std::vector<std::u16string> Outcome() {
    std::vector<std::u16string> o = results;
    const auto in = outside.files.find(InTsd());
    o.push_back(in == outside.files.end() ? u"(no in.tsd)" : common::DecodeAnsi(in->second));
    for (const auto& line : env.State().Memo) o.push_back(line);
    return o;
  }
};

struct Session {
  const char* what;
  std::function<void(HostSession&)> drive;
};

const Session kSessions[] = {
    {"table upload and DownLoadTable (the send job)",
     [](HostSession& r) {
       r.Call(kBeginDownLoadTable);
       for (const char16_t* v : {u"5000", u"Хлеб", u"25,50", u"", u"1234", u"Молоко", u"60", u"1 л"})
         r.Call(kAddInTable, {Value::Text(v)});
       r.Call(kDownLoadTable);
     }},
    {"GetCountRecord (the fetch job and the document choice), records, EndReport",
     [](HostSession& r) {
       r.Call(kGetCountRecord);
       r.results.push_back(r.rules.Object()->g_ResultDescription);
       r.ReadRecords();
       r.Call(kEndReport);
     }},
    {"BeginReport (the fetch job and the document choice), records, EndReport",
     [](HostSession& r) {
       r.Call(kBeginReport);
       r.ReadRecords();
       r.Call(kEndReport);
     }},
    {"driver: UploadTable of a Windows-type terminal in two packets (the send job)",
     [](HostSession& r) {
       r.Driver(r.driver.ConnectEquipment(r.device_id, u"ТерминалСбораДанных", u""));
       r.Driver(r.driver.UploadTable(r.device_id, u"<Table FullLoad=\"true\"><Record BarCode=\"4600\" Name=\"Хлеб\" Price=\"25.5\"/></Table>", u"first"));
       r.Driver(r.driver.UploadTable(r.device_id, u"<Table FullLoad=\"true\"><Record BarCode=\"1234\" Name=\"Молоко\" Price=\"60\"/></Table>", u"last"));
     }},
    {"driver: DownloadTable of a Windows-type terminal (the fetch job and the document choice)",
     [](HostSession& r) {
       r.Driver(r.driver.ConnectEquipment(r.device_id, u"ТерминалСбораДанных", u""));
       std::u16string xml;
       r.Driver(r.driver.DownloadTable(r.device_id, xml));
       r.results.push_back(xml);
     }},
    {"batch: InitLink and the receive of RecordCount, GetCountRecord2, Clear",
     [](HostSession& r) {
       r.Property(u"НомерФормы", Value::Integer(3));
       r.Property(u"КолЗапОтчета");
       r.Method(u"КолЗапОтчета2");
       r.Method(u"Очистить");
     }},
    {"driver: ClearTable of a Windows-type terminal",
     [](HostSession& r) {
       r.Driver(r.driver.ConnectEquipment(r.device_id, u"ТерминалСбораДанных", u""));
       r.Driver(r.driver.ClearTable(r.device_id));
     }},
};

TEST(ComponentFaultSweep, EveryFailedPortCallIsToldAndLeavesNoHalfResult) {
  int total_calls = 0, injected = 0, survived = 0;
  for (const Session& session : kSessions) {
    SCOPED_TRACE(session.what);
    std::vector<std::u16string> reference;
    std::vector<std::string> calls;
    std::string whole_in_tsd;
    std::string admin_config;
    std::vector<std::u16string> boxes;
    {
      HostSession clean;
      session.drive(clean);
      ASSERT_TRUE(clean.outside.host_errors.empty()) << "the session works without faults";
      for (const auto& box : clean.outside.boxes) ASSERT_EQ(box.rfind(u"error: ", 0), std::u16string::npos);
      boxes = clean.outside.boxes;
      ASSERT_TRUE(clean.driver_errors.empty()) << common::ToUtf8(clean.driver_errors.front());
      admin_config = clean.ConfigBesideTheJob();
      ASSERT_EQ(admin_config, "[paths]\r\ntsd=\\Admin\\\r\n[exportparams]\r\nclear=0\r\nsklad=1\r\n");
      reference = clean.Outcome();
      calls = clean.outside.calls;
      if (const auto in = clean.outside.files.find(clean.InTsd()); in != clean.outside.files.end())
        whole_in_tsd = in->second;
    }
    total_calls += static_cast<int>(calls.size());
    for (std::size_t k = 0; k < calls.size(); ++k) {
      HostSession run;
      run.outside.fail_call = static_cast<int>(k + 1);
      session.drive(run);
      injected += run.outside.faults_injected;
      std::vector<std::string> wrong;
      bool told = run.outside.boxes != boxes || !run.rules.Object()->g_ResultDescription.empty();
      for (const auto& e : run.driver_errors) {
        told = true;
        if (!IsRussian(e)) wrong.push_back("the driver answered in another language: " + common::ToUtf8(e));
      }
      for (const auto& e : run.outside.host_errors) {
        told = true;
        if (!IsRussian(e)) wrong.push_back("the host was told in another language: " + common::ToUtf8(e));
      }
      if (run.Outcome() != reference && !told) wrong.push_back("a different outcome reported as success");
      if (const auto in = run.outside.files.find(run.InTsd()); in != run.outside.files.end() && in->second != whole_in_tsd)
        wrong.push_back("in.tsd holds part of the table");
      if (run.env.State().Table.Rows() != 0 || run.env.State().TableColumn != 0)
        wrong.push_back("the upload table kept rows");
      if (run.ConfigBesideTheJob() != admin_config) wrong.push_back("config.ini lost the administrator's settings");
      for (const auto& problem : wrong)
        ADD_FAILURE() << "call " << k + 1 << " (" << calls[k] << "): " << problem;
      if (wrong.empty() && run.outside.faults_injected == 1) ++survived;
    }
  }
  std::cout << "component: " << total_calls << " calls, " << injected << " faults injected, " << survived
            << " survived" << std::endl;
  EXPECT_EQ(injected, total_calls);
  EXPECT_EQ(injected, survived);
}

}  // namespace
}  // namespace terminals
