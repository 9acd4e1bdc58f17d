#pragma once
// The rules of the host interface, apart from COM: search by name, property read and write,
// parameter counts, method calls, and the error reports that the host's error log receives.
// The component's member table answers every host technology through these.
#include <cstdint>
#include <memory>
#include <string>

#include "terminals/Value.h"
#include "terminals/ObjectModel.h"

namespace terminals {

// Result codes the host sees: S_OK and S_FALSE.
enum class Code : std::int32_t { Ok = 0, False = 1 };

class AddInRules {
 public:
  static constexpr std::int32_t kReportedMethodCount = 16;  // the 17th is found by name only

  // Every object model it creates works in `env`, which outlives them; errors and events go to
  // the environment's host port, under the component's name.
  explicit AddInRules(Environment& env);
  // The same rules under a name of their own, whatever the module's file is called.
  AddInRules(Environment& env, std::u16string extension_name);

  void Init();  // creates the object model
  void Done();  // destroys it
  T_vk_object* Object() { return object_.get(); }
  bool Started() const { return object_ != nullptr; }

  const std::u16string& ExtensionName() const { return extension_name_; }
  std::int32_t GetNProps() const { return T_vk_object::kPropertyCount; }
  std::int32_t GetNMethods() const { return kReportedMethodCount; }

  Code FindProp(const std::u16string& name, std::int32_t& number);
  Code FindMethod(const std::u16string& name, std::int32_t& number);
  Code GetPropVal(std::int32_t number, Value& out);
  Code SetPropVal(std::int32_t number, const Value& value);
  bool IsPropReadable(std::int32_t number) const;
  bool IsPropWritable(std::int32_t number) const;
  std::int32_t GetNParams(std::int32_t number);
  // `result` is set to the integer 0 first and receives the method's result.
  Code CallAsFunc(std::int32_t number, ParamArray* params, Value& result);

  // Trims the message and hands it to the error log; an empty one is dropped.
  void ReportError(const std::u16string& message);

 private:
  Code Find(std::u16string (*call)(T_vk_object&, std::int32_t, TMode), std::int32_t count,
            const std::u16string& name, std::int32_t& number);

  Environment& env_;
  std::u16string extension_name_;
  std::unique_ptr<T_vk_object> object_;
};

}  // namespace terminals
