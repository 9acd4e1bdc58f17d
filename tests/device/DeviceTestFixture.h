#pragma once
// A program folder in a fresh temporary directory, the exchange server's surroundings as a double,
// an in-memory terminal, and the log lines written meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/text.h"
#include "kestrel/DeviceLink.h"
#include "tests/device/InMemoryTerminal.h"
#include "tests/support/FakeEnvironment.h"

namespace kestrel::testing {

inline constexpr char16_t kDeviceFolder[] = u"\\Program Files\\ZEMTA_TSD_V2.2\\";

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = "kestrel-device-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                       std::to_string(std::random_device{}());
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir_);
    env.LogInto(dir_);
    env.UseLink(terminal, terminal);
    env.params.program_folder = common::FromPath(dir_) + u"/";
    env.params.device_folder = kDeviceFolder;
    env.edit2 = kDeviceFolder;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  std::filesystem::path Local(const std::u16string& name) const { return dir_ / common::ToPath(name); }
  void WriteLocal(const std::u16string& name, const std::string& bytes) const {
    ASSERT_TRUE(common::WriteFileReplacing(Local(name), bytes));
  }
  std::optional<std::string> ReadLocal(const std::u16string& name) const { return common::ReadFileBytes(Local(name)); }

  // The messages of exelog.txt without their time stamps.
  std::vector<std::u16string> LogMessages() const {
    std::vector<std::u16string> out;
    const auto bytes = common::ReadFileBytes(dir_ / "exelog.txt");
    if (!bytes) return out;
    for (const auto& line : common::SplitLines(common::DecodeAnsi(*bytes))) out.push_back(line.substr(16));
    return out;
  }
  std::vector<Dialog> Dialogs() const { return env.fake_ui.dialogs; }

  FakeEnvironment env;
  InMemoryTerminal terminal;
  std::filesystem::path dir_;
};

// Bytes that differ from block to block, so a lost or repeated block shows.
inline std::string Pattern(std::size_t size) {
  std::string s(size, '\0');
  std::uint32_t x = 2463534242u;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

}  // namespace kestrel::testing
