// Push and pull of one large file through the emulated terminal (our rapi.dll, which run puts into
// the system folder), each against a plain copy of the same file made in the same run.
//   transfer_bench <work folder> <megabytes>
// Prints the best of three for each and the ratios to the copy.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/datetime.h"
#include "common/win32/module_path.h"
#include "kestrel/Environment.h"
#include "kestrel/Clock_win.h"
#include "kestrel/LocalFiles.h"
#include "kestrel/Log.h"
#include "kestrel/RemoteApi_win.h"
#include "tests/support/QuietUi.h"
#include "kestrel/DeviceLink.h"

namespace {

namespace fs = std::filesystem;

// The program's own device link (rapi.dll, kernel events) and clock, with quiet dialogs.
class BenchEnvironment : public kestrel::Environment, public kestrel::MainWindow {
 public:
  explicit BenchEnvironment(const fs::path& log_folder)
      : kestrel::Environment(Ports{}), log_file_(log_folder), log_(log_file_, clock_) {
    Ports& p = ports();
    p.ui = &silent;
    p.clock = &clock_;
    p.log = &log_;
    p.files = &files_;
    p.remote_api = &rapi_;
    p.link_waits = &waits_;
    p.window = this;
  }
  kestrel::JobInputs inputs;
  kestrel::testing::QuietUi silent;
  std::size_t memo_lines = 0;
  void AppendMemo2(const std::u16string&) override { ++memo_lines; }
  void RequestEnd() override {}

 private:
  kestrel::WindowsClock clock_;
  kestrel::LocalFiles files_;
  kestrel::FileLogSink log_file_;
  kestrel::Log log_;
  kestrel::RapiDll rapi_;
  kestrel::KernelWaits waits_;
};

double BestOfThree(const std::function<bool()>& run) {
  double best = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!run()) {
      std::fprintf(stderr, "transfer_bench: a run failed\n");
      std::exit(1);
    }
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

bool SameFiles(const fs::path& a, const fs::path& b) {
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  return std::equal(std::istreambuf_iterator<char>(fa), {}, std::istreambuf_iterator<char>(fb), {});
}

fs::path ExeFolder() { return fs::path(common::win32::ModuleFileName(nullptr).value_or(std::wstring())).parent_path(); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: transfer_bench <work folder> <megabytes>\n");
    return 2;
  }
  const fs::path work = argv[1];
  const std::size_t megabytes = static_cast<std::size_t>(std::wcstoul(argv[2], nullptr, 10));
  const fs::path local = work / L"local", copy = work / L"copy", device = work / L"device";
  const fs::path device_folder = device / L"Program Files" / L"ZEMTA_TSD_V2.2";
  fs::create_directories(local);
  fs::create_directories(copy);
  fs::create_directories(device_folder);

  // The emulated terminal serves `device`, answers at once and keeps no call log.
  {
    std::ofstream ini(ExeFolder() / L"rapi-emulator.ini", std::ios::binary | std::ios::trunc);
    ini << "[device]\r\nroot=" << device.string() << "\r\nconnect_delay_ms=0\r\n[log]\r\ncalls=0\r\n";
  }
  {
    std::ofstream db(local / L"dbtsd_v2.2.sdf", std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    std::uint32_t x = 2463534242u;
    for (std::size_t i = 0; i < megabytes; ++i) {
      for (auto& c : block) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
      }
      db.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }

  BenchEnvironment env(work);  // exelog.txt stays in the work folder
  env.inputs.params.program_folder = (local.u16string() + u"\\");
  env.inputs.device_folder = u"\\Program Files\\ZEMTA_TSD_V2.2\\";

  const double copy_ms = BestOfThree([&] {
    return CopyFileW((local / L"dbtsd_v2.2.sdf").c_str(), (copy / L"dbtsd_v2.2.sdf").c_str(), FALSE) != FALSE;
  });
  const double push_ms = BestOfThree(
      [&] { return kestrel::SendDatabase(env, env.inputs.params.program_folder, env.inputs.device_folder); });
  if (!SameFiles(local / L"dbtsd_v2.2.sdf", device_folder / L"dbtsd_v2.2.sdf")) {
    std::fprintf(stderr, "transfer_bench: the pushed file differs\n");
    return 1;
  }
  fs::copy_file(local / L"dbtsd_v2.2.sdf", device_folder / L"out.tsd", fs::copy_options::overwrite_existing);
  const double pull_ms = BestOfThree([&] { return kestrel::ReceiveDocuments(env, env.inputs); });
  if (!SameFiles(local / L"out.tsd", device_folder / L"out.tsd")) {
    std::fprintf(stderr, "transfer_bench: the pulled file differs\n");
    return 1;
  }
  std::printf("file: %zu MB, best of 3 runs each\n", megabytes);
  std::printf("copy (CopyFileW): %8.1f ms\n", copy_ms);
  std::printf("push (100000-byte blocks): %8.1f ms  = %.2f x copy\n", push_ms, push_ms / copy_ms);
  std::printf("pull (10000-byte blocks):  %8.1f ms  = %.2f x copy\n", pull_ms, pull_ms / copy_ms);
  std::printf("copy_ms=%.1f push_ms=%.1f pull_ms=%.1f\n", copy_ms, push_ms, pull_ms);
  return 0;
}
