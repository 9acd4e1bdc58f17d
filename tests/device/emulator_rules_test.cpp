#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "common/ini.h"
#include "testbed/device-emulator/EmulatorRules.h"

namespace device_emulator {
namespace {

namespace fs = std::filesystem;

TEST(EmulatorPathTest, DevicePathsLieUnderTheServedFolder) {
  const fs::path root = "/srv/device";
  struct Case {
    std::u16string device;
    std::optional<fs::path> local;
  } cases[] = {
      {u"\\Program Files\\ZEMTA_TSD_V2.2\\out.tsd", root / "Program Files" / "ZEMTA_TSD_V2.2" / "out.tsd"},
      {u"\\Program Files\\ZEMTA_TSD_V2.2dbtsd_v2.2.sdf", root / "Program Files" / "ZEMTA_TSD_V2.2dbtsd_v2.2.sdf"},
      {u"dbtsd_v2.2.sdf", root / "dbtsd_v2.2.sdf"},  // a bare name: the device has no current folder
      {u"\\\\Temp//a.txt", root / "Temp" / "a.txt"},
      {u"\\Temp\\..\\..\\etc\\passwd", std::nullopt},
      {u"\\.\\x", std::nullopt},
      {u"C:\\Windows\\win.ini", std::nullopt},
      {u"\\", std::nullopt},
      {u"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(MapDevicePath(root, c.device), c.local) << fs::path(c.device);
}

class EmulatorConfigTest : public ::testing::Test {
 protected:
  EmulatorConfig Read(const std::string& text) {
    const fs::path file = fs::temp_directory_path() / ("rapi-emulator-" + std::to_string(::getpid()) + ".ini");
    std::ofstream(file, std::ios::binary) << text;
    auto config = ReadEmulatorConfig(common::IniFile(file));
    fs::remove(file);
    return config;
  }
};

TEST_F(EmulatorConfigTest, EmptyFileGivesAHealthyDeviceInTheDeviceFolder) {
  const auto c = Read("");
  EXPECT_EQ(c.root, u"device");
  EXPECT_FALSE(c.refuse);
  EXPECT_FALSE(c.never_connect);
  EXPECT_EQ(c.absent_attempts, 0);
  EXPECT_TRUE(c.unopenable.empty());
  EXPECT_EQ(c.read_cap, 0u);
  EXPECT_EQ(c.drop_after, -1);
  EXPECT_FALSE(c.write_fails);
  EXPECT_EQ(c.fail_call, 0);
  EXPECT_EQ(c.fail_kind, CallFault::Fail);
  EXPECT_TRUE(c.log_calls);
}

TEST_F(EmulatorConfigTest, ReadsEveryFault) {
  const auto c = Read(
      "[device]\r\nroot=term\r\nconnect_delay_ms=5\r\n"
      "[faults]\r\nrefuse=1\r\nabsent_attempts=2\r\nnever_connect=1\r\n"
      "unopenable=\\Program Files\\ZEMTA_TSD_V2.2\\out.tsd ; \\x.txt\r\n"
      "read_cap=4000\r\ndrop_after=150000\r\nreconnect_after_drop=1\r\nwrite_fails=1\r\nfail_call=7\r\nfail_kind=Short\r\n"
      "[log]\r\ncalls=0\r\n");
  EXPECT_EQ(c.root, u"term");
  EXPECT_EQ(c.connect_delay_ms, 5u);
  EXPECT_TRUE(c.refuse);
  EXPECT_EQ(c.absent_attempts, 2);
  EXPECT_TRUE(c.never_connect);
  EXPECT_EQ(c.unopenable, (std::vector<std::u16string>{u"\\Program Files\\ZEMTA_TSD_V2.2\\out.tsd", u"\\x.txt"}));
  EXPECT_EQ(c.read_cap, 4000u);
  EXPECT_EQ(c.drop_after, 150000);
  EXPECT_TRUE(c.reconnect_after_drop);
  EXPECT_TRUE(c.write_fails);
  EXPECT_EQ(c.fail_call, 7);
  EXPECT_EQ(c.fail_kind, CallFault::Short);
  EXPECT_FALSE(c.log_calls);
  EXPECT_TRUE(IsUnopenable(c, u"\\PROGRAM FILES\\zemta_tsd_v2.2\\OUT.TSD"));
  EXPECT_FALSE(IsUnopenable(c, u"\\y.txt"));
}

TEST(EmulatorFaultsTest, NoDeviceForTheFirstStartsThenConnected) {
  EmulatorConfig c;
  c.absent_attempts = 2;
  LinkFaults f(c);
  EXPECT_EQ(f.Start(), StartOutcome::NoDevice);
  EXPECT_EQ(f.Start(), StartOutcome::NoDevice);
  EXPECT_EQ(f.Start(), StartOutcome::Connected);
  EXPECT_EQ(f.Start(), StartOutcome::Connected);
}

TEST(EmulatorFaultsTest, RefusalAndNeverConnected) {
  EmulatorConfig c;
  c.refuse = true;
  EXPECT_EQ(LinkFaults(c).Start(), StartOutcome::Refused);
  c.refuse = false;
  c.never_connect = true;
  LinkFaults f(c);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(f.Start(), StartOutcome::NoDevice);
}

TEST(EmulatorFaultsTest, LinkDropsAfterTheGivenBytesAndStaysDown) {
  EmulatorConfig c;
  c.drop_after = 150000;
  LinkFaults f(c);
  EXPECT_EQ(f.Allow(100000), 100000u);
  EXPECT_FALSE(f.Dropped());
  EXPECT_EQ(f.Allow(100000), 50000u);
  EXPECT_TRUE(f.Dropped());
  EXPECT_EQ(f.Allow(10), 0u);
}

TEST(EmulatorFaultsTest, ABrokenLinkComesBackWithANewStartOnlyWhenAskedTo) {
  for (const bool reconnects : {false, true}) {
    SCOPED_TRACE(reconnects);
    EmulatorConfig c;
    c.drop_after = 1000;
    c.reconnect_after_drop = reconnects;
    LinkFaults f(c);
    ASSERT_EQ(f.Start(), StartOutcome::Connected);
    EXPECT_EQ(f.Allow(5000), 1000u);
    ASSERT_TRUE(f.Dropped());
    f.Start();
    EXPECT_EQ(f.Dropped(), !reconnects);
    EXPECT_EQ(f.Allow(5000), reconnects ? 5000u : 0u) << "a link that came back holds";
  }
}

TEST(EmulatorFaultsTest, OnlyTheChosenCallMeetsTheFault) {
  EmulatorConfig c;
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(LinkFaults(c).NextCall()) << "no call is chosen by default";
  c.fail_call = 3;
  c.fail_kind = CallFault::Nothing;
  LinkFaults f(c);
  EXPECT_FALSE(f.NextCall());
  EXPECT_FALSE(f.NextCall());
  EXPECT_EQ(f.NextCall(), CallFault::Nothing);
  EXPECT_FALSE(f.NextCall());
}

TEST(EmulatorFaultsTest, ReadCapLimitsEachRead) {
  EmulatorConfig c;
  EXPECT_EQ(LinkFaults(c).ReadSize(10000), 10000u);
  c.read_cap = 4000;
  EXPECT_EQ(LinkFaults(c).ReadSize(10000), 4000u);
  EXPECT_EQ(LinkFaults(c).ReadSize(300), 300u);
}

}  // namespace
}  // namespace device_emulator
