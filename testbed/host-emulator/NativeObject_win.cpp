#include "testbed/host-emulator/NativeObject_win.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text.h"

namespace host_emulator {

using native::Char;
using native::tVariant;

namespace {

// ---- The memory manager's and the connection's tables: the component calls them.

HostMemoryManager& MemoryOf(native::MemoryManager* self) { return *static_cast<HostMemoryManager*>(self); }

bool TERMINALS_NATIVE_CALL AllocMemory(native::MemoryManager* self, void** out, unsigned long bytes) {
  if (!out) {
    MemoryOf(self).Misuse("AllocMemory without a place for the pointer");
    return false;
  }
  *out = MemoryOf(self).Allocate(bytes);
  return *out != nullptr;
}

void TERMINALS_NATIVE_CALL FreeMemory(native::MemoryManager* self, void** block) {
  if (!block) {
    MemoryOf(self).Misuse("FreeMemory without a pointer");
    return;
  }
  MemoryOf(self).Free(*block);
  *block = nullptr;
}

const native::MemoryManagerTable kMemoryTable{nullptr, &AllocMemory, &FreeMemory};

std::u16string TextOf(const Char* text) { return text ? std::u16string(text) : std::u16string(); }

HostConnection& ConnectionOf(native::Connection* self) { return *static_cast<HostConnection*>(self); }

bool TERMINALS_NATIVE_CALL AddError(native::Connection* self, unsigned short code, const Char* source,
                                    const Char* description, long scode) {
  HostConnection& c = ConnectionOf(self);
  c.CountError();
  char head[96];
  std::snprintf(head, sizeof head, "error-log: wCode=%u scode=0x%08lX", static_cast<unsigned>(code),
                static_cast<unsigned long>(scode));
  c.Say(std::string(head) + " source=" + Quote(TextOf(source)) + " description=" + Quote(TextOf(description)));
  return true;
}

bool TERMINALS_NATIVE_CALL Read(native::Connection*, Char*, tVariant*, long*, Char**) { return false; }
bool TERMINALS_NATIVE_CALL Write(native::Connection*, Char*, tVariant*) { return false; }
bool TERMINALS_NATIVE_CALL RegisterProfileAs(native::Connection*, Char*) { return true; }
bool TERMINALS_NATIVE_CALL SetEventBufferDepth(native::Connection* self, long depth) {
  ConnectionOf(self).depth = depth;
  return true;
}
long TERMINALS_NATIVE_CALL GetEventBufferDepth(native::Connection* self) { return ConnectionOf(self).depth; }

bool TERMINALS_NATIVE_CALL ExternalEvent(native::Connection* self, Char* source, Char* message, Char* data) {
  ConnectionOf(self).Say("event: source=" + Quote(TextOf(source)) + " message=" + Quote(TextOf(message)) +
                         " data=" + Quote(TextOf(data)));
  return true;
}

void TERMINALS_NATIVE_CALL CleanEventBuffer(native::Connection*) {}

bool TERMINALS_NATIVE_CALL SetStatusLine(native::Connection* self, Char* text) {
  ConnectionOf(self).Say("status-line: " + Quote(TextOf(text)));
  return true;
}

void TERMINALS_NATIVE_CALL ResetStatusLine(native::Connection* self) { ConnectionOf(self).Say("status-line: reset"); }

// The message box and the platform's facts, for a component that asks.
bool TERMINALS_NATIVE_CALL Confirm(native::MessageBoxHost* self, const Char* text, tVariant* answer) {
  static_cast<HostConnection::Box*>(self)->owner->Say("confirm: " + Quote(TextOf(text)));
  if (answer) {
    answer->vt = native::VtBool;
    answer->bVal = true;
  }
  return true;
}

bool TERMINALS_NATIVE_CALL Alert(native::MessageBoxHost* self, const Char* text) {
  static_cast<HostConnection::Box*>(self)->owner->Say("alert: " + Quote(TextOf(text)));
  return true;
}

const native::MessageBoxTable kMessageBoxTable{&Confirm, &Alert};

const native::PlatformInfo kPlatform{u"8.3.25.1000", u"addin-host", 1};
const native::PlatformInfo* TERMINALS_NATIVE_CALL GetPlatformInfo(native::PlatformInfoHost*) { return &kPlatform; }
const native::PlatformInfoTable kPlatformTable{&GetPlatformInfo};

void* TERMINALS_NATIVE_CALL GetInterface(native::Connection* self, native::HostInterfaceKind which);

const native::ConnectionTable kConnectionTable{
    nullptr,          &AddError,         &Read,          &Write,           &RegisterProfileAs, &SetEventBufferDepth,
    &GetEventBufferDepth, &ExternalEvent, &CleanEventBuffer, &SetStatusLine, &ResetStatusLine, &GetInterface};

}  // namespace

// ---- HostMemoryManager

HostMemoryManager::HostMemoryManager(Printer print) : print_(std::move(print)) { table = &kMemoryTable; }

HostMemoryManager::~HostMemoryManager() {
  for (void* block : blocks_) std::free(block);
}

void* HostMemoryManager::Allocate(std::size_t bytes) {
  void* block = std::malloc(bytes ? bytes : 1);
  if (!block) return nullptr;
  blocks_.insert(block);
  freed_.erase(block);  // the address is in use again
  return block;
}

void HostMemoryManager::Free(void* block) {
  if (!block) return;
  if (blocks_.erase(block) == 1) {
    std::free(block);
    freed_.insert(block);
    return;
  }
  char where[32];
  std::snprintf(where, sizeof where, "%p", block);
  Misuse(std::string(freed_.count(block) ? "a block freed twice: " : "a block the host never allocated freed: ") +
         where);
}

void HostMemoryManager::Misuse(const std::string& what) {
  ++misuses_;
  print_("memory manager: " + what);
}

// ---- HostConnection

namespace {
void* TERMINALS_NATIVE_CALL GetInterface(native::Connection* self, native::HostInterfaceKind which) {
  return ConnectionOf(self).Interface(which);
}
}  // namespace

HostConnection::HostConnection(Printer print) : print_(std::move(print)) {
  table = &kConnectionTable;
  box_.table = &kMessageBoxTable;
  box_.owner = this;
  platform_.table = &kPlatformTable;
}

void* HostConnection::Interface(native::HostInterfaceKind which) {
  switch (which) {
    case native::HostMessageBox: return static_cast<native::MessageBoxHost*>(&box_);
    case native::HostPlatformInfo: return &platform_;
    default: return nullptr;  // attached information: this host has none
  }
}

// ---- NativeLibraries

const NativeLibraries::Library* NativeLibraries::Load(const std::wstring& dll, const Printer& print) {
  if (const auto found = libraries_.find(dll); found != libraries_.end()) return &found->second;
  Library lib;
  lib.module = LoadLibraryW(dll.c_str());
  if (!lib.module) {
    print("LoadLibrary: failed (" + std::to_string(GetLastError()) + ")");
    return nullptr;
  }
  const auto entry = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(lib.module, name)); };
  lib.get_class_names = reinterpret_cast<native::GetClassNamesFn>(entry(native::kGetClassNamesExport));
  lib.get_class_object = reinterpret_cast<native::GetClassObjectFn>(entry(native::kGetClassObjectExport));
  lib.destroy_object = reinterpret_cast<native::DestroyObjectFn>(entry(native::kDestroyObjectExport));
  lib.set_capabilities =
      reinterpret_cast<native::SetPlatformCapabilitiesFn>(entry(native::kSetPlatformCapabilitiesExport));
  lib.get_attach_type = reinterpret_cast<native::GetAttachTypeFn>(entry(native::kGetAttachTypeExport));
  if (!lib.get_class_names || !lib.get_class_object || !lib.destroy_object || !lib.set_capabilities ||
      !lib.get_attach_type) {
    print("LoadLibrary: the five Native API exports are not all there");
    FreeLibrary(lib.module);
    return nullptr;
  }
  // The host asks these once, when it loads the DLL.
  print("GetClassNames: " + Quote(TextOf(lib.get_class_names())));
  print("GetAttachType: " + std::to_string(static_cast<int>(lib.get_attach_type())));
  print("SetPlatformCapabilities: " +
        std::to_string(static_cast<int>(lib.set_capabilities(native::CapabilitiesLevel3))));
  return &libraries_.emplace(dll, lib).first->second;
}

