#include "terminals/exchange/ExchangeEnvironment_win.h"

#include <windows.h>
#include <shellapi.h>

#include <system_error>

#include "common/files.h"
#include "common/win32/kernel_handle.h"
#include "common/win32/window_text.h"
#include "terminals/exchange/ComponentEnvironment.h"
#include "terminals/exchange/ComponentEnvironment_win.h"
#include "terminals/exchange/DocumentList_win.h"
#include "terminals/exchange/ProcessList_win.h"

namespace terminals {
namespace {

using common::win32::KernelHandle;

class WindowsExchange final : public ExchangeEnvironment {
 public:
  void Log(std::u16string_view message) override { WriteDriverLog(message); }

  bool WriteFileReplacing(const std::u16string& path, std::string_view bytes) override {
    return common::WriteFileReplacing(common::ToPath(path), bytes);
  }
  FileRead ReadFile(const std::u16string& path) override {
    const auto p = common::ToPath(path);
    std::error_code ec;
    if (!std::filesystem::exists(p, ec)) return {FileProblem::Missing, {}};
    auto bytes = common::ReadFileBytes(p);
    if (!bytes) return {FileProblem::Unreadable, {}};
    return {FileProblem::None, std::move(*bytes)};
  }
  void RemoveFile(const std::u16string& path) override {
    std::error_code ignored;
    std::filesystem::remove(common::ToPath(path), ignored);
  }

  void OpenProgram(const std::u16string& program) override {
    const std::wstring file = common::win32::ToWide(program);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.hwnd = Form1() ? Form1()->Handle() : nullptr;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = nullptr;
    info.lpDirectory = nullptr;  // the server inherits the host's current directory
    info.nShow = SW_SHOWNORMAL;
    started_.Reset();
    if (ShellExecuteExW(&info)) started_ = KernelHandle(info.hProcess);
  }

  std::vector<std::u16string> RunningExecutables() override { return UserProcessExecutables(); }

  void Pause(std::chrono::milliseconds interval) override {
    const auto ms = static_cast<DWORD>(interval.count());
    if (!started_) {
      Sleep(ms);
      return;
    }
    // Wakes as soon as the server that was started ends; after that plain sleeping.
    if (WaitForSingleObject(started_.Get(), ms) != WAIT_TIMEOUT) started_.Reset();
  }

  std::optional<std::size_t> ChooseDocument(const std::vector<std::u16string>& entries) override {
    TFViewDocuments view(entries);
    return view.ShowModal();
  }

 private:
  KernelHandle started_;
};

}  // namespace

ExchangeEnvironment& WindowsExchangeEnvironment() {
  static WindowsExchange environment;
  return environment;
}

}  // namespace terminals
