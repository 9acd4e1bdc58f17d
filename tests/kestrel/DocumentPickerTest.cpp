#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "common/files.h"
#include "common/text.h"
#include "kestrel/DocumentPicker.h"
#include "kestrel/Failure.h"
#include "kestrel/LocalFiles.h"
#include "tests/support/FaultyFiles.h"

namespace kestrel {
namespace {

using testing::FaultyFiles;
using testing::TestFolder;

// The window as a record: what the rules put in it, and an operator scripted for the modal showing.
class FakePickerWindow : public DocumentPickerWindow {
 public:
  std::vector<std::u16string> entries;
  std::optional<std::size_t> selected;
  bool visible = false;
  int modal_showings = 0;
  bool closed_ok = false;
  std::vector<std::u16string> messages, errors;
  std::function<void(FakePickerWindow&)> operator_actions;  // run while shown modally
  DocumentPickerEvents* events = nullptr;

  void SetEvents(DocumentPickerEvents* e) override { events = e; }
  void SetEntries(const std::vector<std::u16string>& names) override {
    entries = names;
    selected.reset();
  }
  void Select(std::size_t index) override { selected = index; }
  std::optional<std::size_t> Selected() const override { return selected; }
  bool Visible() const override { return visible; }
  void ShowModal() override {
    ++modal_showings;
    visible = true;
    closed_ok = false;
    if (operator_actions) operator_actions(*this);
    visible = false;
  }
  void CloseOk() override { closed_ok = true; }
  void Message(const std::u16string& text) override { messages.push_back(text); }
  void Error(const std::u16string& text) override { errors.push_back(text); }

  void Choose(std::size_t index) {
    selected = index;
    events->Button2Click();
  }
};

// Runs each test in a fresh folder, handed to the picker as ProgramFolder; the current directory
// stays where it is and holds none of the picker's files.
class PickerTest : public ::testing::Test {
 protected:
  PickerTest() {
    ports_.log = &folder_.log();
    ports_.files = &files_;
  }

  void WriteOut(const std::string& utf8) const {
    folder_.Write("out.tsd", common::EncodeAnsi(common::FromUtf8(utf8)));
  }
  std::optional<std::string> Out2() const { return common::ReadFileBytes(folder_.path() / "out2.tsd"); }
  std::string Out2Text() const { return common::ToUtf8(common::DecodeAnsi(Out2().value_or("<none>"))); }

