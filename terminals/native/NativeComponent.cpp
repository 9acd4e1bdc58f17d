#include "terminals/native/NativeComponent.h"

#include <cstddef>
#include <limits>
#include <type_traits>

#include "terminals/HostCallGuard.h"
#include "terminals/exchange/Error.h"

namespace terminals::native {

template <class Interface>
NativeComponent& OwnerOf(Interface* self, std::size_t offset) {
  auto* head = reinterpret_cast<NativeComponent::Head*>(reinterpret_cast<char*>(self) - offset);
  return *head->owner;
}

namespace {

// The host's numbers are `long`; the member tables count in 32 bits. A number beyond them names
// nothing, as -1 does.
std::int32_t Number(long n) {
  if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max()) return -1;
  return static_cast<std::int32_t>(n);
}

Alias AliasOf(long alias) { return alias == 0 ? Alias::English : Alias::Russian; }

// Each interface's offset in the object, for the way back from the pointer the host called.
constexpr std::size_t kInitDone = offsetof(ComponentObject, init_done);
constexpr std::size_t kExtender = offsetof(ComponentObject, language_extender);
constexpr std::size_t kLocale = offsetof(ComponentObject, locale);
constexpr std::size_t kLanguage = offsetof(ComponentObject, user_language);

// The tables: every entry hands the call to the object behind the interface.
struct InitDoneCalls {
  using Self = InitDoneInterface;
  static bool TERMINALS_NATIVE_CALL Init(Self* s, void* connection) { return OwnerOf(s, kInitDone).Init(connection); }
  static bool TERMINALS_NATIVE_CALL SetMemManager(Self* s, void* memory) {
    return OwnerOf(s, kInitDone).SetMemManager(memory);
  }
  static long TERMINALS_NATIVE_CALL GetInfo(Self* s) { return OwnerOf(s, kInitDone).GetInfo(); }
  static void TERMINALS_NATIVE_CALL Done(Self* s) { OwnerOf(s, kInitDone).Done(); }
};

struct ExtenderCalls {
  using Self = LanguageExtenderInterface;
  static NativeComponent& Of(Self* s) { return OwnerOf(s, kExtender); }
  static bool TERMINALS_NATIVE_CALL RegisterExtensionAs(Self* s, Char** name) { return Of(s).RegisterExtensionAs(name); }
  static long TERMINALS_NATIVE_CALL GetNProps(Self* s) { return Of(s).GetNProps(); }
  static long TERMINALS_NATIVE_CALL FindProp(Self* s, const Char* name) { return Of(s).FindProp(name); }
  static const Char* TERMINALS_NATIVE_CALL GetPropName(Self* s, long n, long alias) {
    return Of(s).GetPropName(n, alias);
  }
  static bool TERMINALS_NATIVE_CALL GetPropVal(Self* s, long n, tVariant* v) { return Of(s).GetPropVal(n, v); }
  static bool TERMINALS_NATIVE_CALL SetPropVal(Self* s, long n, tVariant* v) { return Of(s).SetPropVal(n, v); }
  static bool TERMINALS_NATIVE_CALL IsPropReadable(Self* s, long n) { return Of(s).IsPropReadable(n); }
  static bool TERMINALS_NATIVE_CALL IsPropWritable(Self* s, long n) { return Of(s).IsPropWritable(n); }
  static long TERMINALS_NATIVE_CALL GetNMethods(Self* s) { return Of(s).GetNMethods(); }
  static long TERMINALS_NATIVE_CALL FindMethod(Self* s, const Char* name) { return Of(s).FindMethod(name); }
  static const Char* TERMINALS_NATIVE_CALL GetMethodName(Self* s, long n, long alias) {
    return Of(s).GetMethodName(n, alias);
  }
  static long TERMINALS_NATIVE_CALL GetNParams(Self* s, long n) { return Of(s).GetNParams(n); }
  static bool TERMINALS_NATIVE_CALL GetParamDefValue(Self* s, long n, long p, tVariant* v) {
    return Of(s).GetParamDefValue(n, p, v);
  }
  static bool TERMINALS_NATIVE_CALL HasRetVal(Self* s, long n) { return Of(s).HasRetVal(n); }
  static bool TERMINALS_NATIVE_CALL CallAsProc(Self* s, long n, tVariant* params, long count) {
    return Of(s).CallAsProc(n, params, count);
  }
  static bool TERMINALS_NATIVE_CALL CallAsFunc(Self* s, long n, tVariant* result, tVariant* params, long count) {
    return Of(s).CallAsFunc(n, result, params, count);
  }
};

void TERMINALS_NATIVE_CALL SetLocaleCall(LocaleInterface* s, const Char* locale) {
  OwnerOf(s, kLocale).SetLocale(locale);
}
void TERMINALS_NATIVE_CALL SetLanguageCall(UserLanguageInterface* s, const Char* code) {
  OwnerOf(s, kLanguage).SetUserInterfaceLanguageCode(code);
}

constexpr InitDoneTable kInitDoneTable = {nullptr, &InitDoneCalls::Init, &InitDoneCalls::SetMemManager,
                                          &InitDoneCalls::GetInfo, &InitDoneCalls::Done};
constexpr LanguageExtenderTable kExtenderTable = {
    nullptr,
    &ExtenderCalls::RegisterExtensionAs,
    &ExtenderCalls::GetNProps,
    &ExtenderCalls::FindProp,
    &ExtenderCalls::GetPropName,
    &ExtenderCalls::GetPropVal,
    &ExtenderCalls::SetPropVal,
    &ExtenderCalls::IsPropReadable,
    &ExtenderCalls::IsPropWritable,
    &ExtenderCalls::GetNMethods,
    &ExtenderCalls::FindMethod,
    &ExtenderCalls::GetMethodName,
    &ExtenderCalls::GetNParams,
    &ExtenderCalls::GetParamDefValue,
    &ExtenderCalls::HasRetVal,
    &ExtenderCalls::CallAsProc,
    &ExtenderCalls::CallAsFunc,
};
constexpr LocaleTable kLocaleTable = {nullptr, &SetLocaleCall};
constexpr UserLanguageTable kLanguageTable = {nullptr, &SetLanguageCall};

}  // namespace

