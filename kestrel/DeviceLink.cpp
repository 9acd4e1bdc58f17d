#include "kestrel/DeviceLink.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/datetime.h"
#include "common/files.h"
#include "common/text.h"
#include "kestrel/Failure.h"
#include "kestrel/MarkerFile.h"
#include "kestrel/conversion/Database.h"
#include "kestrel/conversion/RunDatabase.h"

namespace kestrel {
namespace {

constexpr char16_t kDatabaseName[] = u"dbtsd_v2.2.sdf";
constexpr char16_t kDatabasePartName[] = u"dbtsd_v2.2.sdf.part";
constexpr char16_t kDocumentsName[] = u"out.tsd";
constexpr char16_t kOutMarkerName[] = u"startOUT.txt";
constexpr char16_t kPushFailed[] = u"При передаче возникли ошибки!";
constexpr char16_t kPullFailed[] = u"Ошибка получения файла из ТСД!";
constexpr char16_t kPreviousKept[] = u"На ТСД осталась прежняя база данных.";

std::u16string PartLeftText(const std::u16string& part_name) {
  return u"На ТСД остался неполный файл " + part_name + u"; следующая передача заменит его.";
}

// Ends the link when the transfer that opened it is over, whichever way it ends.
class OpenLink {
 public:
  explicit OpenLink(RemoteApi& api) : api_(api) {}
  OpenLink(const OpenLink&) = delete;
  OpenLink& operator=(const OpenLink&) = delete;
  ~OpenLink() { api_.CeRapiUninit(); }

 private:
  RemoteApi& api_;
};

// A device file handle, closed once.
class RemoteFile {
 public:
  RemoteFile(RemoteApi& api, RemoteHandle handle) : api_(api), handle_(handle) {}
  RemoteFile(const RemoteFile&) = delete;
  RemoteFile& operator=(const RemoteFile&) = delete;
  ~RemoteFile() { Close(); }
  bool valid() const { return handle_ != kInvalidRemoteHandle; }
  RemoteHandle get() const { return handle_; }
  // False when the device refused to close: what was written may not all be stored.
  bool Close() {
    const bool closed = !valid() || api_.CeCloseHandle(handle_);
    handle_ = kInvalidRemoteHandle;
    return closed;
  }

 private:
  RemoteApi& api_;
  RemoteHandle handle_;
};

// How a move of the pushed file into place ended.
enum class Placed {
  kDone,
  kPartKept,  // the old database may be gone: the complete pushed file stays under its own name
};

// Opens the link once more, without asking: a link that broke takes the cleaning up of its
// transfer with it.
bool Reconnect(const DeviceLink& link) {
  link.api.CeRapiUninit();
  auto event = link.waits.NewEvent();
  event->Reset();
  RapiStartRecord start;
  start.event = event->Handle();
  return link.api.CeRapiInitEx(start) == 0 && event->Wait(kConnectWaitMs) && start.result >= 0;
}

// A file written on the device under a temporary name: removed again unless it was moved into place
// or is all the terminal has left. When it cannot be removed, `left` says so; the next push
// replaces it.
class RemoteTemporary {
 public:
  RemoteTemporary(const DeviceLink& link, std::u16string path, bool& left)
      : link_(link), path_(std::move(path)), left_(left) {}
  RemoteTemporary(const RemoteTemporary&) = delete;
  RemoteTemporary& operator=(const RemoteTemporary&) = delete;
  ~RemoteTemporary() {
    if (kept_ || !created_) return;
    if (link_.api.CeDeleteFile(path_)) return;
    left_ = !(Reconnect(link_) && link_.api.CeDeleteFile(path_));
  }
  // The device made the file: from now on it is this object's to remove.
  void Created() { created_ = true; }
  // Replaces `target` with the complete file. The device moves only onto a free name, so the old
  // file goes first. Once it was asked to go, the complete file may be the only database the
  // terminal has: it is kept even when the move fails, for the operator or the next push to use.
  Placed MoveInto(const std::u16string& target) {
    if (!link_.api.CeMoveFile(path_, target)) {
      link_.api.CeDeleteFile(target);
      if (!link_.api.CeMoveFile(path_, target)) {
        kept_ = true;
        return Placed::kPartKept;
      }
    }
    kept_ = true;
    return Placed::kDone;
  }

