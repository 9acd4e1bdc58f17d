#pragma once
// The object model the host sees: 40 properties and 17 methods, each a member function that
// answers six requests told apart by the mode.
#include <cstdint>
#include <string>

#include "terminals/Value.h"
#include "terminals/exchange/Environment.h"

namespace terminals {

enum TMode { m_rus_name = 0, m_eng_name = 1, m_get_value = 2, m_set_value = 3, m_n_params = 4, m_execute = 5 };

// The host's parameter array while one method call runs.
class ParamArray {
 public:
  virtual ~ParamArray() = default;
  // False when there is no such element.
  virtual bool Get(std::int32_t index, Value& out) const = 0;
  virtual bool Put(std::int32_t index, const Value& value) = 0;
  // When the element is text: copies it over `out`, reusing its storage, and answers true.
  virtual bool GetText(std::int32_t index, std::u16string& out) const {
    (void)index;
    (void)out;
    return false;
  }
};

class T_vk_object {
 public:
  using Member = std::u16string (T_vk_object::*)(TMode);
  static constexpr std::int32_t kPropertyCount = 40;
  static constexpr std::int32_t kMethodCount = 17;

  // The member function of property or method number n (0-based), or null outside the range.
  static Member Property(std::int32_t n);
  static Member Method(std::int32_t n);

  // Every member reaches the outside and the component's shared state through `env`, which
  // outlives the object.
  explicit T_vk_object(Environment& env);

  // Fields in their declaration order, with their initial values.
  Value g_Value = Value::Text(u"");
  std::int32_t g_NParams = 0;
  ParamArray* g_Params = nullptr;  // valid only during one method call; not owned
  std::u16string g_Event;
  std::u16string g_Event_Data;
  std::int32_t g_DeviceEbanble = 0;
  std::int32_t g_Result = 0;
  std::int32_t g_NumberPort = 0;
  std::int32_t g_SpeedChange = 0;
  std::int32_t g_SpeedPort = 0;
  std::int32_t g_Parity = 0;
  std::int32_t g_BitData = 0;
  std::int32_t g_StopBit = 0;
  std::int32_t g_TimeOut = 0;
  std::int32_t g_NumberForm = 0;
  bool g_ShowProgress = false;
  bool start_begin_report = false;
  std::u16string g_field;
  std::int32_t g_CountRecord = 0;
  std::u16string f1;
  std::u16string f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16;
  double f2 = 0.0;
  std::int32_t f3 = 0;
  bool oddbool = false;
  std::u16string g_ResultDescription;

  // Parameter access; the index counts from 0, the messages name the parameter from 1.
  std::u16string GetParamString(std::int32_t index);
  // GetParamString written over `out`; for values handed over many times, without a new string each.
  void GetParamStringInto(std::int32_t index, std::u16string& out);
  std::int32_t GetParamInteger(std::int32_t index);
  void PutParam(std::int32_t index, const Value& value);

  // Properties, in the host's numbering 0 .. 39.
  std::u16string prop1(TMode m);
  std::u16string prop2(TMode m);
  std::u16string prop3(TMode m);
  std::u16string prop4(TMode m);
  std::u16string prop5(TMode m);
  std::u16string prop6(TMode m);
  std::u16string prop7(TMode m);
  std::u16string prop8(TMode m);
  std::u16string prop9(TMode m);
  std::u16string prop10(TMode m);
  std::u16string prop11(TMode m);
  std::u16string prop12(TMode m);
  std::u16string prop13(TMode m);
  std::u16string prop14(TMode m);
  std::u16string propf1(TMode m);
  std::u16string propf2(TMode m);
  std::u16string propf3(TMode m);
  std::u16string propf4(TMode m);
  std::u16string propf5(TMode m);
  std::u16string propf6(TMode m);
  std::u16string propf7(TMode m);
  std::u16string propf8(TMode m);
  std::u16string propf9(TMode m);
  std::u16string propf10(TMode m);
  std::u16string propf11(TMode m);
  std::u16string propf12(TMode m);
  std::u16string propf13(TMode m);
  std::u16string propf14(TMode m);
  std::u16string propf15(TMode m);
  std::u16string propf16(TMode m);
  std::u16string propf20(TMode m);
  std::u16string propf21(TMode m);
  std::u16string propf22(TMode m);
  std::u16string propf23(TMode m);
  std::u16string propf24(TMode m);
  std::u16string propf25(TMode m);
  std::u16string propf26(TMode m);
  std::u16string propf27(TMode m);
  std::u16string propf28(TMode m);
  std::u16string propf29(TMode m);

  // Methods, in the host's numbering 0 .. 16.
  std::u16string meth1(TMode m);
  std::u16string meth2(TMode m);
  std::u16string meth3(TMode m);
  std::u16string meth4(TMode m);
  std::u16string meth5(TMode m);
  std::u16string meth6(TMode m);
  std::u16string meth7(TMode m);
  std::u16string meth8(TMode m);
  std::u16string meth9(TMode m);
  std::u16string meth10(TMode m);
  std::u16string meth11(TMode m);
  std::u16string meth12(TMode m);
  std::u16string meth13(TMode m);
  std::u16string meth14(TMode m);
  std::u16string meth15(TMode m);
  std::u16string meth16(TMode m);
  std::u16string sale(TMode m);

 private:
  const NumberFormat& Numbers() const { return env_.Numbers(); }
  std::u16string TextField(TMode m, const char16_t* rus, const char16_t* eng, std::u16string& field);
  std::u16string IntegerField(TMode m, const char16_t* rus, const char16_t* eng, std::int32_t& field);
  std::u16string Fixed(TMode m, const char16_t* rus, const char16_t* eng, const Value& value);
  template <class Body>
  std::u16string MethodMember(TMode m, const char16_t* rus, const char16_t* eng, std::int32_t n_params, Body body);

  Environment& env_;
};

// Asks member n of the table for its names, its value, its parameter count or its run.
std::u16string CallProperty(T_vk_object& object, std::int32_t n, TMode m);
std::u16string CallMethod(T_vk_object& object, std::int32_t n, TMode m);

}  // namespace terminals