NativeComponent::NativeComponent(ComponentServices& services, ValueIntake intake, std::unique_ptr<MemberTable> members)
    : head_{{{&kInitDoneTable}, {&kExtenderTable}, {&kLocaleTable}, {&kLanguageTable}}, this},
      services_(services),
      intake_(intake),
      members_(std::move(members)) {
  static_assert(std::is_standard_layout_v<Head>);
  static_assert(offsetof(Head, interfaces) == 0);
}

// A host that destroys the object without Done still gets back what Done gives back: the members
// stop and the terminal's control (with its helper process) goes. The host may be gone by now, so
// nothing is told to it.
NativeComponent::~NativeComponent() {
  if (!started_) return;
  connection_ = nullptr;
  Done();
}

NativeComponent* NativeComponent::Owner(ComponentObject* object) {
  return object ? reinterpret_cast<Head*>(object)->owner : nullptr;
}

// Runs one host call with the members' reports routed to this object's host. Whatever escapes
// is told to the host, and the call answers `failed`.
template <class Answer, class Body>
Answer NativeComponent::Guarded(Answer failed, Body body) {
  HostRouter::CallScope reports_to_this_host(services_.Host(), *this);
  return GuardHostCallTelling(failed, body, [&](const std::u16string& why) {
    try {
      ReportError(members_->ExtensionName(), why);
    } catch (...) {
      // Telling the host must not fail its call.
    }
  });
}

const Char* NativeComponent::NameAnswer(const std::optional<std::u16string>& name) {
  if (!name || !memory_.Present()) return nullptr;
  return memory_.CopyText(*name);
}

bool NativeComponent::Init(void* connection) {
  connection_ = static_cast<Connection*>(connection);
  started_ = true;
  return Guarded(false, [&] {
    members_->Start();
    if (auto failure = services_.TakeLoadLogFailure()) members_->TellLoadFailure(*failure);
    return true;
  });
}

bool NativeComponent::SetMemManager(void* memory_manager) {
  memory_.Reset(static_cast<MemoryManager*>(memory_manager));
  return memory_manager != nullptr;
}

void NativeComponent::Done() {
  // The control goes even when the members could not stop cleanly.
  Guarded(false, [&] {
    members_->Stop();
    return true;
  });
  Guarded(false, [&] {
    services_.ReleaseControl();
    return true;
  });
  connection_ = nullptr;
  started_ = false;
}

bool NativeComponent::RegisterExtensionAs(Char** name) {
  if (!name || !memory_.Present()) return false;
  return Guarded(false, [&] {
    *name = memory_.CopyText(members_->ExtensionName());
    return true;
  });
}

