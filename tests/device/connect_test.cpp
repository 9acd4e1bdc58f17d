#include "tests/device/DeviceTestFixture.h"

namespace kestrel::testing {
namespace {

using ConnectDeviceTest = DeviceTest;

const std::u16string kRetryQuestion = u"Не удалось подключиться к ТСД. Повторить попытку?";

TEST_F(ConnectDeviceTest, DeviceAnsweringAtOnceOpensTheLinkAfterOneWait) {
  EXPECT_TRUE(ConnectDevice(env));
  EXPECT_EQ(terminal.start_sizes, (std::vector<std::uint32_t>{12}));
  EXPECT_EQ(terminal.waits_ms, (std::vector<std::uint32_t>{5000}));
  EXPECT_TRUE(terminal.LinkOpen()) << "the caller ends the link";
  EXPECT_TRUE(Dialogs().empty());
  EXPECT_EQ(LogMessages(), (std::vector<std::u16string>{u"ТСД подключен"}));
}

TEST_F(ConnectDeviceTest, RefusedRemoteApiShowsItsErrorAndNeverRetries) {
  terminal.refuse = true;
  env.fake_ui.answers = {true, true};
  EXPECT_FALSE(ConnectDevice(env));
  ASSERT_EQ(Dialogs().size(), 1u);
  EXPECT_EQ(Dialogs()[0].kind, Dialog::Error);
  EXPECT_EQ(Dialogs()[0].text, u"Не установлен ActiveSync или Windows Mobile Device Center!");
  EXPECT_EQ(LogMessages(), (std::vector<std::u16string>{u"Не установлен ActiveSync или Windows Mobile Device Center"}));
  EXPECT_EQ(terminal.start_sizes.size(), 1u);
  EXPECT_TRUE(terminal.waits_ms.empty());
  EXPECT_EQ(env.end_requests, 0);
  EXPECT_EQ(env.TakeFailureNote(), u"Не установлен ActiveSync или Windows Mobile Device Center");
}

TEST_F(ConnectDeviceTest, EveryYesStartsAFreshAttemptWithANewEvent) {
  terminal.absent_attempts = 3;
  env.fake_ui.answers = {true, true, true};
  EXPECT_TRUE(ConnectDevice(env));
  EXPECT_EQ(terminal.starts, 4);
  EXPECT_EQ(terminal.uninits, 3) << "each declined attempt is ended before the next";
  EXPECT_EQ(terminal.waits_ms, (std::vector<std::uint32_t>(4, 5000)));
  // A new event for each attempt: no handle is handed out twice while the attempts run.
  auto handles = terminal.start_events;
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end()) << "events must be fresh";
  ASSERT_EQ(Dialogs().size(), 3u);
  for (const auto& d : Dialogs()) {
    EXPECT_EQ(d.kind, Dialog::Question);
    EXPECT_EQ(d.text, kRetryQuestion);
  }
  EXPECT_EQ(LogMessages(), (std::vector<std::u16string>{u"ТСД не подключен", u"ТСД не подключен",
                                                         u"ТСД не подключен", u"ТСД подключен"}));
  EXPECT_EQ(env.end_requests, 0);
  EXPECT_EQ(env.TakeFailureNote(), u"") << "attempts that were retried are no failure";
}

TEST_F(ConnectDeviceTest, SignalledStartWithAFailedResultIsNoConnection) {
  terminal.init_result = static_cast<RemoteResult>(0x80070015u);  // the device is not ready
  env.fake_ui.answers = {true, false};
  EXPECT_FALSE(ConnectDevice(env));
  EXPECT_EQ(terminal.starts, 2);
  EXPECT_FALSE(terminal.LinkOpen());
  EXPECT_EQ(env.end_requests, 1);
  ASSERT_EQ(Dialogs().size(), 2u);
  EXPECT_EQ(Dialogs()[0].text, kRetryQuestion);
  EXPECT_EQ(LogMessages(), (std::vector<std::u16string>{u"ТСД не подключен", u"ТСД не подключен"}));
}

TEST_F(ConnectDeviceTest, NoEndsTheLinkAndRequestsTheEndOfTheProgram) {
  terminal.never_connects = true;
  env.fake_ui.answers = {true, false};
  EXPECT_FALSE(ConnectDevice(env));
  EXPECT_EQ(terminal.starts, 2);
  EXPECT_EQ(terminal.uninits, 2);
  EXPECT_FALSE(terminal.LinkOpen());
  EXPECT_EQ(env.end_requests, 1);
  EXPECT_EQ(Dialogs().size(), 2u);
  EXPECT_EQ(env.TakeFailureNote(), u"ТСД не подключен") << "the reason the job failed";
}

}  // namespace
}  // namespace kestrel::testing
