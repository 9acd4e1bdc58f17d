#pragma once
// The Native API technology: a DLL loaded as the accounting host loads an add-in, its five
// exports, and objects driven through their four interface tables, with the host's memory manager
// and connection (the testbed's doubles) behind them. What the component tells the connection and
// every misuse of the host's memory is printed after the call that caused it.
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "terminals/native/NativeAbi.h"
#include "testbed/host-emulator/HostedObject.h"
#include "testbed/native-host/CountingMemory.h"
#include "testbed/native-host/NativeLibrary_win.h"
#include "testbed/native-host/RecordingConnection.h"

namespace host_emulator {

// The DLLs loaded so far, each once and for the run, as the host keeps them.
class NativeLibraries {
 public:
  // Null when the DLL, an export or the object could not be had; what failed is printed.
  std::unique_ptr<HostedObject> Create(const std::wstring& dll, const std::u16string& class_name, bool full,
                                       bool quiet, Printer print);
  // At the run's end: false when the host's memory was misused or a block never came back.
  bool Sound(const Printer& print) const;

 private:
  const native_host::NativeLibrary* Load(const std::wstring& dll, const Printer& print);

  std::map<std::wstring, std::unique_ptr<native_host::NativeLibrary>> libraries_;
  // Every manager lives to the run's end: a component may free into it after its object is gone.
  std::vector<std::shared_ptr<native_host::CountingMemory>> memories_;
};

class NativeObject final : public HostedObject {
 public:
  NativeObject(const native_host::NativeLibrary& library, terminals::native::ComponentObject* object,
               std::shared_ptr<native_host::CountingMemory> memory, bool quiet, Printer print);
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
  void SetQuiet(bool quiet) override { quiet_ = quiet; }

  // Unless bare: Init, GetInfo, RegisterExtensionAs, SetLocale, as the host starts an object.
  void Start();

 private:
  using tVariant = terminals::native::tVariant;
  using Char = terminals::native::Char;

  void Say(const std::string& line) {
    if (!quiet_) print_(line);
  }
  // Prints what reached the connection and the memory manager since the last look.
  void Report();
  template <class F>
  auto Reported(F call) {
    auto answer = call();
    Report();
    return answer;
  }
  terminals::native::InitDoneInterface* InitDone() { return &object_->init_done; }
  terminals::native::LanguageExtenderInterface* Extender() { return &object_->language_extender; }
  const terminals::native::LanguageExtenderTable& Table() { return *object_->language_extender.table; }
  // Reads a value the component handed back and gives its memory back to the manager.
  ScriptValue TakeBack(tVariant& v);
  // A parameter after the call: the host frees the text it handed over (unless the component
  // left it in place, when TakeBack does), then reads what is there now.
  ScriptValue TakeBackParameter(tVariant& v, const tVariant& handed);
  // A host value, its text in the manager's memory as the host hands it.
  void HandOver(const ScriptValue& value, tVariant& out);
  std::u16string TakeName(const Char* name);
  // Destroys the object; `say` prints what DestroyObject answered.
  void Destroy(bool say);

  const native_host::NativeLibrary& library_;
  terminals::native::ComponentObject* object_;
  std::shared_ptr<native_host::CountingMemory> memory_;
  bool quiet_;
  Printer print_;
  // A fresh connection for each Init, as a host does; the earlier ones stay, the component may
  // still hold them.
  std::vector<std::unique_ptr<native_host::RecordingConnection>> connections_;
  std::size_t errors_seen_ = 0, events_seen_ = 0, memory_errors_seen_ = 0;
  std::u16string status_seen_;
};

}  // namespace host_emulator
