#pragma once
// A fresh folder per test, with a log writing into it, and readers for what lands there.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/text.h"
#include "kestrel/Log.h"

namespace kestrel::testing {

class TestFolder {
 public:
  TestFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("kestrel-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
    log_file_ = std::make_unique<FileLogSink>(path_);
    log_ = std::make_unique<Log>(*log_file_, clock_);
  }
  ~TestFolder() {
    log_.reset();
    log_file_.reset();
    std::error_code ec;
    std::filesystem::permissions(path_ / "exelog.txt", std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // exelog.txt in this folder.
  Log& log() { return *log_; }
  // The folder as the program holds ProgramFolder: text with a trailing separator.
  std::u16string ProgramFolder() const { return path_.u16string() + u"/"; }

  void Write(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(common::WriteFileReplacing(path_ / name, bytes));
  }

  // The messages of exelog.txt without their time stamps.
  std::vector<std::u16string> LogMessages() const {
    std::vector<std::u16string> messages;
    const auto bytes = common::ReadFileBytes(path_ / "exelog.txt");
    if (!bytes) return messages;
    for (const auto& line : common::SplitLines(common::DecodeAnsi(*bytes)))
      messages.push_back(line.size() >= kStampLength ? line.substr(kStampLength) : line);
    return messages;
  }

  static constexpr std::size_t kStampLength = 16;  // "MM.DD HH:mm:ss: "

 private:
  std::filesystem::path path_;
  SystemClock clock_;
  std::unique_ptr<FileLogSink> log_file_;
  std::unique_ptr<Log> log_;
};

}  // namespace kestrel::testing
