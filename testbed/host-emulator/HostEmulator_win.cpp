// addin-host.exe SCRIPT: loads a component the way the accounting host does and runs a script of
// calls, printing every result in a stable text form (UTF-8, one line each).
//
//   register PATH / unregister PATH    DllRegisterServer / DllUnregisterServer of that file
//   offer all | offer -ErrorLog -StatusLine -AsyncEvent -ExtWnds   what the next connection lacks
//   create PROGID [bare]               a new object; unless bare: Init, GetInfo, RegisterExtensionAs
//   init / done / release              IInitDone::Init with a new connection, Done, the final release
//   nprops / nmethods / findprop NAME / findmethod NAME
//   get P / set P VALUE                P: a number or a name looked up with FindProp
//   call M VALUE... / proc M VALUE...  M: a number or a name looked up with FindMethod; a VALUE
//                                      out:NAME passes empty and keeps what comes back as $NAME
//   packets M $NAME ROWS SIZE full|partial [open]
//                                      the equipment library's upload: ROWS generated goods in
//                                      packets of SIZE through method M for device $NAME; a false
//                                      stops it and GetLastError's text is printed; open: no
//                                      "last", the table is left open and nothing is sent; at
//                                      the end "packets: N calls, ms T", T the time in the calls
//   nparams M / hasret M / defvalue M N / readable P / writable P / propname P / methodname M
//   refs                               references the component holds on the connection
//   canunload                          DllCanUnloadNow of the component's server
//   repeat N ... end                   runs the block N times without printing
//   memory begin / memory end          growth of the private memory in KB between the two
//   clock start / clock NAME           "NAME ms N": milliseconds since clock start
//   echo TEXT / # comment
//   meanwhile MS LINE...               LINE runs once, MS milliseconds later or more, from the message
//                                      processing of whatever call waits then (a window event's script)
//   remove PATH                        deletes a file or an empty folder, as a host script can
// A 1C session (on the created object):
//   upload FILE                        a goods table, one row a line, values separated by tabs
//   choose ENTRY | choose close ENTRY | choose cancel
//                                      the operator's next move in the document list
//   chosen                             what the operator saw and did
//   report                             BeginReport, GetCountRecord, every record, EndReport
//   table N / floor N                  timed: 4 N calls of AddInTable, or of a method doing nothing
//                                      (the texts made before the clock starts)
//   VALUE: empty | null | i:12 | r:1.5 | b:true | s:text | s:"text with blanks" | $NAME
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/text.h"
#include "common/win32/com_bstr.h"
#include "common/win32/com_ptr.h"
#include "common/win32/com_safearray.h"
#include "common/win32/com_variant.h"
#include "terminals/HostInterfaces_win.h"
#include "testbed/host-emulator/Connection_win.h"
#include "testbed/host-emulator/HostEvents_win.h"
#include "testbed/host-emulator/ScriptValues_win.h"
#include "testbed/host-emulator/Session_win.h"

