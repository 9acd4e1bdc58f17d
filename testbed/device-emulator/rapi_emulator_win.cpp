// Our own rapi.dll for tests and the demo: the remote-API functions the exchange server uses,
// serving a folder as the terminal's file system, with faults from rapi-emulator.ini (any chosen
// call can be made to fail).
// It lies where the sync software installs the real one, in the system folder, and serves the
// program that loaded it: its settings, its log and the terminal's folder lie beside that
// program's executable. The log's first line names the file this library was loaded from.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "common/files.h"
#include "common/ini.h"
#include "common/text.h"
#include "common/win32/module_path.h"
#include "testbed/device-emulator/EmulatorRules.h"

namespace {

using device_emulator::CallFault;
using device_emulator::EmulatorConfig;
using device_emulator::LinkFaults;
using device_emulator::StartOutcome;

struct RapiInitRecord {
  DWORD cbSize;
  HANDLE heRapiInit;
  HRESULT hrRapiInit;
};

HMODULE g_module = nullptr;

// The folder of the program that loaded this library, read whole however long it is. Without it
// the settings and the device's folder are taken relative to the current folder.
std::filesystem::path ProgramFolder() {
  const auto name = common::win32::ModuleFileName(nullptr);
  return name ? std::filesystem::path(*name).parent_path() : std::filesystem::path();
}

struct SignalJob {
  HANDLE event;
  DWORD delay;
};

DWORD WINAPI SignalAfterDelay(LPVOID parameter) {
  std::unique_ptr<SignalJob> job(static_cast<SignalJob*>(parameter));
  Sleep(job->delay);
  SetEvent(job->event);
  CloseHandle(job->event);
  return 0;
}

class Device {
 public:
  Device()
      : folder_(ProgramFolder()),
        config_(device_emulator::ReadEmulatorConfig(common::IniFile(folder_ / kConfigFile()))),
        root_(folder_ / common::ToPath(config_.root)),
        faults_(config_) {
    const auto self = common::win32::ModuleFileName(g_module);
    Log(std::string(device_emulator::kLoadedFrom) + (self ? common::ToUtf8(std::u16string(self->begin(), self->end())) : std::string("?")));
  }

  static const char16_t* kConfigFile() { return device_emulator::kConfigName; }

  HRESULT Start(RapiInitRecord* start) {
    if (!start || start->cbSize != sizeof(RapiInitRecord)) return E_INVALIDARG;
    const auto fault = faults_.NextCall();
    if (fault == CallFault::Fail) {
      Log("CeRapiInitEx refused (injected)");
      return E_FAIL;
    }
    if (fault) {
      // Short: the platform answers with a failed result; Nothing: it never answers.
      Log(fault == CallFault::Short ? "CeRapiInitEx failed result (injected)" : "CeRapiInitEx no-device (injected)");
      if (fault == CallFault::Short) {
        start->hrRapiInit = E_FAIL;
        SignalLater(start->heRapiInit, config_.connect_delay_ms);
      }
      return S_OK;
    }
    const StartOutcome outcome = faults_.Start();
    Log("CeRapiInitEx " + std::string(outcome == StartOutcome::Refused   ? "refused"
                                      : outcome == StartOutcome::NoDevice ? "no-device"
                                                                          : "connected"));
    if (outcome == StartOutcome::Refused) return E_FAIL;
    if (outcome == StartOutcome::NoDevice) return S_OK;  // the event stays unsignalled
    connected_ = true;
    start->hrRapiInit = S_OK;
    SignalLater(start->heRapiInit, config_.connect_delay_ms);
    return S_OK;
  }

  HRESULT Stop() {
    const auto fault = faults_.NextCall();
    Log(fault ? "CeRapiUninit failed (injected)" : "CeRapiUninit");
    connected_ = false;
    return fault ? E_FAIL : S_OK;
  }

