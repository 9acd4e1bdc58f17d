// addin-host.exe SCRIPT: loads a component the way the accounting host does and runs a script of
// calls, printing every result in a stable text form (UTF-8, one line each).
//
//   register PATH / unregister PATH    DllRegisterServer / DllUnregisterServer of that file
//   offer all | offer -ErrorLog -StatusLine -AsyncEvent -ExtWnds   what the next connection lacks
//   create PROGID [bare]               a new object; unless bare: Init, GetInfo, RegisterExtensionAs
//                                      (started with --native DLL: PROGID AddIn.CLASS is CLASS of
//                                      that DLL through Native API, so one script serves both)
//   create native DLL CLASS [bare]     a new object of CLASS through Native API: the DLL loaded as
//                                      the host loads it, GetClassObject, setMemManager; unless
//                                      bare: Init, GetInfo, RegisterExtensionAs, SetLocale
//   init / done / release              Init with a new connection, Done, the final release (COM's
//                                      last Release, Native API's DestroyObject)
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
//   canunload                          DllCanUnloadNow of the server of the last COM class created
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
// Every answer is printed in the words of the technology that gave it: an HRESULT's name from COM,
// true/false from Native API (nothing where Native API answers with a count or a number). Through
// Native API every misuse of the host's memory (a block freed twice or never allocated) is printed
// after the call that made it, as is every error, event and status line the component hands the
// connection; a misuse, or a block of the host's memory not given back by the run's end, fails
// the run (exit code 2).
//
//   addin-host [--native DLL] SCRIPT
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <psapi.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/text.h"
#include "common/win32/com_bstr.h"
#include "common/win32/com_ptr.h"
#include "testbed/host-emulator/ComObject_win.h"
#include "testbed/host-emulator/HostEvents_win.h"
#include "testbed/host-emulator/HostedObject.h"
#include "testbed/host-emulator/NativeObject_win.h"
#include "testbed/host-emulator/ScriptValue.h"
#include "testbed/host-emulator/Session_win.h"

namespace host_emulator {
namespace {

using common::win32::ComPtr;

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
  // native_dll: the DLL that "create AddIn.CLASS" reaches through Native API; empty: COM.
  explicit Emulator(std::string native_dll) : native_dll_(std::move(native_dll)) {}

  int Run(const std::vector<std::string>& lines) {
    std::size_t i = 0;
    const bool ran = RunBlock(lines, i, false);
    for (const auto& words : events_.Pending()) Print("meanwhile not run: " + Join(words));
    Retire();
    const bool sound = natives_.Sound([this](const std::string& s) { Print(s); });
    return ran && sound ? 0 : 2;
  }

