#pragma once
// The local file system behind the Files port.
#include <system_error>

#include "kestrel/Files.h"

namespace kestrel {

// The fault a system error stands for.
FileFault FaultOf(const std::error_code& error);

class LocalFiles final : public Files {
 public:
  FileContents ReadAll(const std::filesystem::path& file) override;
  bool Exists(const std::filesystem::path& file) override;
  std::unique_ptr<FileReader> OpenForReading(const std::filesystem::path& file) override;
  std::unique_ptr<FileWriter> Create(const std::filesystem::path& file) override;
  FileResult Replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  FileResult Copy(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::optional<bool> IsReadOnly(const std::filesystem::path& file) override;
  bool Remove(const std::filesystem::path& file) override;
};

}  // namespace kestrel