long NativeComponent::GetNProps() {
  return Guarded(0L, [&] { return static_cast<long>(members_->PropertyCount()); });
}

long NativeComponent::FindProp(const Char* name) {
  if (!name) return -1;
  return Guarded(-1L, [&] { return static_cast<long>(members_->FindProperty(NulEndedText(name))); });
}

const Char* NativeComponent::GetPropName(long number, long alias) {
  return Guarded(static_cast<const Char*>(nullptr),
                 [&] { return NameAnswer(members_->PropertyName(Number(number), AliasOf(alias))); });
}

bool NativeComponent::GetPropVal(long number, tVariant* value) {
  if (!value) return false;
  return Guarded(false, [&] {
    Value v;
    const bool ok = members_->GetProperty(Number(number), v);
    ToNative(v, *value, memory_);
    return ok;
  });
}

bool NativeComponent::SetPropVal(long number, tVariant* value) {
  if (!value) return false;
  return Guarded(false, [&] { return members_->SetProperty(Number(number), FromNative(*value, intake_)); });
}

bool NativeComponent::IsPropReadable(long number) {
  return Guarded(false, [&] { return members_->IsReadable(Number(number)); });
}

bool NativeComponent::IsPropWritable(long number) {
  return Guarded(false, [&] { return members_->IsWritable(Number(number)); });
}

long NativeComponent::GetNMethods() {
  return Guarded(0L, [&] { return static_cast<long>(members_->MethodCount()); });
}

long NativeComponent::FindMethod(const Char* name) {
  if (!name) return -1;
  return Guarded(-1L, [&] { return static_cast<long>(members_->FindMethod(NulEndedText(name))); });
}

const Char* NativeComponent::GetMethodName(long number, long alias) {
  return Guarded(static_cast<const Char*>(nullptr),
                 [&] { return NameAnswer(members_->MethodName(Number(number), AliasOf(alias))); });
}

long NativeComponent::GetNParams(long method) {
  return Guarded(0L, [&] { return static_cast<long>(members_->ParamCount(Number(method))); });
}

bool NativeComponent::GetParamDefValue(long method, long param, tVariant* value) {
  if (!value) return false;
  return Guarded(false, [&] {
    Value v;
    const bool has_default = members_->ParamDefault(Number(method), Number(param), v);
    ToNative(v, *value, memory_);
    return has_default;
  });
}

bool NativeComponent::HasRetVal(long method) {
  return Guarded(false, [&] { return members_->HasResult(Number(method)); });
}

// A method called as a procedure runs as it does as a function; its result is not handed back.
bool NativeComponent::CallAsProc(long method, tVariant* params, long count) {
  return Guarded(false, [&] {
    NativeParams host_params(params, count, memory_, intake_);
    Value ignored;
    return members_->Call(Number(method), &host_params, ignored);
  });
}

bool NativeComponent::CallAsFunc(long method, tVariant* result, tVariant* params, long count) {
  if (!result) return false;
  return Guarded(false, [&] {
    NativeParams host_params(params, count, memory_, intake_);
    Value v;
    const bool ok = members_->Call(Number(method), &host_params, v);
    ToNative(v, *result, memory_);
    return ok;
  });
}

void NativeComponent::SetLocale(const Char* locale) {
  Guarded(false, [&] {
    locale_ = NulEndedText(locale);
    return true;
  });
}

void NativeComponent::SetUserInterfaceLanguageCode(const Char* code) {
  Guarded(false, [&] {
    language_code_ = NulEndedText(code);
    return true;
  });
}

void NativeComponent::ReportError(const std::u16string& source, const std::u16string& description) {
  if (!connection_ || !connection_->table || !connection_->table->AddError) return;
  connection_->table->AddError(connection_, kErrorReportCode, source.c_str(), description.c_str(), kErrorReportScode);
}

void NativeComponent::ExternalEvent(const std::u16string& source, const std::u16string& message,
                                    const std::u16string& data) {
  if (!connection_ || !connection_->table || !connection_->table->ExternalEvent) return;
  // The host's entry takes writable texts: copies of ours.
  std::u16string s = source, m = message, d = data;
  if (!connection_->table->ExternalEvent(connection_, s.data(), m.data(), d.data()))
    throw Error(ErrorKind::HostRefused, u"Хост отклонил внешнее событие " + message);
}

}  // namespace terminals::native