namespace host_emulator {
namespace {

using common::win32::Bstr;
using common::win32::ComPtr;
using common::win32::FromBstr;
using common::win32::SafeArray;
using common::win32::Variant;
using terminals::IInitDone;
using terminals::ILanguageExtender;

std::string Hr(HRESULT hr) {
  switch (hr) {
    case S_OK: return "S_OK";
    case S_FALSE: return "S_FALSE";
    case E_NOTIMPL: return "E_NOTIMPL";
    case E_POINTER: return "E_POINTER";
    case E_NOINTERFACE: return "E_NOINTERFACE";
    case E_FAIL: return "E_FAIL";
    case CLASS_E_CLASSNOTAVAILABLE: return "CLASS_E_CLASSNOTAVAILABLE";
    case REGDB_E_CLASSNOTREG: return "REGDB_E_CLASSNOTREG";
    case CO_E_CLASSSTRING: return "CO_E_CLASSSTRING";
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

std::wstring Wide(const std::string& utf8) {
  const std::u16string u = common::FromUtf8(utf8);
  return std::wstring(u.begin(), u.end());
}

bool ParseNumber(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtol(s.c_str(), &end, 10);
  return *end == '\0';
}

SIZE_T PrivateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
  return counters.PrivateUsage;
}

class Emulator {
 public:
  int Run(const std::vector<std::string>& lines) {
    std::size_t i = 0;
    const bool ran = RunBlock(lines, i, false);
    for (const auto& words : events_.Pending()) Print("meanwhile not run: " + Join(words));
    return ran ? 0 : 2;
  }

 private:
  void Print(const std::string& s) {
    if (quiet_) return;
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  bool RunBlock(const std::vector<std::string>& lines, std::size_t& i, bool inside_repeat) {
    while (i < lines.size()) {
      const std::string line = lines[i++];
      const auto words = SplitWords(line);
      if (words.empty() || words[0][0] == '#') continue;
      if (words[0] == "end") {
        if (inside_repeat) return true;
        Print("script error: end without repeat");
        return false;
      }
      if (words[0] == "repeat") {
        long times = 0;
        if (words.size() != 2 || !ParseNumber(words[1], times)) return Fail(line);
        Print("> " + line);
        const std::size_t body = i;
        const bool was_quiet = quiet_;
        quiet_ = true;
        if (connection_) connection_->SetQuiet(true);
        for (long k = 0; k < times; ++k) {
          i = body;
          if (!RunBlock(lines, i, true)) return false;
        }
        quiet_ = was_quiet;
        if (connection_) connection_->SetQuiet(was_quiet);
        if (times == 0) SkipBlock(lines, i);
        Print("repeat done: " + std::to_string(times));
        continue;
      }
      Print("> " + line);
      if (!Command(words)) return Fail(line);
    }
    if (inside_repeat) {
      Print("script error: repeat without end");
      return false;
    }
    return true;
  }

  static std::string Join(const std::vector<std::string>& words) {
    std::string line;
    for (const auto& word : words) line += (line.empty() ? "" : " ") + word;
    return line;
  }

  // A line armed by "meanwhile", run from inside the component's message processing.
  void RunFromEvent(const std::vector<std::string>& words) {
    Print("> (meanwhile) " + Join(words));
    if (!Command(words)) Print("script error: " + Join(words));
  }

  void SkipBlock(const std::vector<std::string>& lines, std::size_t& i) {
    while (i < lines.size()) {
      const auto words = SplitWords(lines[i++]);
      if (!words.empty() && words[0] == "end") return;
    }
  }

  bool Fail(const std::string& line) {
    quiet_ = false;
    Print("script error: " + line);
    return false;
  }

  bool Command(const std::vector<std::string>& w) {
    const std::string& c = w[0];
    const std::size_t n = w.size();
    if (c == "echo") {
      std::string text;
      for (std::size_t k = 1; k < n; ++k) text += (k > 1 ? " " : "") + w[k];
      Print(text);
      return true;
    }
    if ((c == "register" || c == "unregister") && n == 2) return Register(c, w[1]);
    if (c == "meanwhile" && n >= 3) {
      long ms = 0;
      if (!ParseNumber(w[1], ms) || ms < 0) return false;
      return events_.Arm(static_cast<UINT>(ms), std::vector<std::string>(w.begin() + 2, w.end()));
    }
    if (c == "remove" && n == 2) {
      const std::wstring path = Wide(w[1]);
      const bool removed = DeleteFileW(path.c_str()) || RemoveDirectoryW(path.c_str());
      Print(std::string("remove: ") + (removed ? "done" : "failed"));
      return true;
    }
    if (c == "offer") return Offer(w);
    if (c == "create" && (n == 2 || (n == 3 && w[2] == "bare"))) return Create(w[1], n == 2);
    if (c == "init" && n == 1) return Init();
    if (c == "done" && n == 1) return Check([&] { Print("Done: " + Hr(init_done_->Done())); });
    if (c == "release" && n == 1) return Release();
    if (c == "refs" && n == 1) {
      Print("refs: " + std::to_string(connection_ ? connection_->HeldByComponent() : 0));
      return true;
    }
    if (c == "canunload" && n == 1) return CanUnload();
    if (c == "memory" && n == 2) return Memory(w[1]);
    if (c == "clock" && n == 2) {
      const auto now = std::chrono::steady_clock::now();
      if (w[1] == "start") {
        clock_ = now;
      } else {
        Print(w[1] + " ms " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now - clock_).count()));
      }
      return true;
    }
    if (c == "errors" && n == 1) {
      Print("errors: " + std::to_string(connection_ ? connection_->ErrorCount() : 0));
      return true;
    }
    if (!ext_) {
      Print("no object");
      return true;
    }
    if (c == "nprops" && n == 1) {
      long count = -7;
      const HRESULT hr = ext_->GetNProps(&count);
      Print("GetNProps: " + Hr(hr) + " " + std::to_string(count));
      return true;
    }
    if (c == "nmethods" && n == 1) {
      long count = -7;
      const HRESULT hr = ext_->GetNMethods(&count);
      Print("GetNMethods: " + Hr(hr) + " " + std::to_string(count));
      return true;
    }
    if ((c == "findprop" || c == "findmethod") && n == 2) {
      Bstr name(common::FromUtf8(w[1]));
      long number = -7;
      const HRESULT hr = c == "findprop" ? ext_->FindProp(name.Get(), &number) : ext_->FindMethod(name.Get(), &number);
      Print((c == "findprop" ? "FindProp: " : "FindMethod: ") + Hr(hr) + " " + std::to_string(number));
      return true;
    }
    if (c == "get" && n == 2) {
      const long p = Property(w[1]);
      Variant v;
      const HRESULT hr = ext_->GetPropVal(p, v.Get());
      Print("GetPropVal(" + std::to_string(p) + "): " + Hr(hr) + " " + DescribeVariant(*v.Get()));
      return true;
    }
    if (c == "set" && n == 3) {
      const long p = Property(w[1]);
      Variant v;
      if (!ParseValue(w[2], v.Get())) return false;
      const HRESULT hr = ext_->SetPropVal(p, v.Get());
      Print("SetPropVal(" + std::to_string(p) + ", " + DescribeVariant(*v.Get()) + "): " + Hr(hr));
      return true;
    }
    if ((c == "call" || c == "proc") && n >= 2) return Call(c == "call", w);
    if (c == "packets" && (n == 6 || (n == 7 && w[6] == "open"))) {
      long rows = 0, size = 0;
      const auto device = kept_values_.find(w[2].starts_with("$") ? w[2].substr(1) : std::string());
      if (device == kept_values_.end() || !ParseNumber(w[3], rows) || !ParseNumber(w[4], size) || size <= 0 ||
          (w[5] != "full" && w[5] != "partial"))
        return false;
      return UploadPackets(*ext_.Get(), Method(w[1]), device->second, rows, size, w[5] == "full", n == 6,
                           [this](const std::string& s) { Print(s); });
    }
    if (c == "upload" && n == 2) return UploadTable(*ext_.Get(), w[1], [this](const std::string& s) { Print(s); });
    if (c == "report" && n == 1) return ReadReport(*ext_.Get(), [this](const std::string& s) { Print(s); });
    if ((c == "table" || c == "floor") && n == 2) {
      long rows = 0;
      if (!ParseNumber(w[1], rows)) return false;
      return TimeCalls(*ext_.Get(), c == "table", rows, [this](const std::string& s) { Print(s); });
    }
    if (c == "choose" && n >= 2) return Choose(w);
    if (c == "chosen" && n == 1) {
      if (!chooser_) {
        Print("no choice armed");
        return true;
      }
      for (const auto& line : chooser_->Report()) Print(line);
      chooser_.reset();
      return true;
    }
    if ((c == "nparams" || c == "hasret") && n == 2) {
      const long m = Method(w[1]);
      if (c == "nparams") {
        long count = -7;
        const HRESULT hr = ext_->GetNParams(m, &count);
        Print("GetNParams(" + std::to_string(m) + "): " + Hr(hr) + " " + std::to_string(count));
      } else {
        BOOL flag = 7;
        const HRESULT hr = ext_->HasRetVal(m, &flag);
        Print("HasRetVal(" + std::to_string(m) + "): " + Hr(hr) + " " + std::to_string(flag));
      }
      return true;
    }
    if ((c == "readable" || c == "writable") && n == 2) {
      const long p = Property(w[1]);
      BOOL flag = 7;
      const HRESULT hr = c == "readable" ? ext_->IsPropReadable(p, &flag) : ext_->IsPropWritable(p, &flag);
      Print((c == "readable" ? "IsPropReadable(" : "IsPropWritable(") + std::to_string(p) + "): " + Hr(hr) + " " +
            std::to_string(flag));
      return true;
    }
    if (c == "defvalue" && n == 3) {
      long m = Method(w[1]), k = 0;
      if (!ParseNumber(w[2], k)) return false;
      Variant v = Variant::Int(7);
      const HRESULT hr = ext_->GetParamDefValue(m, k, v.Get());
      Print("GetParamDefValue(" + std::to_string(m) + ", " + std::to_string(k) + "): " + Hr(hr) + " " +
            DescribeVariant(*v.Get()));
      return true;
    }
    if ((c == "propname" || c == "methodname") && n == 2) {
      Bstr name;
      const HRESULT hr = c == "propname" ? ext_->GetPropName(Property(w[1]), 0, name.Put())
                                         : ext_->GetMethodName(Method(w[1]), 0, name.Put());
      Print((c == "propname" ? "GetPropName: " : "GetMethodName: ") + Hr(hr) + " " + Quote(name.Text()));
      return true;
    }
    return false;
  }

  template <class F>
  bool Check(F body) {
    if (!init_done_) {
      Print("no object");
      return true;
    }
    body();
    return true;
  }

  long Property(const std::string& word) {
    long number = 0;
    if (ParseNumber(word, number)) return number;
    Bstr name(common::FromUtf8(word));
    ext_->FindProp(name.Get(), &number);
    return number;
  }
  long Method(const std::string& word) {
    long number = 0;
    if (ParseNumber(word, number)) return number;
    Bstr name(common::FromUtf8(word));
    ext_->FindMethod(name.Get(), &number);
    return number;
  }

  bool Register(const std::string& verb, const std::string& path) {
    HMODULE module = LoadLibraryW(Wide(path).c_str());
    if (!module) {
      Print(verb + ": cannot load (" + std::to_string(GetLastError()) + ")");
      return true;
    }
    using Entry = HRESULT(STDAPICALLTYPE*)();
    const auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(GetProcAddress(module, verb == "register" ? "DllRegisterServer" : "DllUnregisterServer")));
    Print(verb + ": " + (entry ? Hr(entry()) : std::string("no entry")));
    FreeLibrary(module);
    return true;
  }

