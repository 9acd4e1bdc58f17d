#include "tests/device/DeviceTestFixture.h"

namespace kestrel::testing {
namespace {

const std::u16string kDeviceOut = std::u16string(kDeviceFolder) + u"out.tsd";

class PullTest : public DeviceTest {
 protected:
  bool Pull() { return ReceiveDocuments(env, env.Inputs()); }

  // A failed pull keeps the documents of the last good one, whole, and nothing partial beside them.
  void ExpectFailedPullKeepingTheOldDocuments() {
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].kind, Dialog::Error);
    EXPECT_TRUE(Dialogs()[0].text.starts_with(u"Ошибка получения файла из ТСД!\r\n")) << common::ToUtf8(Dialogs()[0].text);
    EXPECT_GT(Dialogs()[0].text.size(), std::u16string(u"Ошибка получения файла из ТСД!\r\n").size())
        << "the error's own text follows the line break";
    EXPECT_EQ(LogMessages().back(), u"Ошибка при получении данных");
    EXPECT_EQ(env.TakeFailureNote(), Dialogs()[0].text) << "the reason the job failed is what the box said";
    EXPECT_EQ(ReadLocal(u"out.tsd"), "old");
    EXPECT_FALSE(ReadLocal(u"out.tsd.part").has_value());
    EXPECT_FALSE(terminal.LinkOpen());
    EXPECT_EQ(terminal.OpenHandles(), 0);
  }
};

TEST_F(PullTest, CopiesInBlocksOfTenThousandTheLastHoldingWhatIsLeft) {
  const std::string docs = Pattern(25000);
  terminal.files[kDeviceOut] = docs;
  WriteLocal(u"out.tsd", "documents of an earlier run, longer than nothing");

  ASSERT_TRUE(Pull());
  EXPECT_EQ(ReadLocal(u"out.tsd"), docs);
  EXPECT_EQ(terminal.read_asks, (std::vector<std::uint32_t>{10000, 10000, 10000}));
  EXPECT_EQ(terminal.read_gives, (std::vector<std::uint32_t>{10000, 10000, 5000}));
  const auto& progress = env.fake_ui.progress.at(0);
  EXPECT_EQ(progress.bar2_max, 25000);
  EXPECT_EQ(progress.bar2, (std::vector<std::int64_t>{0, 0, 10000, 20000}));
  EXPECT_TRUE(progress.shown);
  EXPECT_TRUE(progress.destroyed);
  EXPECT_EQ(LogMessages(), (std::vector<std::u16string>{u"ТСД подключен",
                                                         u"Начало получения данных из ТСД: " + kDeviceOut,
                                                         u"Размер out.tsd - 25000", u"Данные получены"}));
  EXPECT_TRUE(Dialogs().empty());
  EXPECT_FALSE(terminal.LinkOpen());
  EXPECT_EQ(terminal.OpenHandles(), 0);
  ASSERT_EQ(terminal.opened.size(), 1u);
  EXPECT_EQ(terminal.opened[0].access, kGenericRead);
  EXPECT_EQ(terminal.opened[0].share, kNoSharing);
  EXPECT_EQ(terminal.opened[0].disposition, kOpenExisting);
}

TEST_F(PullTest, EmptyDeviceFileGivesAnEmptyLocalFile) {
  terminal.files[kDeviceOut] = "";
  WriteLocal(u"out.tsd", "old");
  ASSERT_TRUE(Pull());
  EXPECT_EQ(ReadLocal(u"out.tsd"), "");
  EXPECT_TRUE(terminal.read_asks.empty());
  EXPECT_EQ(LogMessages().at(2), u"Размер out.tsd - 0");
}

// A terminal without documents (or one that will not open them) is told plainly: nothing is
// created on the device and the documents of the last pull stay.
TEST_F(PullTest, MissingOrUnopenableDeviceFileIsToldAndChangesNothing) {
  for (const bool unopenable : {false, true}) {
    terminal.files.clear();
    if (unopenable) {
      terminal.files[kDeviceOut] = "docs";
      terminal.unopenable.push_back(kDeviceOut);
    }
    env.fake_ui.dialogs.clear();
    WriteLocal(u"out.tsd", "old");
    EXPECT_FALSE(Pull());
    EXPECT_EQ(ReadLocal(u"out.tsd"), "old");
    EXPECT_EQ(terminal.files.contains(kDeviceOut), unopenable) << "nothing is created on the device";
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].kind, Dialog::Error);
    EXPECT_EQ(Dialogs()[0].text, u"Ошибка получения файла из ТСД!\r\nна ТСД нет файла out.tsd");
    EXPECT_EQ(LogMessages().back(), u"Не найден файл out.tsd на ТСД");
    EXPECT_EQ(env.TakeFailureNote(), Dialogs()[0].text);
    EXPECT_FALSE(terminal.LinkOpen());
    EXPECT_EQ(terminal.OpenHandles(), 0);
  }
}

TEST_F(PullTest, DeviceFolderFromEdit2AtTheMomentOfThePull) {
  env.edit2 = u"\\Temp";  // no trailing backslash: joined as typed
  terminal.files[u"\\Tempout.tsd"] = "abc";
  ASSERT_TRUE(Pull());
  EXPECT_EQ(terminal.opened.at(0).path, u"\\Tempout.tsd");
  EXPECT_EQ(ReadLocal(u"out.tsd"), "abc");
}