  TestFolder folder_;
  FakePickerWindow window_;
  FaultyFiles files_;
  DocumentPickerPorts ports_;
};

constexpr char kThree[] =
    "|1;20261203;Приход 12;Склад 1;\r\n"
    "?1;1;0;0;2;4600001;\r\n"
    "?1;2;0;0;3;4600002;\r\n"
    "|2;20261203;Приход 1;Склад 1;\r\n"
    "?2;1;0;0;7;4600007;\r\n"
    "|3;20261203;Возврат;\r\n";

TEST_F(PickerTest, ConvertsTheChosenDocument) {
  struct Case {
    const char* what;
    std::string out_tsd;
    std::size_t choose;  // the entry the operator chooses when the window is shown
    std::vector<std::u16string> entries;
    std::string out2;
  } cases[] = {
      {"one document, converted at once",
       "|1;d;Приход;\r\n?1;1;0;0;10.5;4600001;\r\n?1;2;0;0;1;4600002;\r\n", 0, {u"Приход"},
       "1;4600001;10.5;\r\n2;4600002;1;\r\n"},
      {"three documents, the first chosen", kThree, 0, {u"Приход 12", u"Приход 1", u"Возврат"},
       "1;4600001;2;\r\n2;4600002;3;\r\n"},
      {"a name contained in an earlier one", kThree, 1, {u"Приход 12", u"Приход 1", u"Возврат"},
       "1;4600007;7;\r\n"},
      {"the last header, without lines", kThree, 2, {u"Приход 12", u"Приход 1", u"Возврат"}, ""},
      {"two documents of one name stay two", "|1;d;Один;\r\n?1;1;0;0;1;111;\r\n|2;d;Один;\r\n?2;1;0;0;2;222;\r\n",
       1, {u"Один", u"Один"}, "1;222;2;\r\n"},
      {"a header without a name", "|1;d;Без имени\r\n?1;1;0;0;4;444;\r\n|2;d;Второй;\r\n", 0,
       {u"", u"Второй"}, "1;444;4;\r\n"},
      {"lines of fewer than six fields", "|1;d;Мало;\r\n?1;1;0;0;5;\r\n?1;1;0;0;6\r\n?1\r\n", 0, {u"Мало"},
       "1;;5;\r\n2;;;\r\n3;;;\r\n"},
      {"other lines end a document and are passed over",
       "#start\r\n|1;d;A;\r\n?1;1;0;0;1;1;\r\n\r\n?1;1;0;0;9;9;\r\n|2;d;B;\r\n", 0, {u"A", u"B"}, "1;1;1;\r\n"},
      {"no final line end", "|1;d;A;\r\n?1;1;0;0;1;1;", 0, {u"A"}, "1;1;1;\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(folder_.path() / "out2.tsd");
    WriteOut(c.out_tsd);
    FakePickerWindow window;
    window.operator_actions = [&](FakePickerWindow& w) {
      EXPECT_EQ(w.selected, std::optional<std::size_t>(0));  // the first entry is selected
      w.Choose(c.choose);
      EXPECT_TRUE(w.closed_ok);
    };
    DocumentPicker picker(window, ports_, folder_.ProgramFolder());
    picker.LoadDocumentList();
    EXPECT_EQ(window.entries, c.entries);
    EXPECT_EQ(window.modal_showings, c.entries.size() > 1 ? 1 : 0);
    EXPECT_EQ(Out2Text(), c.out2);
    EXPECT_EQ(window.messages, std::vector<std::u16string>{u"Преобразование файла выполнено."});
    EXPECT_TRUE(window.errors.empty());
  }
}

TEST_F(PickerTest, MessageOnlyWhileShowResultMessageIsOn) {
  WriteOut("|1;d;A;\r\n?1;1;0;0;1;1;\r\n");
  DocumentPicker picker(window_, ports_, folder_.ProgramFolder());
  picker.ShowResultMessage = false;
  picker.LoadDocumentList();
  EXPECT_EQ(Out2Text(), "1;1;1;\r\n");
  EXPECT_TRUE(window_.messages.empty());
}

TEST_F(PickerTest, ConvertingAgainReplacesTheFileWhole) {
  WriteOut(kThree);
  DocumentPicker picker(window_, ports_, folder_.ProgramFolder());
  window_.visible = true;  // opened by the operator: "Получить документы" only fills the list
  window_.events->Button1Click();
  EXPECT_EQ(window_.modal_showings, 0);
  window_.Choose(0);
  EXPECT_EQ(Out2Text(), "1;4600001;2;\r\n2;4600002;3;\r\n");
  window_.Choose(1);
  EXPECT_EQ(Out2Text(), "1;4600007;7;\r\n");
  window_.Choose(2);
  EXPECT_EQ(Out2(), std::optional<std::string>(""));
  EXPECT_FALSE(std::filesystem::exists(folder_.path() / "out2.tsd.part"));
}

TEST_F(PickerTest, WithoutDocumentsNothingHappens) {
  DocumentPicker picker(window_, ports_, folder_.ProgramFolder());
  window_.events->Button2Click();  // an empty list
  EXPECT_FALSE(window_.closed_ok);

  window_.SetEntries({u"earlier"});
  window_.events->Button1Click();  // no out.tsd: silent, the list keeps its entries
  EXPECT_EQ(window_.entries, std::vector<std::u16string>{u"earlier"});

  WriteOut("?1;1;0;0;1;1;\r\n#x\r\n");  // no headers: an empty list, nothing converted
  window_.events->Button1Click();
  EXPECT_TRUE(window_.entries.empty());
  window_.events->Button2Click();
  EXPECT_FALSE(window_.closed_ok);
  EXPECT_FALSE(Out2());
  EXPECT_TRUE(window_.messages.empty());
  EXPECT_TRUE(window_.errors.empty());
}

TEST_F(PickerTest, UnreadableOutTsdIsReportedWithItsName) {
  std::filesystem::create_directory(folder_.path() / "out.tsd");
  DocumentPicker picker(window_, ports_, folder_.ProgramFolder());
  window_.events->Button1Click();
  ASSERT_EQ(window_.errors.size(), 1u);
  const std::u16string expected = (folder_.path() / "out.tsd").u16string();
  EXPECT_NE(window_.errors[0].find(expected), std::u16string::npos) << common::ToUtf8(window_.errors[0]);
  EXPECT_NE(window_.errors[0].find(u"Не удается прочитать"), std::u16string::npos);
  EXPECT_THROW(picker.LoadDocumentList(), Failure);  // the automated fetch learns of it
}

TEST_F(PickerTest, FailedWriteKeepsThePreviousOut2) {
  WriteOut(kThree);
  folder_.Write("out2.tsd", "previous\r\n");
  std::filesystem::create_directory(folder_.path() / "out2.tsd.part");  // nothing can be written beside it
  DocumentPicker picker(window_, ports_, folder_.ProgramFolder());
  window_.visible = true;
  window_.events->Button1Click();
  window_.Choose(1);
  EXPECT_EQ(Out2(), std::optional<std::string>("previous\r\n"));
  ASSERT_EQ(window_.errors.size(), 1u);
  EXPECT_NE(window_.errors[0].find(u"out2.tsd"), std::u16string::npos);
  EXPECT_FALSE(window_.closed_ok);  // the window stays for another try
  EXPECT_TRUE(window_.messages.empty());
  const auto log = folder_.LogMessages();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find(u"прежний файл оставлен без изменений"), std::u16string::npos);
}

// Each local file call of a conversion failed in turn: out2.tsd stays as it was, nothing is left
// beside it, and the operator is told.
TEST_F(PickerTest, EveryFailedFileCallKeepsThePreviousOut2) {
  WriteOut(kThree);
  const auto list_and_convert = [&](int fail_call) {
    folder_.Write("out2.tsd", "previous\r\n");
    files_ = FaultyFiles();
    window_ = FakePickerWindow();
    DocumentPicker picker(window_, ports_, folder_.ProgramFolder());
    window_.visible = true;
    window_.events->Button1Click();
    files_.fail_call = fail_call;
    window_.Choose(1);
  };
  list_and_convert(0);
  ASSERT_EQ(Out2Text(), "1;4600007;7;\r\n");
  const std::vector<std::string> calls = files_.calls;
  ASSERT_EQ(calls.front(), "ReadAll out.tsd") << "listing";
  ASSERT_GT(calls.size(), 2u);
  for (std::size_t k = 1; k < calls.size(); ++k) {
    SCOPED_TRACE(calls[k]);
    list_and_convert(static_cast<int>(k + 1));
    EXPECT_EQ(files_.faults_injected, 1);
    EXPECT_EQ(Out2(), std::optional<std::string>("previous\r\n"));
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "out2.tsd.part"));
    ASSERT_EQ(window_.errors.size(), 1u);
    EXPECT_NE(window_.errors[0].find(u"Не удается"), std::u16string::npos);
    EXPECT_FALSE(window_.closed_ok);
    EXPECT_TRUE(window_.messages.empty());
  }
}

