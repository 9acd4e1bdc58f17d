#pragma once
// The Native API technology: a DLL loaded as the accounting host loads an add-in, its five
// exports, and objects driven through their four interface tables, with the host's memory manager
// and connection behind them.
#include <windows.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "terminals/native/NativeAbi.h"
#include "testbed/host-emulator/HostedObject.h"

namespace host_emulator {

namespace native = terminals::native;

// The host's memory manager: hands out blocks, takes back only its own, each once. A misuse is
// printed when it happens and kept, so that the run fails at its end.
class HostMemoryManager final : public native::MemoryManager {
 public:
  explicit HostMemoryManager(Printer print);
  ~HostMemoryManager();
  HostMemoryManager(const HostMemoryManager&) = delete;
  HostMemoryManager& operator=(const HostMemoryManager&) = delete;

  void* Allocate(std::size_t bytes);
  // The host's own frees take the same checks as the component's.
  void Free(void* block);
  std::size_t Outstanding() const { return blocks_.size(); }
  long Misuses() const { return misuses_; }
  void Misuse(const std::string& what);

 private:
  Printer print_;
  std::set<void*> blocks_;
  std::set<void*> freed_;
  long misuses_ = 0;
};

// The host's connection given to Init: prints every error, event and status line it receives.
class HostConnection final : public native::Connection {
 public:
  explicit HostConnection(Printer print);
  HostConnection(const HostConnection&) = delete;
  HostConnection& operator=(const HostConnection&) = delete;
  long Errors() const { return errors_; }
  void SetQuiet(bool quiet) { quiet_ = quiet; }
  void Say(const std::string& line) {
    if (!quiet_) print_(line);
  }
  void CountError() { ++errors_; }
  // GetInterface's answer: the message box, the platform's facts, or null.
  void* Interface(native::HostInterfaceKind which);
  long depth = 1;

  struct Box : native::MessageBoxHost {
    HostConnection* owner;
  };

 private:
  Printer print_;
  Box box_{};
  native::PlatformInfoHost platform_{};
  long errors_ = 0;
  bool quiet_ = false;
};

class NativeObject;

// The DLLs loaded so far, each once and for the run, as the host keeps them.
class NativeLibraries {
 public:
  // Null when the DLL, an export or the object could not be had; what failed is printed.
  std::unique_ptr<HostedObject> Create(const std::wstring& dll, const std::u16string& class_name, bool full,
                                       bool quiet, Printer print);
  // At the run's end: false when any object's host memory was misused.
  bool Sound(const Printer& print) const;

  struct Library {
    HMODULE module = nullptr;
    native::GetClassNamesFn get_class_names = nullptr;
    native::GetClassObjectFn get_class_object = nullptr;
    native::DestroyObjectFn destroy_object = nullptr;
    native::SetPlatformCapabilitiesFn set_capabilities = nullptr;
    native::GetAttachTypeFn get_attach_type = nullptr;
  };

 private:
  const Library* Load(const std::wstring& dll, const Printer& print);

  std::map<std::wstring, Library> libraries_;
  // Every manager lives to the run's end: a component may free into it after its object is gone.
  std::vector<std::shared_ptr<HostMemoryManager>> memories_;
};

class NativeObject final : public HostedObject {
 public:
  NativeObject(const NativeLibraries::Library& library, native::ComponentObject* object,
               std::shared_ptr<HostMemoryManager> memory, bool quiet, Printer print);
  ~NativeObject() override;

  Answer<long> CountProps() override;
  Answer<long> CountMethods() override;
  Answer<long> FindProp(const std::u16string& name) override;
  Answer<long> FindMethod(const std::u16string& name) override;
  Answer<std::u16string> PropName(long number, long alias) override;
  Answer<std::u16string> MethodName(long number, long alias) override;
  Answer<ScriptValue> GetProp(long number) override;
  Said SetProp(long number, const ScriptValue& value) override;
  Answer<long> IsReadable(long number) override;
  Answer<long> IsWritable(long number) override;
  Answer<long> CountParams(long method) override;
  Answer<long> HasResult(long method) override;
  Answer<ScriptValue> DefaultValue(long method, long param) override;
  Answer<ScriptValue> CallAsFunction(long method, std::vector<ScriptValue>& params,
                                     const ScriptValue& before) override;
  Said CallAsProcedure(long method, std::vector<ScriptValue>& params) override;

  void Init() override;
  void Done() override;
  void Release() override;
  void Discard() override;
  bool Released() const override { return object_ == nullptr; }

  long ReferencesHeld() const override { return 0; }  // Native API counts no references
  long ErrorCount() const override;
  void SetQuiet(bool quiet) override;

  // Unless bare: Init, GetInfo, RegisterExtensionAs, SetLocale, as the host starts an object.
  void Start();
  void Say(const std::string& line) {
    if (!quiet_) print_(line);
  }

 private:
  native::InitDoneInterface* InitDone() { return &object_->init_done; }
  native::LanguageExtenderInterface* Extender() { return &object_->language_extender; }
  const native::LanguageExtenderTable& Table() { return *object_->language_extender.table; }
  // Reads a value the component handed back and gives its memory back to the manager.
  ScriptValue TakeBack(native::tVariant& v);
  // A host value, its text in the manager's memory as the host hands it.
  void HandOver(const ScriptValue& value, native::tVariant& out);
  std::u16string TakeName(const native::Char* name);
  // Destroys the object; `say` prints what DestroyObject answered.
  void Destroy(bool say);

  const NativeLibraries::Library& library_;
  native::ComponentObject* object_;
  std::shared_ptr<HostMemoryManager> memory_;
  bool quiet_;
  Printer print_;
  std::unique_ptr<HostConnection> connection_;
  std::vector<std::unique_ptr<HostConnection>> retired_;
};

}  // namespace host_emulator