 private:
  void Print(const std::string& s) {
    if (quiet_) return;
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  Printer Printing() {
    return [this](const std::string& s) { Print(s); };
  }

  void SetQuiet(bool quiet) {
    quiet_ = quiet;
    if (object_) object_->SetQuiet(quiet);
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
        SetQuiet(true);
        for (long k = 0; k < times; ++k) {
          i = body;
          if (!RunBlock(lines, i, true)) return false;
        }
        SetQuiet(was_quiet);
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
    SetQuiet(false);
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
    if (c == "create" && n >= 4 && w[1] == "native" && (n == 4 || (n == 5 && w[4] == "bare")))
      return CreateNative(w[2], w[3], n == 4);
    if (c == "create" && (n == 2 || (n == 3 && w[2] == "bare"))) return Create(w[1], n == 2);
    if (c == "refs" && n == 1) {
      Print("refs: " + std::to_string(object_ ? object_->ReferencesHeld() : 0));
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
      Print("errors: " + std::to_string(object_ ? object_->ErrorCount() : 0));
      return true;
    }
    if (!object_ || object_->Released()) {
      Print("no object");
      return true;
    }
    HostedObject& o = *object_;
    if (c == "init" && n == 1) {
      o.Init();
      return true;
    }
    if (c == "done" && n == 1) {
      o.Done();
      return true;
    }
    if (c == "release" && n == 1) {
      o.Release();
      return true;
    }
    if (c == "nprops" && n == 1) {
      const auto a = o.CountProps();
      Print("GetNProps: " + Head(a.said) + std::to_string(a.value));
      return true;
    }
    if (c == "nmethods" && n == 1) {
      const auto a = o.CountMethods();
      Print("GetNMethods: " + Head(a.said) + std::to_string(a.value));
      return true;
    }
    if ((c == "findprop" || c == "findmethod") && n == 2) {
      const std::u16string name = common::FromUtf8(w[1]);
      const auto a = c == "findprop" ? o.FindProp(name) : o.FindMethod(name);
      Print((c == "findprop" ? "FindProp: " : "FindMethod: ") + Head(a.said) + std::to_string(a.value));
      return true;
    }
    if (c == "get" && n == 2) {
      const long p = Property(w[1]);
      const auto a = o.GetProp(p);
      Print("GetPropVal(" + std::to_string(p) + "): " + Head(a.said) + Describe(a.value));
      return true;
    }
    if (c == "set" && n == 3) {
      const long p = Property(w[1]);
      ScriptValue v;
      if (!ParseValue(w[2], v)) return false;
      const Said said = o.SetProp(p, v);
      Print("SetPropVal(" + std::to_string(p) + ", " + Describe(v) + "): " + said.word);
      return true;
    }
    if ((c == "call" || c == "proc") && n >= 2) return Call(c == "call", w);
    if (c == "packets" && (n == 6 || (n == 7 && w[6] == "open"))) {
      long rows = 0, size = 0;
      const auto device = kept_values_.find(w[2].starts_with("$") ? w[2].substr(1) : std::string());
      if (device == kept_values_.end() || !ParseNumber(w[3], rows) || !ParseNumber(w[4], size) || size <= 0 ||
          (w[5] != "full" && w[5] != "partial"))
        return false;
      return UploadPackets(o, Method(w[1]), device->second, rows, size, w[5] == "full", n == 6, Printing());
    }
    if (c == "upload" && n == 2) return UploadTable(o, w[1], Printing());
    if (c == "report" && n == 1) return ReadReport(o, Printing());
    if ((c == "table" || c == "floor") && n == 2) {
      long rows = 0;
      if (!ParseNumber(w[1], rows)) return false;
      return TimeCalls(o, c == "table", rows, Printing());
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
      const auto a = c == "nparams" ? o.CountParams(m) : o.HasResult(m);
      Print((c == "nparams" ? "GetNParams(" : "HasRetVal(") + std::to_string(m) + "): " + Head(a.said) +
            std::to_string(a.value));
      return true;
    }
    if ((c == "readable" || c == "writable") && n == 2) {
      const long p = Property(w[1]);
      const auto a = c == "readable" ? o.IsReadable(p) : o.IsWritable(p);
      Print((c == "readable" ? "IsPropReadable(" : "IsPropWritable(") + std::to_string(p) + "): " + Head(a.said) +
            std::to_string(a.value));
      return true;
    }
    if (c == "defvalue" && n == 3) {
      long m = Method(w[1]), k = 0;
      if (!ParseNumber(w[2], k)) return false;
      const auto a = o.DefaultValue(m, k);
      Print("GetParamDefValue(" + std::to_string(m) + ", " + std::to_string(k) + "): " + Head(a.said) +
            Describe(a.value));
      return true;
    }
    if ((c == "propname" || c == "methodname") && n == 2) {
      const auto a = c == "propname" ? o.PropName(Property(w[1]), 0) : o.MethodName(Method(w[1]), 0);
      Print((c == "propname" ? "GetPropName: " : "GetMethodName: ") + Head(a.said) + Quote(a.value));
      return true;
    }
    return false;
  }

  long Property(const std::string& word) {
    long number = 0;
    if (ParseNumber(word, number)) return number;
    return object_->FindProp(common::FromUtf8(word)).value;
  }
  long Method(const std::string& word) {
    long number = 0;
    if (ParseNumber(word, number)) return number;
    return object_->FindMethod(common::FromUtf8(word)).value;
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

  // The object before keeps its connection alive: the component may still hold it.
  void Retire() {
    if (!object_) return;
    object_->Discard();
    retired_.push_back(std::move(object_));
  }

  bool Create(const std::string& prog_id, bool full) {
    if (!native_dll_.empty() && prog_id.starts_with("AddIn.")) return CreateNative(native_dll_, prog_id.substr(6), full);
    Retire();
    object_ = ComObject::Create(Wide(prog_id), full, offers_, quiet_, Printing(), clsid_);
    return true;
  }

  bool CreateNative(const std::string& dll, const std::string& class_name, bool full) {
    Retire();
    object_ = natives_.Create(Wide(dll), common::FromUtf8(class_name), full, quiet_, Printing());
    return true;
  }

  bool CanUnload() {
    // Only a COM object names a server; asking every module for a null class would reach stubs
    // that abort.
    if (IsEqualCLSID(clsid_, CLSID_NULL)) {
      Print("DllCanUnloadNow: no COM class in this run");
      return true;
    }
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
    std::vector<ScriptValue> originals(count);
    std::vector<std::pair<std::size_t, std::string>> kept;  // "out:NAME": what comes back is kept
    for (std::size_t k = 0; k < count; ++k) {
      const std::string& word = w[k + 2];
      if (word.starts_with("out:") && word.size() > 4) {
        kept.emplace_back(k, word.substr(4));
      } else if (word.starts_with("$")) {
        const auto found = kept_values_.find(word.substr(1));
        if (found == kept_values_.end()) return false;
        originals[k] = found->second;
      } else if (!ParseValue(word, originals[k])) {
        return false;
      }
    }
    std::vector<ScriptValue> params = originals;
    if (as_function) {
      const auto a = object_->CallAsFunction(m, params, ScriptValue::Text(u"unset"));
      Print("CallAsFunc(" + std::to_string(m) + "): " + Head(a.said) + Describe(a.value));
    } else {
      Print("CallAsProc(" + std::to_string(m) + "): " + object_->CallAsProcedure(m, params).word);
    }
    for (std::size_t k = 0; k < count; ++k) {
      const std::string after = Describe(params[k]);
      if (after != Describe(originals[k])) Print("  param " + std::to_string(k + 1) + ": " + after);
      for (const auto& [index, name] : kept)
        if (index == k) kept_values_[name] = params[k];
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

  std::string native_dll_;
  std::map<std::string, ScriptValue> kept_values_;
  std::unique_ptr<DocumentChooser> chooser_;
  HostEvents events_{[this](const std::vector<std::string>& words) { RunFromEvent(words); }};
  std::chrono::steady_clock::time_point clock_ = std::chrono::steady_clock::now();
  bool quiet_ = false;
  Offers offers_;
  CLSID clsid_{};
  NativeLibraries natives_;
  std::unique_ptr<HostedObject> object_;
  std::vector<std::unique_ptr<HostedObject>> retired_;
  SIZE_T memory_mark_ = 0;
};

}  // namespace
}  // namespace host_emulator

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  std::string native_dll;
  int script = 1;
  if (argc == 4 && std::wstring(argv[1]) == L"--native") {
    native_dll = common::ToUtf8(common::win32::FromWide(argv[2]));
    script = 3;
  }
  if (argc != script + 1) {
    std::fputs("usage: addin-host [--native DLL] SCRIPT\n", stderr);
    return 2;
  }
  const auto bytes = common::ReadFileBytes(common::ToPath(common::win32::FromWide(argv[script])));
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
    host_emulator::Emulator emulator(std::move(native_dll));
    rc = emulator.Run(lines);
  }
  CoUninitialize();
  return rc;
}