  bool Offer(const std::vector<std::string>& w) {
    offers_ = Offers{};
    for (std::size_t k = 1; k < w.size(); ++k) {
      if (w[k] == "all") continue;
      if (w[k] == "-ErrorLog") offers_.error_log = false;
      else if (w[k] == "-StatusLine") offers_.status_line = false;
      else if (w[k] == "-AsyncEvent") offers_.async_event = false;
      else if (w[k] == "-ExtWnds") offers_.ext_windows = false;
      else return false;
    }
    return true;
  }

  bool Create(const std::string& prog_id, bool full) {
    ext_.Reset();
    init_done_.Reset();
    const HRESULT found = CLSIDFromProgID(Wide(prog_id).c_str(), &clsid_);
    if (FAILED(found)) {
      Print("CLSIDFromProgID: " + Hr(found));
      return true;
    }
    const HRESULT hr =
        CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER, terminals::IID_IInitDone, init_done_.PutVoid());
    Print("CoCreateInstance: " + Hr(hr));
    if (FAILED(hr)) return true;
    ext_ = init_done_.As<ILanguageExtender>(terminals::IID_ILanguageExtender);
    if (!ext_) Print("ILanguageExtender: not offered");
    if (!full) return true;
    Init();
    SafeArray info = SafeArray::OfVariants(1);
    SAFEARRAY* raw = info.Get();
    const HRESULT got = init_done_->GetInfo(&raw);
    Variant element;
    LONG zero = 0;
    SafeArrayGetElement(info.Get(), &zero, element.Put());
    Print("GetInfo: " + Hr(got) + " " + DescribeVariant(*element.Get()));
    if (ext_) {
      Bstr name;
      const HRESULT named = ext_->RegisterExtensionAs(name.Put());
      Print("RegisterExtensionAs: " + Hr(named) + " " + Quote(name.Text()));
    }
    return true;
  }

