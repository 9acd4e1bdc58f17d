#pragma once
// One add-in object as a Native API host sees it: the four interface pointers at its head, each
// with its table in the host's layout, and behind them the translation of every call into the
// class's member table. Portable: the DLL's exports only create and destroy these objects.
// No failure crosses into the host: a call that cannot be answered answers false (or nothing)
// and tells the host's error log why.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "terminals/ComponentServices.h"
#include "terminals/MemberTable.h"
#include "terminals/native/NativeAbi.h"
#include "terminals/native/NativeValues.h"

namespace terminals::native {

// The host's error code of every report, and the failure code it carries.
inline constexpr unsigned short kErrorReportCode = 1006;
inline constexpr long kErrorReportScode = static_cast<long>(static_cast<std::int32_t>(0x80004005u));

class NativeComponent final : private HostSink {
 public:
  // `intake` reads what only the system can read of the host's values.
  NativeComponent(ComponentServices& services, ValueIntake intake, std::unique_ptr<MemberTable> members);
  ~NativeComponent() override;
  NativeComponent(const NativeComponent&) = delete;
  NativeComponent& operator=(const NativeComponent&) = delete;

  // The address the host holds; the object owning it.
  ComponentObject* Object() { return &head_.interfaces; }
  static NativeComponent* Owner(ComponentObject* object);

  // The calls, as the tables hand them on.
  bool Init(void* connection);
  bool SetMemManager(void* memory_manager);
  long GetInfo() const { return kInterfaceVersion; }
  void Done();

  bool RegisterExtensionAs(Char** name);
  long GetNProps();
  long FindProp(const Char* name);
  const Char* GetPropName(long number, long alias);
  bool GetPropVal(long number, tVariant* value);
  bool SetPropVal(long number, tVariant* value);
  bool IsPropReadable(long number);
  bool IsPropWritable(long number);
  long GetNMethods();
  long FindMethod(const Char* name);
  const Char* GetMethodName(long number, long alias);
  long GetNParams(long method);
  bool GetParamDefValue(long method, long param, tVariant* value);
  bool HasRetVal(long method);
  bool CallAsProc(long method, tVariant* params, long count);
  bool CallAsFunc(long method, tVariant* result, tVariant* params, long count);

  // The component's texts are Russian whatever the host's language: both are taken and kept.
  void SetLocale(const Char* locale);
  void SetUserInterfaceLanguageCode(const Char* code);

 private:
  // Standard layout, so that each interface finds its way back to the object.
  struct Head {
    ComponentObject interfaces;
    NativeComponent* owner;
  };
  template <class Interface>
  friend NativeComponent& OwnerOf(Interface* self, std::size_t offset);

  template <class Answer, class Body>
  Answer Guarded(Answer failed, Body body);
  const Char* NameAnswer(const std::optional<std::u16string>& name);

  // HostSink
  void ReportError(const std::u16string& source, const std::u16string& description) override;
  void ExternalEvent(const std::u16string& source, const std::u16string& message,
                     const std::u16string& data) override;

  Head head_;
  ComponentServices& services_;
  ValueIntake intake_;
  std::unique_ptr<MemberTable> members_;
  Connection* connection_ = nullptr;
  bool started_ = false;  // between Init and Done
  HostMemory memory_;
  std::u16string locale_;
  std::u16string language_code_;
};

}  // namespace terminals::native