// Faults in the middle of a pull: it must end, fail with the pull's box and keep the old documents.
struct PullFault {
  const char* name;
  void (*arrange)(InMemoryTerminal&);
  friend void PrintTo(const PullFault& f, std::ostream* os) { *os << f.name; }
};

class PullFaultTest : public PullTest, public ::testing::WithParamInterface<PullFault> {};

TEST_P(PullFaultTest, FailsWithoutStoringUndeliveredBytes) {
  terminal.files[kDeviceOut] = Pattern(25000);
  WriteLocal(u"out.tsd", "old");
  GetParam().arrange(terminal);
  EXPECT_FALSE(Pull());
  ExpectFailedPullKeepingTheOldDocuments();
  EXPECT_LE(terminal.read_asks.size(), 3u) << "the pull must not keep asking";
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PullFaultTest,
    ::testing::Values(PullFault{"ShortReads", [](InMemoryTerminal& t) { t.read_cap = 4000; }},
                      PullFault{"LinkDropsInTheSecondBlock", [](InMemoryTerminal& t) { t.drop_after = 15000; }},
                      PullFault{"SizeLargerThanWhatArrives", [](InMemoryTerminal& t) { t.size_override = 26000; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PullTest, UnknownDeviceFileSizeFailsBeforeTheOldDocumentsAreTouched) {
  terminal.files[kDeviceOut] = "abc";
  terminal.size_override = kInvalidFileSize;
  WriteLocal(u"out.tsd", "old");
  EXPECT_FALSE(Pull());
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].kind, Dialog::Error);
  EXPECT_EQ(ReadLocal(u"out.tsd"), "old");
  EXPECT_TRUE(terminal.read_asks.empty());
  EXPECT_FALSE(terminal.LinkOpen());
}

TEST_F(PullTest, LocalFileThatCannotBeCreatedFailsWithTheErrorText) {
  terminal.files[kDeviceOut] = "abc";
  env.params.program_folder = common::FromPath(dir_ / "no such folder") + u"/";
  EXPECT_FALSE(Pull());
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_TRUE(Dialogs()[0].text.starts_with(u"Ошибка получения файла из ТСД!\r\n"));
  EXPECT_EQ(LogMessages().back(), u"Ошибка при получении данных");
  EXPECT_FALSE(terminal.LinkOpen());
  EXPECT_EQ(terminal.OpenHandles(), 0);
}

TEST_F(PullTest, NoDeviceAndNoRetryKeepsTheOldDocuments) {
  WriteLocal(u"out.tsd", "old");
  terminal.never_connects = true;
  EXPECT_FALSE(Pull());
  EXPECT_EQ(env.end_requests, 1);
  EXPECT_EQ(ReadLocal(u"out.tsd"), "old");
  EXPECT_TRUE(env.fake_ui.progress.empty());
}

// The handshake with an outside party when the remote API is switched off.
TEST_F(PullTest, WithNordpTheHandshakeIsSkippedAndOldDocumentsStay) {
  env.params.norapi = env.params.nordp = true;
  WriteLocal(u"out.tsd", "old");
  EXPECT_TRUE(Pull());
  EXPECT_EQ(ReadLocal(u"out.tsd"), "old");
  EXPECT_FALSE(ReadLocal(u"startOUT.txt").has_value());
  EXPECT_EQ(terminal.start_sizes.size(), 0u);
  EXPECT_TRUE(env.fake_ui.progress.empty());
}

TEST_F(PullTest, MarkerIsEmptiedAndWaitedForWithPausesUntilTheOutsidePartyRemovesIt) {
  env.params.norapi = true;
  WriteLocal(u"startOUT.txt", "left over from an earlier run");
  std::vector<std::optional<std::string>> seen;
  terminal.on_sleep = [&] {
    seen.push_back(ReadLocal(u"startOUT.txt"));
    if (terminal.sleeps == 3) {
      WriteLocal(u"out.tsd", "brought by the outside party");
      std::filesystem::remove(Local(u"startOUT.txt"));
    }
  };
  EXPECT_TRUE(Pull());
  EXPECT_EQ(terminal.sleeps, 3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "") << "the marker is created empty";
  EXPECT_FALSE(ReadLocal(u"startOUT.txt").has_value()) << "the marker is not made again";
  EXPECT_EQ(ReadLocal(u"out.tsd"), "brought by the outside party");
  EXPECT_EQ(terminal.start_sizes.size(), 0u);
  EXPECT_TRUE(Dialogs().empty());
  EXPECT_TRUE(env.fake_ui.progress.empty());
}

TEST_F(PullTest, MarkerThatCannotBeCreatedIsAnErrorForTheCaller) {
  env.params.norapi = true;
  env.params.program_folder = common::FromPath(dir_ / "no such folder") + u"/";
  EXPECT_THROW(Pull(), std::exception);
  EXPECT_EQ(terminal.sleeps, 0);
}

}  // namespace
}  // namespace kestrel::testing