TEST_F(PickerTest, ChangedFileIsNotConvertedBlindly) {
  WriteOut(kThree);
  DocumentPicker picker(window_, ports_, folder_.ProgramFolder());
  window_.visible = true;
  window_.events->Button1Click();
  WriteOut("|0;d;Новый;\r\n?0;1;0;0;1;1;\r\n|1;20261203;Приход 12;Склад 1;\r\n");
  window_.Choose(0);
  EXPECT_FALSE(Out2());
  ASSERT_EQ(window_.errors.size(), 1u);
  EXPECT_NE(window_.errors[0].find(u"Получить документы"), std::u16string::npos);
}

TEST_F(PickerTest, AnyContentNeverBreaksIt) {
  const std::string big(5 * 1024 * 1024, '7');
  std::string noise;
  for (int i = 0; i < 256; ++i) noise.push_back(static_cast<char>(i));
  folder_.Write("out.tsd", "|1;d;" + big + ";\r\n?1;1;0;0;" + big + ";" + big + ";\r\n" + noise + "\r\n|" + noise);
  DocumentPicker picker(window_, ports_, folder_.ProgramFolder());
  window_.operator_actions = [](FakePickerWindow& w) { w.Choose(0); };
  picker.LoadDocumentList();
  ASSERT_EQ(window_.entries.size(), 2u);
  EXPECT_EQ(window_.entries[0].size(), kMaxShownNameLength);  // cut for the list only
  EXPECT_EQ(Out2(), std::optional<std::string>("1;" + big + ";" + big + ";\r\n"));
}

TEST(ConvertedLines, NumberBarcodeQuantity) {
  const std::vector<std::u16string> lines = {u"?12;7;10.5;4;3;111;", u"?12;8;2;1;5;222;"};
  EXPECT_EQ(ConvertedLines(lines), (std::vector<std::u16string>{u"1;111;3;", u"2;222;5;"}));
}

TEST(DocumentPickerRuns, HiddenPickerIsFreedAlsoWhenItFails) {
  TestFolder folder;
  std::filesystem::create_directory(folder.path() / "out.tsd");
  int created = 0, freed = 0;
  struct Counted : FakePickerWindow {
    int& freed;
    explicit Counted(int& f) : freed(f) {}
    ~Counted() override { ++freed; }
  };
  LocalFiles files;
  DocumentPickerPorts ports;
  ports.files = &files;
  ports.create_window = [&] {
    ++created;
    return std::make_unique<Counted>(freed);
  };
  EXPECT_THROW(LoadDocumentList(ports, folder.ProgramFolder(), false), Failure);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(freed, 1);
}

TEST(DocumentPickerRuns, Button7ShowsAnEmptyPickerWhoseButtonsWork) {
  TestFolder folder;
  folder.Write("out.tsd", kThree);
  std::vector<std::u16string> seen_at_start;
  LocalFiles files;
  DocumentPickerPorts ports;
  ports.files = &files;
  ports.create_window = [&] {
    auto window = std::make_unique<FakePickerWindow>();
    window->operator_actions = [&](FakePickerWindow& w) {
      seen_at_start = w.entries;
      w.events->Button1Click();
      w.Choose(1);
    };
    return window;
  };
  ShowDocumentPicker(ports, folder.ProgramFolder());
  EXPECT_TRUE(seen_at_start.empty());
  EXPECT_EQ(common::ReadFileBytes(folder.path() / "out2.tsd"), std::optional<std::string>("1;4600007;7;\r\n"));
}

}  // namespace
}  // namespace kestrel