  HANDLE Create(LPCWSTR name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    const std::u16string device_path = name ? reinterpret_cast<const char16_t*>(name) : u"";
    HANDLE h = INVALID_HANDLE_VALUE;
    const auto local = device_emulator::MapDevicePath(root_, device_path);
    if (faults_.NextCall()) {
      SetLastError(ERROR_GEN_FAILURE);
    } else if (!connected_ || faults_.Dropped()) {
      SetLastError(ERROR_NOT_CONNECTED);
    } else if (!local || device_emulator::IsUnopenable(config_, device_path)) {
      SetLastError(ERROR_ACCESS_DENIED);
    } else {
      h = CreateFileW(local->wstring().c_str(), access, share, nullptr, disposition, flags, nullptr);
      if (h != INVALID_HANDLE_VALUE) handles_.insert(h);
    }
    Log("CeCreateFile " + common::ToUtf8(device_path) + (h == INVALID_HANDLE_VALUE ? " failed" : " ok"));
    return h;
  }

  BOOL Read(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read) {
    if (read) *read = 0;
    const auto fault = faults_.NextCall();
    if (!Usable(file) || fault == CallFault::Fail) return Fail("CeReadFile", count);
    DWORD wanted = faults_.ReadSize(count);
    if (fault == CallFault::Short) wanted /= 2;
    if (fault == CallFault::Nothing) wanted = 0;
    DWORD got = 0;
    if (!ReadFile(file, buffer, wanted, &got, nullptr)) return Fail("CeReadFile", count);
    const DWORD allowed = faults_.Allow(got);
    if (read) *read = allowed;
    Log("CeReadFile " + std::to_string(count) + " " + std::to_string(allowed));
    if (allowed < got) return Fail("CeReadFile", count);
    return TRUE;
  }

  BOOL Write(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written) {
    if (written) *written = 0;
    const auto fault = faults_.NextCall();
    if (!Usable(file) || config_.write_fails || fault == CallFault::Fail) return Fail("CeWriteFile", count);
    DWORD taken = count;
    if (fault == CallFault::Short) taken /= 2;
    if (fault == CallFault::Nothing) taken = 0;
    const DWORD allowed = faults_.Allow(taken);
    DWORD put = 0;
    if (allowed > 0 && !WriteFile(file, buffer, allowed, &put, nullptr)) return Fail("CeWriteFile", count);
    if (written) *written = put;
    Log("CeWriteFile " + std::to_string(count) + " " + std::to_string(put));
    if (put < taken) return Fail("CeWriteFile", count);
    return TRUE;
  }

  DWORD Size(HANDLE file, LPDWORD high) {
    if (faults_.NextCall() || !Usable(file)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return INVALID_FILE_SIZE;
    }
    const DWORD size = GetFileSize(file, high);
    Log("CeGetFileSize " + std::to_string(size));
    return size;
  }

  BOOL Delete(LPCWSTR name) {
    const std::u16string device_path = name ? reinterpret_cast<const char16_t*>(name) : u"";
    const auto local = device_emulator::MapDevicePath(root_, device_path);
    BOOL ok = FALSE;
    if (faults_.NextCall())
      SetLastError(ERROR_GEN_FAILURE);
    else if (!connected_ || faults_.Dropped())
      SetLastError(ERROR_NOT_CONNECTED);
    else if (!local)
      SetLastError(ERROR_ACCESS_DENIED);
    else
      ok = DeleteFileW(local->wstring().c_str());
    Log("CeDeleteFile " + common::ToUtf8(device_path) + (ok ? " ok" : " failed"));
    return ok;
  }

  BOOL Move(LPCWSTR existing, LPCWSTR new_name) {
    const std::u16string from = existing ? reinterpret_cast<const char16_t*>(existing) : u"";
    const std::u16string to = new_name ? reinterpret_cast<const char16_t*>(new_name) : u"";
    const auto local_from = device_emulator::MapDevicePath(root_, from);
    const auto local_to = device_emulator::MapDevicePath(root_, to);
    BOOL ok = FALSE;
    if (faults_.NextCall())
      SetLastError(ERROR_GEN_FAILURE);
    else if (!connected_ || faults_.Dropped())
      SetLastError(ERROR_NOT_CONNECTED);
    else if (!local_from || !local_to)
      SetLastError(ERROR_ACCESS_DENIED);
    else
      ok = MoveFileW(local_from->wstring().c_str(), local_to->wstring().c_str());  // never over another file
    Log("CeMoveFile " + common::ToUtf8(from) + " " + common::ToUtf8(to) + (ok ? " ok" : " failed"));
    return ok;
  }