 private:
  const DeviceLink& link_;
  std::u16string path_;
  bool& left_;
  bool created_ = false;
  bool kept_ = false;
};

// The file that goes to the terminal holds what a killed run committed into its journal.
void MakeWhole(Environment& env, const std::u16string& local_name) {
  try {
    conversion::MakeDatabaseWhole(env, common::ToPath(local_name));
  } catch (const conversion::ConversionError& e) {
    throw Failure(u"Не удалось восстановить базу данных " + local_name + u" после прерванной конвертации: " +
                  e.message());
  }
}

// The outside party brings out.tsd and removes the marker when done; we never delete it.
void RunOutMarkerHandshake(Files& files, const LaunchParameters& params, LinkWaits& waits) {
  const auto marker = common::ToPath(params.program_folder + kOutMarkerName);
  if (auto error = CreateEmptyMarker(files, marker)) throw Failure(*error);
  WaitWhileMarkerExists(files, marker, waits, kMarkerPollMs);
}

}  // namespace

bool ConnectDevice(Environment& env) {
  const DeviceLink link = env.link();
  for (;;) {
    auto event = link.waits.NewEvent();
    event->Reset();
    RapiStartRecord start;
    start.event = event->Handle();
    if (link.api.CeRapiInitEx(start) != 0) {
      env.ui().Error(u"Не установлен ActiveSync или Windows Mobile Device Center!");
      env.WriteLog(u"Не установлен ActiveSync или Windows Mobile Device Center");
      env.NoteFailure(u"Не установлен ActiveSync или Windows Mobile Device Center");
      return false;
    }
    // The platform fills the record's result before it signals: a signalled event with a failed
    // result is an attempt that did not connect.
    if (event->Wait(kConnectWaitMs) && start.result >= 0) {
      env.WriteLog(u"ТСД подключен");
      return true;
    }
    env.WriteLog(u"ТСД не подключен");
    const bool again = env.ui().Question(u"Не удалось подключиться к ТСД. Повторить попытку?");
    link.api.CeRapiUninit();
    if (!again) {
      env.NoteFailure(u"ТСД не подключен");
      env.window().RequestEnd();
      return false;
    }
  }
}

bool SendDatabase(Environment& env, const std::u16string& local_folder, const std::u16string& device_folder) {
  const DeviceLink link = env.link();
  auto progress = env.ui().CreateProgressWindow();
  progress->SetBar1(100);
  progress->SetBar2(0);
  progress->Show();
  if (!ConnectDevice(env)) return false;

  // Written beside the terminal's database and moved into place only when complete, so that a
  // broken link never leaves a truncated database under the name the terminal opens.
  const std::u16string device_name = device_folder + kDatabaseName;
  const std::u16string part_name = device_folder + kDatabasePartName;
  bool part_kept = false;
  bool part_left = false;
  try {
    OpenLink open_link(link.api);
    env.WriteLog(u"Начало передачи данных на ТСД");
    // The local file is opened first: a missing database must not wipe the one on the device.
    const std::u16string local_name = local_folder + kDatabaseName;
    MakeWhole(env, local_name);
    const auto local = env.files().OpenForReading(common::ToPath(local_name));
    if (!local) throw Failure(u"Не удалось открыть файл " + local_name);
    const std::optional<std::uint64_t> size_or_error = local->Size();
    if (!size_or_error) throw Failure(u"Не удалось прочитать файл " + local_name);
    if (*size_or_error > 0xFFFFFFFFULL) throw Failure(u"Файл слишком велик: " + local_name);
    const auto size = static_cast<std::uint32_t>(*size_or_error);

    RemoteTemporary part(link, part_name, part_left);  // declared first: removed after its handle is closed
    RemoteFile device(link.api, link.api.CeCreateFile(part_name, kGenericWrite, kNoSharing, kCreateAlways,
                                                      kFileAttributeNormal));
    if (!device.valid()) throw Failure(u"Не удалось создать файл на ТСД: " + part_name);
    part.Created();

    progress->SetBar2Max(size);
    std::vector<char> block(kPushBlockSize);
    std::uint32_t position = 0;
    while (position < size) {
      const std::uint32_t length = std::min(kPushBlockSize, size - position);
      if (!local->Read(std::span(block.data(), length))) throw Failure(u"Не удалось прочитать файл " + local_name);
      position += length;
      progress->SetBar2(position);
      std::uint32_t written = 0;
      if (!link.api.CeWriteFile(device.get(), block.data(), length, &written) || written != length)
        throw Failure(u"Запись на ТСД не удалась: " + part_name);
      env.window().AppendMemo2(common::FormatShortDateLongTime(env.Now()) + u" - " +
                      common::ToU16(static_cast<long long>(position)) + u" - " +
                      common::ToU16(static_cast<long long>(size)));
    }
    if (!device.Close()) throw Failure(u"Запись на ТСД не завершена: " + part_name);
    if (part.MoveInto(device_name) == Placed::kPartKept) {
      part_kept = true;
      throw Failure(u"Не удалось переименовать файл на ТСД " + part_name + u" в " + device_name +
                    u". Файл передан полностью; переименуйте его или повторите передачу.");
    }
    env.WriteLog(u"Данные выгружены");
  } catch (...) {
    const std::u16string reason = CurrentExceptionText();
    progress.reset();
    // The operator must know what the terminal now holds: where its only database lies, or that it
    // kept the one it had (and what is left beside it).
    std::u16string told = kPushFailed;
    if (part_kept) {
      told += u"\r\n" + reason;
    } else {
      told += u"\r\n";
      told += kPreviousKept;
      if (part_left) told += u"\r\n" + PartLeftText(part_name);
    }
    env.ui().Message(told);
    env.WriteLog(reason);
    if (part_left) env.WriteLog(PartLeftText(part_name));
    env.WriteLog(u"Ошибка при передаче данных");
    env.NoteFailure(part_kept ? told : told + u"\r\n" + reason);
    return false;
  }
  return true;
}

bool ReceiveDocuments(Environment& env, const JobInputs& inputs) {
  const LaunchParameters& params = inputs.params;
  const DeviceLink link = env.link();
  if (params.norapi) {
    if (!params.nordp) RunOutMarkerHandshake(env.files(), params, link.waits);
    return true;
  }
  if (!ConnectDevice(env)) return false;

  OpenLink open_link(link.api);
  const std::u16string device_name = inputs.device_folder + kDocumentsName;
  env.WriteLog(u"Начало получения данных из ТСД: " + device_name);
  // Opened only if it is there: asking for it must not leave an empty documents file on the terminal.
  RemoteFile device(link.api, link.api.CeCreateFile(device_name, kGenericRead, kNoSharing, kOpenExisting,
                                                    kFileAttributeNormal));
  if (!device.valid()) {
    const std::u16string text = kPullFailed + std::u16string(u"\r\nна ТСД нет файла out.tsd");
    env.WriteLog(u"Не найден файл out.tsd на ТСД");
    env.ui().Error(text);
    env.NoteFailure(text);
    return false;
  }

  // The documents arrive beside the old ones and replace them only when complete.
  Files& files = env.files();
  const auto target = common::ToPath(params.program_folder + kDocumentsName);
  const auto part = PartNameOf(target);
  try {
    const std::uint32_t size = link.api.CeGetFileSize(device.get());
    if (size == kInvalidFileSize) throw Failure(u"Не удалось узнать размер файла на ТСД: " + device_name);
    {
      const auto local = files.Create(part);
      if (!local) throw Failure(u"Не удалось создать файл " + common::FromPath(part));
      env.WriteLog(u"Размер out.tsd - " + common::ToU16(static_cast<long long>(size)));

      auto progress = env.ui().CreateProgressWindow();
      progress->SetBar2(0);
      progress->SetBar2Max(size);
      progress->Show();
      std::vector<char> block(kPullBlockSize);
      std::uint32_t left = size;
      while (left > 0) {
        progress->SetBar2(size - left);
        std::uint32_t read = 0;
        const bool ok = link.api.CeReadFile(device.get(), block.data(), kPullBlockSize, &read);
        const std::uint32_t length = std::min(kPullBlockSize, left);
        // Bytes the device did not deliver are never stored, and a short read ends the pull.
        if (!ok || read < length)
          throw Failure(u"Связь с ТСД прервана: получено " + common::ToU16(static_cast<long long>(size - left)) +
                        u" из " + common::ToU16(static_cast<long long>(size)) + u" байт");
        if (!local->Write(std::string_view(block.data(), length)))
          throw Failure(u"Не удалось записать файл " + common::FromPath(part));
        left -= length;
      }
      if (!local->Close()) throw Failure(u"Не удалось записать файл " + common::FromPath(part));
    }
    // Over the old file in one step.
    if (!files.Replace(part, target)) throw Failure(u"Не удалось заменить файл " + common::FromPath(target));
  } catch (...) {
    files.Remove(part);
    const std::u16string text = kPullFailed + std::u16string(u"\r\n") + CurrentExceptionText();
    env.ui().Error(text);
    env.WriteLog(u"Ошибка при получении данных");
    env.NoteFailure(text);
    return false;
  }
  env.WriteLog(u"Данные получены");
  return true;
}

}  // namespace kestrel
