#include "testbed/host-emulator/NativeObject_win.h"

#include <cstdio>
#include <cstring>

#include "common/text.h"

namespace host_emulator {

namespace native = terminals::native;
using native::Char;
using native::tVariant;

// ---- NativeLibraries

const native_host::NativeLibrary* NativeLibraries::Load(const std::wstring& dll, const Printer& print) {
  if (const auto found = libraries_.find(dll); found != libraries_.end()) return found->second.get();
  auto lib = std::make_unique<native_host::NativeLibrary>(dll);
  if (!lib->Module()) {
    print("LoadLibrary: failed (" + std::to_string(GetLastError()) + ")");
    return nullptr;
  }
  if (!lib->Complete()) {
    print("LoadLibrary: the five Native API exports are not all there");
    return nullptr;
  }
  // The host asks these once, when it loads the DLL.
  const Char* names = lib->get_class_names();
  print("GetClassNames: " + Quote(names ? std::u16string(names) : std::u16string()));
  print("GetAttachType: " + std::to_string(static_cast<int>(lib->get_attach_type())));
  print("SetPlatformCapabilities: " +
        std::to_string(static_cast<int>(lib->set_platform_capabilities(native::CapabilitiesLevel3))));
  return libraries_.emplace(dll, std::move(lib)).first->second.get();
}

std::unique_ptr<HostedObject> NativeLibraries::Create(const std::wstring& dll, const std::u16string& class_name,
                                                      bool full, bool quiet, Printer print) {
  const native_host::NativeLibrary* lib = Load(dll, print);
  if (!lib) return nullptr;
  native::ComponentObject* object = nullptr;
  const long made = lib->get_class_object(class_name.c_str(), &object);
  print("GetClassObject: " + std::to_string(made));
  if (!made || !object) return nullptr;
  auto memory = std::make_shared<native_host::CountingMemory>();
  memories_.push_back(memory);
  auto hosted = std::make_unique<NativeObject>(*lib, object, memory, quiet, print);
  if (full) hosted->Start();
  return hosted;
}

bool NativeLibraries::Sound(const Printer& print) const {
  std::size_t misuses = 0, left = 0;
  for (const auto& m : memories_) misuses += m->Errors().size(), left += m->Outstanding();
  if (misuses) print("memory manager: " + std::to_string(misuses) + " misuses in the run");
  if (left) print("memory manager: " + std::to_string(left) + " blocks never given back");
  return misuses == 0 && left == 0;
}

// ---- NativeObject

NativeObject::NativeObject(const native_host::NativeLibrary& library, native::ComponentObject* object,
                           std::shared_ptr<native_host::CountingMemory> memory, bool quiet, Printer print)
    : library_(library), object_(object), memory_(std::move(memory)), quiet_(quiet), print_(std::move(print)) {
  const bool given = InitDone()->table->setMemManager(InitDone(), memory_->Manager());
  Say(std::string("setMemManager: ") + (given ? "true" : "false"));
}

NativeObject::~NativeObject() { Destroy(false); }

void NativeObject::Report() {
  for (; memory_errors_seen_ < memory_->Errors().size(); ++memory_errors_seen_)
    Say("memory manager: " + memory_->Errors()[memory_errors_seen_]);
  if (connections_.empty()) return;
  const native_host::RecordingConnection& c = *connections_.back();
  for (; errors_seen_ < c.Errors().size(); ++errors_seen_) {
    const native_host::ErrorReport& e = c.Errors()[errors_seen_];
    char head[96];
    std::snprintf(head, sizeof head, "error-log: wCode=%u scode=0x%08lX", static_cast<unsigned>(e.code),
                  static_cast<unsigned long>(e.scode));
    Say(std::string(head) + " source=" + Quote(e.source) + " description=" + Quote(e.description));
  }
  for (; events_seen_ < c.Events().size(); ++events_seen_) {
    const native_host::HostEvent& e = c.Events()[events_seen_];
    Say("event: source=" + Quote(e.source) + " message=" + Quote(e.message) + " data=" + Quote(e.data));
  }
  if (c.StatusLine() != status_seen_) {
    status_seen_ = c.StatusLine();
    Say("status-line: " + Quote(status_seen_));
  }
}

void NativeObject::Start() {
  Init();
  Say("GetInfo: " + std::to_string(InitDone()->table->GetInfo(InitDone())));
  Char* name = nullptr;
  const bool named = Table().RegisterExtensionAs(Extender(), &name);
  Say(std::string("RegisterExtensionAs: ") + (named ? "true " : "false ") + Quote(TakeName(name)));
  object_->locale.table->SetLocale(&object_->locale, u"ru_RU");
  object_->user_language.table->SetUserInterfaceLanguageCode(&object_->user_language, u"ru");
  Report();
}

void NativeObject::Init() {
  connections_.push_back(std::make_unique<native_host::RecordingConnection>());
  errors_seen_ = events_seen_ = 0;
  status_seen_.clear();
  const bool ok = InitDone()->table->Init(InitDone(), connections_.back()->Get());
  Report();
  Say(std::string("Init: ") + (ok ? "true" : "false"));
}

void NativeObject::Done() {
  InitDone()->table->Done(InitDone());
  Report();
  Say("Done");
}

void NativeObject::Destroy(bool say) {
  if (!object_) return;
  native::ComponentObject* object = object_;
  const long answer = library_.destroy_object(&object);
  object_ = nullptr;
  Report();
  if (say) Say("DestroyObject: " + std::to_string(answer) + (object ? " (the pointer left set)" : ""));
}

void NativeObject::Release() { Destroy(true); }

void NativeObject::Discard() { Destroy(false); }

long NativeObject::ErrorCount() const {
  std::size_t errors = 0;
  for (const auto& c : connections_) errors += c->Errors().size();
  return static_cast<long>(errors);
}

std::u16string NativeObject::TakeName(const Char* name) {
  if (!name) return {};  // nothing handed over
  std::u16string text(name);
  memory_->Free(name);
  return text;
}

ScriptValue NativeObject::TakeBack(tVariant& v) {
  ScriptValue s;
  switch (v.vt) {
    case native::VtEmpty: break;
    case native::VtNull: s.kind = ScriptValue::Kind::Null; break;
    case native::VtI4: s = ScriptValue::Int(v.lVal); break;
    case native::VtR8: s = ScriptValue::Real(v.dblVal); break;
    case native::VtBool: s = ScriptValue::Bool(v.bVal); break;
    case native::VtPwstr:
      s = ScriptValue::Text(v.pwstrVal ? std::u16string(v.pwstrVal, v.wstrLen) : std::u16string());
      memory_->Free(v.pwstrVal);
      break;
    default: {
      char buf[48];
      std::snprintf(buf, sizeof buf, "TV %u", static_cast<unsigned>(v.vt));
      s.kind = ScriptValue::Kind::Other;
      s.other = buf;
      if ((v.vt == native::VtPstr || v.vt == native::VtBlob) && v.pstrVal) memory_->Free(v.pstrVal);
    }
  }
  std::memset(&v, 0, sizeof v);
  return s;
}

ScriptValue NativeObject::TakeBackParameter(tVariant& v, const tVariant& handed) {
  // The host's own text goes back to its memory by the host's hand, whatever the component
  // wrote over it; what the component wrote there is then read and freed as any answer.
  const bool replaced = handed.vt == native::VtPwstr && handed.pwstrVal &&
                        !(v.vt == native::VtPwstr && v.pwstrVal == handed.pwstrVal);
  if (replaced) memory_->Free(handed.pwstrVal);
  return TakeBack(v);
}

void NativeObject::HandOver(const ScriptValue& value, tVariant& out) {
  std::memset(&out, 0, sizeof out);
  switch (value.kind) {
    case ScriptValue::Kind::Null: out.vt = native::VtNull; break;
    case ScriptValue::Kind::Int:
      out.vt = native::VtI4;
      out.lVal = value.integer;
      break;
    case ScriptValue::Kind::Real:
      out.vt = native::VtR8;
      out.dblVal = value.real;
      break;
    case ScriptValue::Kind::Bool:
      out.vt = native::VtBool;
      out.bVal = value.boolean;
      break;
    case ScriptValue::Kind::Text: {
      auto* text = static_cast<Char*>(memory_->Allocate((value.text.size() + 1) * sizeof(Char)));
      if (!text) break;  // the memory refused: the component gets an empty value
      std::memcpy(text, value.text.c_str(), (value.text.size() + 1) * sizeof(Char));
      out.vt = native::VtPwstr;
      out.pwstrVal = text;
      out.wstrLen = static_cast<std::uint32_t>(value.text.size());
      break;
    }
    case ScriptValue::Kind::Empty:
    case ScriptValue::Kind::Other: break;
  }
}

namespace {

Said Bool(bool answer) { return Said{answer, answer ? "true" : "false"}; }
// A count or a number is the whole answer.
constexpr Said kNumber{true, ""};

}  // namespace

Answer<long> NativeObject::CountProps() { return {kNumber, Reported([&] { return Table().GetNProps(Extender()); })}; }
Answer<long> NativeObject::CountMethods() { return {kNumber, Reported([&] { return Table().GetNMethods(Extender()); })}; }
Answer<long> NativeObject::FindProp(const std::u16string& name) {
  return {kNumber, Reported([&] { return Table().FindProp(Extender(), name.c_str()); })};
}
Answer<long> NativeObject::FindMethod(const std::u16string& name) {
  return {kNumber, Reported([&] { return Table().FindMethod(Extender(), name.c_str()); })};
}
Answer<std::u16string> NativeObject::PropName(long number, long alias) {
  return {kNumber, Reported([&] { return TakeName(Table().GetPropName(Extender(), number, alias)); })};
}
Answer<std::u16string> NativeObject::MethodName(long number, long alias) {
  return {kNumber, Reported([&] { return TakeName(Table().GetMethodName(Extender(), number, alias)); })};
}

Answer<ScriptValue> NativeObject::GetProp(long number) {
  tVariant v;
  std::memset(&v, 0, sizeof v);
  const bool ok = Table().GetPropVal(Extender(), number, &v);
  Report();
  return {Bool(ok), TakeBack(v)};
}

Said NativeObject::SetProp(long number, const ScriptValue& value) {
  tVariant v;
  HandOver(value, v);
  const tVariant handed = v;
  const bool ok = Table().SetPropVal(Extender(), number, &v);
  Report();
  TakeBackParameter(v, handed);
  return Bool(ok);
}

Answer<long> NativeObject::IsReadable(long number) { return {kNumber, Reported([&] { return Table().IsPropReadable(Extender(), number); })}; }
Answer<long> NativeObject::IsWritable(long number) { return {kNumber, Reported([&] { return Table().IsPropWritable(Extender(), number); })}; }
Answer<long> NativeObject::CountParams(long method) { return {kNumber, Reported([&] { return Table().GetNParams(Extender(), method); })}; }
Answer<long> NativeObject::HasResult(long method) { return {kNumber, Reported([&] { return Table().HasRetVal(Extender(), method); })}; }

Answer<ScriptValue> NativeObject::DefaultValue(long method, long param) {
  tVariant v;
  std::memset(&v, 0, sizeof v);
  const bool ok = Table().GetParamDefValue(Extender(), method, param, &v);
  Report();
  return {Bool(ok), TakeBack(v)};
}

Answer<ScriptValue> NativeObject::CallAsFunction(long method, std::vector<ScriptValue>& params, const ScriptValue&) {
  std::vector<tVariant> array(params.size());
  for (std::size_t k = 0; k < params.size(); ++k) HandOver(params[k], array[k]);
  const std::vector<tVariant> handed = array;
  tVariant result;
  std::memset(&result, 0, sizeof result);
  const bool ok = Table().CallAsFunc(Extender(), method, &result, array.empty() ? nullptr : array.data(),
                                     static_cast<long>(array.size()));
  Report();
  for (std::size_t k = 0; k < params.size(); ++k) params[k] = TakeBackParameter(array[k], handed[k]);
  return {Bool(ok), TakeBack(result)};
}

Said NativeObject::CallAsProcedure(long method, std::vector<ScriptValue>& params) {
  std::vector<tVariant> array(params.size());
  for (std::size_t k = 0; k < params.size(); ++k) HandOver(params[k], array[k]);
  const std::vector<tVariant> handed = array;
  const bool ok =
      Table().CallAsProc(Extender(), method, array.empty() ? nullptr : array.data(), static_cast<long>(array.size()));
  Report();
  for (std::size_t k = 0; k < params.size(); ++k) params[k] = TakeBackParameter(array[k], handed[k]);
  return Bool(ok);
}

}  // namespace host_emulator
