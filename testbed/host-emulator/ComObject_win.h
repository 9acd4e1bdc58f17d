#pragma once
// The COM technology: an object made by CoCreateInstance from its ProgID, driven through
// IInitDone and ILanguageExtender, with a fresh host connection for each Init.
#include <windows.h>

#include <memory>
#include <string>

#include "common/win32/com_ptr.h"
#include "terminals/com/HostInterfaces_win.h"
#include "testbed/host-emulator/Connection_win.h"
#include "testbed/host-emulator/HostedObject.h"

namespace host_emulator {

std::string Hr(HRESULT hr);

class ComObject final : public HostedObject {
 public:
  // Prints what CoCreateInstance said, and unless bare what Init, GetInfo and
  // RegisterExtensionAs said; null when no object was made.
  static std::unique_ptr<ComObject> Create(const std::wstring& prog_id, bool full, Offers offers, bool quiet,
                                           Printer print, CLSID& clsid);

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
  void Discard() override {
    ext_.Reset();
    init_done_.Reset();
  }
  bool Released() const override { return !init_done_; }

  long ReferencesHeld() const override { return connection_ ? connection_->HeldByComponent() : 0; }
  long ErrorCount() const override { return connection_ ? connection_->ErrorCount() : 0; }
  void SetQuiet(bool quiet) override;

 private:
  ComObject(Offers offers, bool quiet, Printer print) : offers_(offers), quiet_(quiet), print_(std::move(print)) {}

  Offers offers_;
  bool quiet_;
  Printer print_;
  // Connections the component was given stay alive with this object: it may still hold them.
  std::unique_ptr<Connection> connection_;
  std::vector<std::unique_ptr<Connection>> retired_;
  common::win32::ComPtr<terminals::IInitDone> init_done_;
  common::win32::ComPtr<terminals::ILanguageExtender> ext_;
};

// Between the emulator's values and COM's.
void ToVariant(const ScriptValue& value, VARIANT* out);
ScriptValue FromVariant(const VARIANT& v);

}  // namespace host_emulator
