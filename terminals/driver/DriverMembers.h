#pragma once
// The equipment driver class: no properties, the driver's methods in both languages. Every host
// technology is answered from here.
#include <memory>
#include <string>

#include "terminals/driver/DeviceWork.h"
#include "terminals/driver/DriverDescription.h"
#include "terminals/driver/TerminalsDriver.h"
#include "terminals/MemberTable.h"

namespace terminals::driver {

class DriverMembers final : public MemberTable {
 public:
  // `work` and `host` outlive the table; the driver itself is made at Start. The class is known
  // by the fixed component name with the driver's suffix unless the host technology names it
  // otherwise.
  DriverMembers(DeviceWork& work, DescriptionFacts facts, AnsiCodec codec, HostSink& host);
  DriverMembers(DeviceWork& work, DescriptionFacts facts, AnsiCodec codec, HostSink& host, std::u16string name);

  const std::u16string& ExtensionName() const override { return name_; }
  void Start() override;
  void Stop() override { driver_.reset(); }

  std::int32_t PropertyCount() const override { return 0; }
  std::int32_t FindProperty(const std::u16string&) override { return -1; }
  std::optional<std::u16string> PropertyName(std::int32_t, Alias) override { return std::nullopt; }
  bool GetProperty(std::int32_t, Value& out) override;
  bool SetProperty(std::int32_t, const Value&) override { return false; }
  bool IsReadable(std::int32_t) const override { return false; }
  bool IsWritable(std::int32_t) const override { return false; }

  std::int32_t MethodCount() const override;
  std::int32_t FindMethod(const std::u16string& name) override;
  std::optional<std::u16string> MethodName(std::int32_t number, Alias alias) override;
  std::int32_t ParamCount(std::int32_t method) override;
  bool ParamDefault(std::int32_t method, std::int32_t param, Value& out) override;
  bool HasResult(std::int32_t method) override;
  bool Call(std::int32_t method, ParamArray* params, Value& result) override;

  void TellLoadFailure(const std::u16string& text) override { host_.ReportError(name_, text); }

 private:
  DeviceWork& work_;
  DescriptionFacts facts_;
  AnsiCodec codec_;
  HostSink& host_;
  std::u16string name_;
  std::unique_ptr<TerminalsDriver> driver_;
};

}  // namespace terminals::driver