std::unique_ptr<HostedObject> NativeLibraries::Create(const std::wstring& dll, const std::u16string& class_name,
                                                      bool full, bool quiet, Printer print) {
  const Library* lib = Load(dll, print);
  if (!lib) return nullptr;
  native::ComponentObject* object = nullptr;
  const long made = lib->get_class_object(class_name.c_str(), &object);
  print("GetClassObject: " + std::to_string(made));
  if (!made || !object) return nullptr;
  auto memory = std::make_shared<HostMemoryManager>(print);
  memories_.push_back(memory);
  auto hosted = std::make_unique<NativeObject>(*lib, object, memory, quiet, print);
  if (full) hosted->Start();
  return hosted;
}

bool NativeLibraries::Sound(const Printer& print) const {
  long misuses = 0;
  std::size_t left = 0;
  for (const auto& m : memories_) misuses += m->Misuses(), left += m->Outstanding();
  if (misuses) print("memory manager: " + std::to_string(misuses) + " misuses in the run");
  if (left) print("memory manager: " + std::to_string(left) + " blocks never given back");
  return misuses == 0 && left == 0;
}

// ---- NativeObject

NativeObject::NativeObject(const NativeLibraries::Library& library, native::ComponentObject* object,
                           std::shared_ptr<HostMemoryManager> memory, bool quiet, Printer print)
    : library_(library), object_(object), memory_(std::move(memory)), quiet_(quiet), print_(std::move(print)) {
  const bool given = InitDone()->table->setMemManager(InitDone(), static_cast<native::MemoryManager*>(memory_.get()));
  Say(std::string("setMemManager: ") + (given ? "true" : "false"));
}