  bool Init() {
    return Check([&] {
      // A fresh connection for each Init, as a host does for each component object.
      if (connection_) retired_.push_back(std::move(connection_));
      connection_ = std::make_unique<Connection>(offers_, [this](const std::string& s) { Print(s); });
      connection_->SetQuiet(quiet_);
      const HRESULT hr = init_done_->Init(connection_.get());
      Print("Init: " + Hr(hr) + " refs " + std::to_string(connection_->HeldByComponent()));
    });
  }

  bool Release() {
    ext_.Reset();
    if (!init_done_) {
      Print("no object");
      return true;
    }
    const ULONG left = init_done_.Detach()->Release();
    const long held = connection_ ? connection_->HeldByComponent() : 0;
    Print("release: " + std::to_string(left) + " refs " + std::to_string(held));
    return true;
  }

  bool CanUnload() {
    using Entry = HRESULT(STDAPICALLTYPE*)();
    HMODULE modules[512];
    DWORD needed = 0;
    EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &needed);
    for (DWORD k = 0; k < needed / sizeof(HMODULE) && k < 512; ++k) {
      using GetClass = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
      const auto get = reinterpret_cast<GetClass>(reinterpret_cast<void*>(GetProcAddress(modules[k], "DllGetClassObject")));
      const auto can = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(modules[k], "DllCanUnloadNow")));
      if (!get || !can) continue;
      ComPtr<IClassFactory> factory;
      if (FAILED(get(clsid_, IID_IClassFactory, factory.PutVoid()))) continue;
      factory.Reset();
      Print("DllCanUnloadNow: " + Hr(can()));
      return true;
    }
    Print("DllCanUnloadNow: server not loaded");
    return true;
  }

  bool Memory(const std::string& what) {
    if (what == "begin") {
      memory_mark_ = PrivateBytes();
      return true;
    }
    if (what != "end") return false;
    const SIZE_T now = PrivateBytes();
    const long long growth = now > memory_mark_ ? static_cast<long long>((now - memory_mark_) / 1024) : 0;
    Print("memory growth KB: " + std::to_string(growth));
    return true;
  }

  bool Call(bool as_function, const std::vector<std::string>& w) {
    const long m = Method(w[1]);
    const std::size_t count = w.size() - 2;
    std::vector<Variant> originals(count);
    std::vector<std::pair<std::size_t, std::string>> kept;  // "out:NAME": what comes back is kept
    for (std::size_t k = 0; k < count; ++k) {
      const std::string& word = w[k + 2];
      if (word.starts_with("out:") && word.size() > 4) {
        kept.emplace_back(k, word.substr(4));
      } else if (word.starts_with("$")) {
        const auto found = kept_values_.find(word.substr(1));
        if (found == kept_values_.end()) return false;
        originals[k] = found->second;
      } else if (!ParseValue(word, originals[k].Get())) {
        return false;
      }
    }
    SafeArray params;
    if (count > 0) {
      params = SafeArray::OfVariants(static_cast<ULONG>(count));
      for (std::size_t k = 0; k < count; ++k) {
        LONG at = static_cast<LONG>(k);
        SafeArrayPutElement(params.Get(), &at, originals[k].Get());
      }
    }
    SAFEARRAY* raw = params.Get();
    std::string head;
    if (as_function) {
      Variant result = Variant::Text(u"unset");
      const HRESULT hr = ext_->CallAsFunc(m, result.Get(), &raw);
      head = "CallAsFunc(" + std::to_string(m) + "): " + Hr(hr) + " " + DescribeVariant(*result.Get());
    } else {
      head = "CallAsProc(" + std::to_string(m) + "): " + Hr(ext_->CallAsProc(m, &raw));
    }
    Print(head);
    for (std::size_t k = 0; k < count; ++k) {
      Variant now;
      LONG at = static_cast<LONG>(k);
      SafeArrayGetElement(params.Get(), &at, now.Put());
      const std::string after = DescribeVariant(*now.Get());
      if (after != DescribeVariant(*originals[k].Get())) Print("  param " + std::to_string(k + 1) + ": " + after);
      for (const auto& [index, name] : kept)
        if (index == k) kept_values_[name] = now;
    }
    return true;
  }

  bool Choose(const std::vector<std::string>& w) {
    long entry = 0;
    DocumentChooser::Action action = DocumentChooser::Action::DoubleClick;
    if (w.size() == 2 && w[1] == "cancel") {
      action = DocumentChooser::Action::Cancel;
    } else if (w.size() == 3 && w[1] == "close" && ParseNumber(w[2], entry)) {
      action = DocumentChooser::Action::Close;
    } else if (w.size() != 2 || !ParseNumber(w[1], entry)) {
      return false;
    }
    chooser_ = std::make_unique<DocumentChooser>(action, entry);
    return true;
  }

  std::map<std::string, Variant> kept_values_;
  std::unique_ptr<DocumentChooser> chooser_;
  HostEvents events_{[this](const std::vector<std::string>& words) { RunFromEvent(words); }};
  std::chrono::steady_clock::time_point clock_ = std::chrono::steady_clock::now();
  bool quiet_ = false;
  Offers offers_;
  CLSID clsid_{};
  std::unique_ptr<Connection> connection_;
  std::vector<std::unique_ptr<Connection>> retired_;
  ComPtr<IInitDone> init_done_;
  ComPtr<ILanguageExtender> ext_;
  SIZE_T memory_mark_ = 0;
};

}  // namespace
}  // namespace host_emulator

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc != 2) {
    std::fputs("usage: addin-host SCRIPT\n", stderr);
    return 2;
  }
  const auto bytes = common::ReadFileBytes(common::ToPath(common::win32::FromWide(argv[1])));
  if (!bytes) {
    std::fputs("addin-host: cannot read the script\n", stderr);
    return 2;
  }
  std::vector<std::string> lines;
  for (const auto& line : common::SplitLines(common::FromUtf8(*bytes))) lines.push_back(common::ToUtf8(line));
  if (!lines.empty() && lines[0].starts_with("\xEF\xBB\xBF")) lines[0].erase(0, 3);
  CoInitialize(nullptr);
  int rc = 0;
  {
    host_emulator::Emulator emulator;
    rc = emulator.Run(lines);
  }
  CoUninitialize();
  return rc;
}
