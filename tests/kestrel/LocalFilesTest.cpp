// The local file system behind the files port: what each call reports for a missing file, a
// folder in a file's place and a file that is there.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "TestFolder.h"
#include "kestrel/LocalFiles.h"

namespace kestrel {
namespace {

using testing::TestFolder;

TEST(LocalFiles, MissingFoldersAndFilesAreToldApart) {
  TestFolder folder;
  LocalFiles files;
  std::filesystem::create_directory(folder.path() / "folder.tsd");
  folder.Write("out.tsd", "abc");

  EXPECT_EQ(files.ReadAll(folder.path() / "none.tsd").status, ReadStatus::kMissing);
  EXPECT_EQ(files.ReadAll(folder.path() / "folder.tsd").status, ReadStatus::kUnreadable);
  const auto read = files.ReadAll(folder.path() / "out.tsd");
  EXPECT_EQ(read.status, ReadStatus::kRead);
  EXPECT_EQ(read.bytes, "abc");

  EXPECT_FALSE(files.Exists(folder.path() / "folder.tsd"));
  EXPECT_TRUE(files.Exists(folder.path() / "out.tsd"));
  EXPECT_EQ(files.OpenForReading(folder.path() / "folder.tsd"), nullptr);
  EXPECT_EQ(files.OpenForReading(folder.path() / "none.tsd"), nullptr);
  EXPECT_EQ(files.Create(folder.path() / "folder.tsd"), nullptr);
  EXPECT_EQ(files.Create(folder.path() / "no-such-folder" / "x"), nullptr);
}

TEST(LocalFiles, WrittenReadAndReplacedWhole) {
  TestFolder folder;
  LocalFiles files;
  const auto part = folder.path() / "out.tsd.part";
  const auto target = folder.path() / "out.tsd";
  folder.Write("out.tsd", "old");
  {
    const auto out = files.Create(part);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(out->Write("new "));
    EXPECT_TRUE(out->Write("bytes"));
    EXPECT_TRUE(out->Close());
  }
  EXPECT_TRUE(files.Replace(part, target));
  EXPECT_FALSE(std::filesystem::exists(part));

  const auto in = files.OpenForReading(target);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Size(), 9u);
  std::array<char, 4> block{};
  ASSERT_TRUE(in->Read(block));
  EXPECT_EQ(std::string(block.data(), block.size()), "new ");
  EXPECT_EQ(in->Size(), 9u) << "asking the size keeps the place";
  ASSERT_TRUE(in->Read(std::span(block.data(), 4)));
  EXPECT_EQ(std::string(block.data(), 4), "byte");
  EXPECT_FALSE(in->Read(std::span(block.data(), 4))) << "only one byte is left";

  EXPECT_TRUE(files.Remove(target));
  EXPECT_TRUE(files.Remove(target)) << "nothing left to remove is no failure";
  EXPECT_FALSE(files.Replace(part, target)) << "nothing to move";
}

// A copy replaces a file of its name and leaves its source; a missing source is told as missing.
TEST(LocalFiles, CopiedWholeOverAFileOfTheSameName) {
  TestFolder folder;
  LocalFiles files;
  folder.Write("db.sdf", "yesterday's database");
  folder.Write("db.new.sdf", "a copy left by a run that was cut off, longer than the database");
  EXPECT_TRUE(files.Copy(folder.path() / "db.sdf", folder.path() / "db.new.sdf"));
  EXPECT_EQ(files.ReadAll(folder.path() / "db.new.sdf").bytes, "yesterday's database");
  EXPECT_EQ(files.ReadAll(folder.path() / "db.sdf").bytes, "yesterday's database");
  EXPECT_EQ(files.Copy(folder.path() / "none.sdf", folder.path() / "x.sdf").fault, FileFault::kMissing);
  EXPECT_EQ(files.IsReadOnly(folder.path() / "db.sdf"), false);
  EXPECT_EQ(files.IsReadOnly(folder.path() / "none.sdf"), std::nullopt);
  std::filesystem::permissions(folder.path() / "db.sdf", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  EXPECT_EQ(files.IsReadOnly(folder.path() / "db.sdf"), true);
}

// What the operator is told depends on the kind of the system's error, never on its words.
TEST(LocalFiles, SystemErrorsAreSortedIntoWhatTheOperatorCanDo) {
  struct Case {
    std::errc error;
    FileFault fault;
  };
  const Case cases[] = {
      {std::errc::no_space_on_device, FileFault::kNoSpace},
      {std::errc::permission_denied, FileFault::kDenied},
      {std::errc::read_only_file_system, FileFault::kDenied},
      {std::errc::device_or_resource_busy, FileFault::kInUse},
      {std::errc::no_such_file_or_directory, FileFault::kMissing},
      {std::errc::io_error, FileFault::kOther},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FaultOf(std::make_error_code(c.error)), c.fault) << std::make_error_code(c.error).message();
  EXPECT_EQ(FaultOf(std::error_code()), FileFault::kNone);
}

}  // namespace
}  // namespace kestrel