NativeObject::~NativeObject() { Destroy(false); }

void NativeObject::Start() {
  Init();
  Say("GetInfo: " + std::to_string(InitDone()->table->GetInfo(InitDone())));
  Char* name = nullptr;
  const bool named = Table().RegisterExtensionAs(Extender(), &name);
  Say(std::string("RegisterExtensionAs: ") + (named ? "true " : "false ") + Quote(TakeName(name)));
  object_->locale.table->SetLocale(&object_->locale, u"ru_RU");
  object_->user_language.table->SetUserInterfaceLanguageCode(&object_->user_language, u"ru");
}

void NativeObject::Init() {
  // A fresh connection for each Init, as a host does for each component object.
  if (connection_) retired_.push_back(std::move(connection_));
  connection_ = std::make_unique<HostConnection>(print_);
  connection_->SetQuiet(quiet_);
  const bool ok = InitDone()->table->Init(InitDone(), static_cast<native::Connection*>(connection_.get()));
  Say(std::string("Init: ") + (ok ? "true" : "false"));
}

void NativeObject::Done() {
  InitDone()->table->Done(InitDone());
  Say("Done");
}

void NativeObject::Destroy(bool say) {
  if (!object_) return;
  native::ComponentObject* object = object_;
  const long answer = library_.destroy_object(&object);
  if (say) Say("DestroyObject: " + std::to_string(answer) + (object ? " (the pointer left set)" : ""));
  object_ = nullptr;
}

void NativeObject::Release() { Destroy(true); }

void NativeObject::Discard() { Destroy(false); }

