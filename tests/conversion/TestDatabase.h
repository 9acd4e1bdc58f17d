#pragma once
// A scratch folder with a terminal database made from testbed/schema.sql, and plain reads of it.
#include <filesystem>
#include <string>
#include <vector>

namespace kestrel::testing {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::u16string WithSlash() const;  // as ProgramFolder holds it
  void Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

// Makes the file from the schema; the schema's own journal mode (rollback) is kept.
void CreateTestDatabase(const std::filesystem::path& file);

void ExecSql(const std::filesystem::path& file, const std::string& sql);

// Each row as its columns joined by "|", NULL as "<null>", in the statement's order (UTF-8).
std::vector<std::string> QueryRows(const std::filesystem::path& file, const std::string& sql);

}  // namespace kestrel::testing
