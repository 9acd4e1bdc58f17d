#pragma once
// Local files as the operations use them: the exchange file, the terminal database, the documents
// files and the marker files. The program uses LocalFiles; tests use a double that can fail any
// call, so that every local failure can be shown to be told and to lose nothing.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrel {

// A file open for reading from its start.
class FileReader {
 public:
  virtual ~FileReader() = default;
  virtual std::optional<std::uint64_t> Size() = 0;  // nothing when it cannot be told
  // Fills `data` whole from where the last read ended; false when it cannot.
  virtual bool Read(std::span<char> data) = 0;
};

// A file being written from empty.
class FileWriter {
 public:
  virtual ~FileWriter() = default;
  virtual bool Write(std::string_view bytes) = 0;  // false unless every byte went out
  // False when what was written may not all be in the file; the file is used only after this.
  virtual bool Close() = 0;
};

enum class ReadStatus { kRead, kMissing, kUnreadable };
struct FileContents {
  ReadStatus status = ReadStatus::kMissing;
  std::string bytes;  // empty unless read
};

// Why a file operation failed, as far as the system tells: what the operator can do about it
// differs (free space, ask for rights, close the other program).
enum class FileFault {
  kNone,
  kMissing,
  kNoSpace,
  kDenied,  // a read-only file or folder, or no right to write there
  kInUse,   // held by another program
  kOther,
};

// The outcome of an operation that replaces files: true when it was done.
struct FileResult {
  FileFault fault = FileFault::kNone;
  explicit operator bool() const { return fault == FileFault::kNone; }
};

class Files {
 public:
  virtual ~Files() = default;
  // The whole file. Anything in its place that is not a readable file (a folder, a locked file)
  // is unreadable, not missing.
  virtual FileContents ReadAll(const std::filesystem::path& file) = 0;
  virtual bool Exists(const std::filesystem::path& file) = 0;  // a file; a folder is none
  // nullptr when it cannot be opened.
  virtual std::unique_ptr<FileReader> OpenForReading(const std::filesystem::path& file) = 0;
  // Empty, replacing a file of that name; nullptr when it cannot be made.
  virtual std::unique_ptr<FileWriter> Create(const std::filesystem::path& file) = 0;
  // Renames `from` to `to` in one step, over a file already there.
  virtual FileResult Replace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // A copy of `from`'s bytes as `to`, replacing a file of that name; on a failure `to` may be left
  // part-written.
  virtual FileResult Copy(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Nothing when it cannot be told (a missing file among them).
  virtual std::optional<bool> IsReadOnly(const std::filesystem::path& file) = 0;
  virtual bool Remove(const std::filesystem::path& file) = 0;  // true when no such file is left
};

// Writes beside the target and renames into place when complete, so that a failure leaves the old
// file whole and no partial one. False when the file could not be written.
bool WriteReplacing(Files& files, const std::filesystem::path& target, std::string_view bytes);

// The name written beside `target` while it is being replaced.
std::filesystem::path PartNameOf(const std::filesystem::path& target);

}  // namespace kestrel