long NativeObject::ErrorCount() const {
  long errors = connection_ ? connection_->Errors() : 0;
  for (const auto& c : retired_) errors += c->Errors();
  return errors;
}

void NativeObject::SetQuiet(bool quiet) {
  quiet_ = quiet;
  if (connection_) connection_->SetQuiet(quiet);
}

std::u16string NativeObject::TakeName(const Char* name) {
  if (!name) return {};
  std::u16string text(name);
  memory_->Free(const_cast<Char*>(name));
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

Answer<long> NativeObject::CountProps() { return {kNumber, Table().GetNProps(Extender())}; }
Answer<long> NativeObject::CountMethods() { return {kNumber, Table().GetNMethods(Extender())}; }
Answer<long> NativeObject::FindProp(const std::u16string& name) {
  return {kNumber, Table().FindProp(Extender(), name.c_str())};
}
Answer<long> NativeObject::FindMethod(const std::u16string& name) {
  return {kNumber, Table().FindMethod(Extender(), name.c_str())};
}
Answer<std::u16string> NativeObject::PropName(long number, long alias) {
  return {kNumber, TakeName(Table().GetPropName(Extender(), number, alias))};
}
Answer<std::u16string> NativeObject::MethodName(long number, long alias) {
  return {kNumber, TakeName(Table().GetMethodName(Extender(), number, alias))};
}

Answer<ScriptValue> NativeObject::GetProp(long number) {
  tVariant v;
  std::memset(&v, 0, sizeof v);
  const bool ok = Table().GetPropVal(Extender(), number, &v);
  return {Bool(ok), TakeBack(v)};
}

Said NativeObject::SetProp(long number, const ScriptValue& value) {
  tVariant v;
  HandOver(value, v);
  const bool ok = Table().SetPropVal(Extender(), number, &v);
  TakeBack(v);  // the host's own value goes back to its memory
  return Bool(ok);
}

Answer<long> NativeObject::IsReadable(long number) { return {kNumber, Table().IsPropReadable(Extender(), number)}; }
Answer<long> NativeObject::IsWritable(long number) { return {kNumber, Table().IsPropWritable(Extender(), number)}; }
Answer<long> NativeObject::CountParams(long method) { return {kNumber, Table().GetNParams(Extender(), method)}; }
Answer<long> NativeObject::HasResult(long method) { return {kNumber, Table().HasRetVal(Extender(), method)}; }

Answer<ScriptValue> NativeObject::DefaultValue(long method, long param) {
  tVariant v;
  std::memset(&v, 0, sizeof v);
  const bool ok = Table().GetParamDefValue(Extender(), method, param, &v);
  return {Bool(ok), TakeBack(v)};
}

Answer<ScriptValue> NativeObject::CallAsFunction(long method, std::vector<ScriptValue>& params, const ScriptValue&) {
  std::vector<tVariant> array(params.size());
  for (std::size_t k = 0; k < params.size(); ++k) HandOver(params[k], array[k]);
  tVariant result;
  std::memset(&result, 0, sizeof result);
  const bool ok = Table().CallAsFunc(Extender(), method, &result, array.empty() ? nullptr : array.data(),
                                     static_cast<long>(array.size()));
  for (std::size_t k = 0; k < params.size(); ++k) params[k] = TakeBack(array[k]);
  return {Bool(ok), TakeBack(result)};
}

Said NativeObject::CallAsProcedure(long method, std::vector<ScriptValue>& params) {
  std::vector<tVariant> array(params.size());
  for (std::size_t k = 0; k < params.size(); ++k) HandOver(params[k], array[k]);
  const bool ok =
      Table().CallAsProc(Extender(), method, array.empty() ? nullptr : array.data(), static_cast<long>(array.size()));
  for (std::size_t k = 0; k < params.size(); ++k) params[k] = TakeBack(array[k]);
  return Bool(ok);
}

}  // namespace host_emulator