  BOOL Close(HANDLE file) {
    const auto fault = faults_.NextCall();
    // Closing works after a dropped link too: it frees our side of the handle.
    if (handles_.erase(file) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    Log(fault ? "CeCloseHandle failed (injected)" : "CeCloseHandle");
    const BOOL closed = CloseHandle(file);
    if (fault) {
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
    return closed;
  }

 private:
  bool Usable(HANDLE file) const { return connected_ && !faults_.Dropped() && handles_.count(file) == 1; }

  BOOL Fail(const char* call, DWORD count) {
    Log(std::string(call) + " " + std::to_string(count) + " failed");
    SetLastError(faults_.Dropped() ? ERROR_NOT_CONNECTED : ERROR_WRITE_FAULT);
    return FALSE;
  }

  // The platform signals the start record's event once the device has answered.
  static void SignalLater(HANDLE event, DWORD delay_ms) {
    HANDLE own = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), event, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
      return;
    if (delay_ms == 0) {
      SetEvent(own);
      CloseHandle(own);
      return;
    }
    auto* job = new SignalJob{own, delay_ms};
    HANDLE thread = CreateThread(nullptr, 0, &SignalAfterDelay, job, 0, nullptr);
    if (thread) {
      CloseHandle(thread);
    } else {
      SetEvent(own);
      CloseHandle(own);
      delete job;
    }
  }

  void Log(const std::string& line) {
    if (!config_.log_calls) return;
    common::AppendToFile(folder_ / common::ToPath(device_emulator::kCallLogName), line + "\r\n");
  }

  std::filesystem::path folder_;
  EmulatorConfig config_;
  std::filesystem::path root_;
  LinkFaults faults_;
  bool connected_ = false;
  std::set<HANDLE> handles_;
};

std::mutex g_lock;

Device& TheDevice() {
  static Device device;  // made at the first call, not inside DllMain
  return device;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_module = instance;
    DisableThreadLibraryCalls(instance);
  }
  return TRUE;
}

__declspec(dllexport) HRESULT WINAPI CeRapiInitEx(RapiInitRecord* start) {
  std::lock_guard lock(g_lock);
  return TheDevice().Start(start);
}

__declspec(dllexport) HRESULT WINAPI CeRapiUninit() {
  std::lock_guard lock(g_lock);
  return TheDevice().Stop();
}

__declspec(dllexport) HANDLE WINAPI CeCreateFile(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES,
                                                 DWORD disposition, DWORD flags, HANDLE) {
  std::lock_guard lock(g_lock);
  return TheDevice().Create(name, access, share, disposition, flags);
}

__declspec(dllexport) BOOL WINAPI CeReadFile(HANDLE file, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED) {
  std::lock_guard lock(g_lock);
  return TheDevice().Read(file, buffer, count, read);
}

__declspec(dllexport) BOOL WINAPI CeWriteFile(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD written,
                                              LPOVERLAPPED) {
  std::lock_guard lock(g_lock);
  return TheDevice().Write(file, buffer, count, written);
}

__declspec(dllexport) DWORD WINAPI CeGetFileSize(HANDLE file, LPDWORD high) {
  std::lock_guard lock(g_lock);
  return TheDevice().Size(file, high);
}

__declspec(dllexport) BOOL WINAPI CeCloseHandle(HANDLE file) {
  std::lock_guard lock(g_lock);
  return TheDevice().Close(file);
}

__declspec(dllexport) BOOL WINAPI CeDeleteFile(LPCWSTR name) {
  std::lock_guard lock(g_lock);
  return TheDevice().Delete(name);
}

__declspec(dllexport) BOOL WINAPI CeMoveFile(LPCWSTR existing, LPCWSTR new_name) {
  std::lock_guard lock(g_lock);
  return TheDevice().Move(existing, new_name);
}

}  // extern "C"
