// The system's log files on Windows. Appending through a handle with append access alone puts
// every write at the file's end as one piece, whoever else appends. The handle shares reading,
// writing and deleting, so readers, other writers and the rename of a rotation pass by it; it
// holds no delete access itself, so a reader that does not share deleting may still open the log.
// A rotation opens the name with delete access, checks that it names the file measured, and
// renames that very file.
#include <windows.h>

#include <cstring>
#include <vector>

#include "common/rotating_log.h"

namespace common {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (Valid()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return h_; }

 private:
  HANDLE h_;
};

bool SameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x{}, y{};
  if (!GetFileInformationByHandle(a, &x) || !GetFileInformationByHandle(b, &y)) return false;
  return x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

bool RenameByHandle(HANDLE file, const std::wstring& target) {
  // FILE_RENAME_INFO ends in the name's first character; the rest follows it.
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, target.c_str(), target.size() * sizeof(wchar_t));
  return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
}

class WindowsLogFile final : public OpenLogFile {
 public:
  explicit WindowsLogFile(HANDLE h) : file_(h) {}

  std::optional<std::uint64_t> Size() override {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_.Get(), &size)) return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  bool Append(std::string_view bytes) override {
    if (bytes.size() > 0x7FFFFFFFu) return false;
    DWORD written = 0;
    return WriteFile(file_.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
  }

  bool MoveTo(const std::filesystem::path& log, const std::filesystem::path& previous) override {
    const Handle named(CreateFileW(log.c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!named.Valid() || !SameFile(named.Get(), file_.Get())) return false;
    const std::wstring target = std::filesystem::absolute(previous).wstring();
    if (RenameByHandle(named.Get(), target)) return true;
    // A system without the rename by handle: the name is still this file, held, so rename it.
    return MoveFileExW(log.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  }

 private:
  Handle file_;
};

}  // namespace

std::unique_ptr<OpenLogFile> SystemLogFiles::Open(const std::filesystem::path& log) {
  HANDLE h = CreateFileW(log.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareAll, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<WindowsLogFile>(h);
}

}  // namespace common
