#pragma once
// The local file system behind the Files port.
#include "kestrel/Files.h"

namespace kestrel {

class LocalFiles final : public Files {
 public:
  FileContents ReadAll(const std::filesystem::path& file) override;
  bool Exists(const std::filesystem::path& file) override;
  std::unique_ptr<FileReader> OpenForReading(const std::filesystem::path& file) override;
  std::unique_ptr<FileWriter> Create(const std::filesystem::path& file) override;
  bool Replace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool Remove(const std::filesystem::path& file) override;
};

}  // namespace kestrel
