#pragma once
// The component's own class: its 40 properties and 17 methods through the object model's rules,
// with the names the host may list by number. Every host technology is answered from here.
#include <string>

#include "terminals/AddInRules.h"
#include "terminals/MemberTable.h"

namespace terminals {

class ComponentMembers final : public MemberTable {
 public:
  // The object model works in `env`, which outlives this table. The class is known by its fixed
  // name unless the host technology names it otherwise.
  explicit ComponentMembers(Environment& env);
  ComponentMembers(Environment& env, std::u16string extension_name);

  const std::u16string& ExtensionName() const override { return rules_.ExtensionName(); }
  void Start() override { rules_.Init(); }
  void Stop() override { rules_.Done(); }

  std::int32_t PropertyCount() const override { return rules_.GetNProps(); }
  std::int32_t FindProperty(const std::u16string& name) override;
  std::optional<std::u16string> PropertyName(std::int32_t number, Alias alias) override;
  bool GetProperty(std::int32_t number, Value& out) override;
  bool SetProperty(std::int32_t number, const Value& value) override;
  bool IsReadable(std::int32_t number) const override { return rules_.Started() && rules_.IsPropReadable(number); }
  bool IsWritable(std::int32_t number) const override { return rules_.Started() && rules_.IsPropWritable(number); }

  std::int32_t MethodCount() const override { return T_vk_object::kMethodCount; }
  // PayCardKazKom, the last, was never counted: its hosts find it by name.
  std::int32_t ListedMethodCount() const override { return rules_.GetNMethods(); }
  std::int32_t FindMethod(const std::u16string& name) override;
  std::optional<std::u16string> MethodName(std::int32_t number, Alias alias) override;
  std::int32_t ParamCount(std::int32_t method) override { return rules_.GetNParams(method); }
  bool ParamDefault(std::int32_t method, std::int32_t param, Value& out) override;
  bool HasResult(std::int32_t method) override;
  bool Call(std::int32_t method, ParamArray* params, Value& result) override;

  void TellLoadFailure(const std::u16string& text) override { rules_.ReportError(text); }

 private:
  AddInRules rules_;
};

}  // namespace terminals
