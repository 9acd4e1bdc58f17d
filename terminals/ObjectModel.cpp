#include "terminals/ObjectModel.h"

#include <array>

#include "common/text.h"
#include "terminals/CardPayment.h"
#include "terminals/exchange/DriverSettings.h"
#include "terminals/exchange/ReportReceiver.h"
#include "terminals/exchange/ReportReading.h"
#include "terminals/exchange/TableUpload.h"

namespace terminals {
namespace {

std::u16string NameFor(TMode m, const char16_t* rus, const char16_t* eng) {
  if (m == m_rus_name) return rus;
  if (m == m_eng_name) return eng;
  return {};
}

constexpr std::array<T_vk_object::Member, T_vk_object::kPropertyCount> kProperties = {
    &T_vk_object::prop1,   &T_vk_object::prop2,   &T_vk_object::prop3,   &T_vk_object::prop4,
    &T_vk_object::prop5,   &T_vk_object::prop6,   &T_vk_object::prop7,   &T_vk_object::prop8,
    &T_vk_object::prop9,   &T_vk_object::prop10,  &T_vk_object::prop11,  &T_vk_object::prop12,
    &T_vk_object::prop13,  &T_vk_object::prop14,  &T_vk_object::propf1,  &T_vk_object::propf2,
    &T_vk_object::propf3,  &T_vk_object::propf4,  &T_vk_object::propf5,  &T_vk_object::propf6,
    &T_vk_object::propf7,  &T_vk_object::propf8,  &T_vk_object::propf9,  &T_vk_object::propf10,
    &T_vk_object::propf11, &T_vk_object::propf12, &T_vk_object::propf13, &T_vk_object::propf14,
    &T_vk_object::propf15, &T_vk_object::propf16, &T_vk_object::propf20, &T_vk_object::propf21,
    &T_vk_object::propf22, &T_vk_object::propf23, &T_vk_object::propf24, &T_vk_object::propf25,
    &T_vk_object::propf26, &T_vk_object::propf27, &T_vk_object::propf28, &T_vk_object::propf29,
};

constexpr std::array<T_vk_object::Member, T_vk_object::kMethodCount> kMethods = {
    &T_vk_object::meth1,  &T_vk_object::meth2,  &T_vk_object::meth3,  &T_vk_object::meth4,
    &T_vk_object::meth5,  &T_vk_object::meth6,  &T_vk_object::meth7,  &T_vk_object::meth8,
    &T_vk_object::meth9,  &T_vk_object::meth10, &T_vk_object::meth11, &T_vk_object::meth12,
    &T_vk_object::meth13, &T_vk_object::meth14, &T_vk_object::meth15, &T_vk_object::meth16,
    &T_vk_object::sale,
};

}  // namespace

T_vk_object::Member T_vk_object::Property(std::int32_t n) {
  return n >= 0 && n < kPropertyCount ? kProperties[static_cast<std::size_t>(n)] : nullptr;
}

T_vk_object::Member T_vk_object::Method(std::int32_t n) {
  return n >= 0 && n < kMethodCount ? kMethods[static_cast<std::size_t>(n)] : nullptr;
}

std::u16string CallProperty(T_vk_object& object, std::int32_t n, TMode m) {
  const auto member = T_vk_object::Property(n);
  return member ? (object.*member)(m) : std::u16string();
}

std::u16string CallMethod(T_vk_object& object, std::int32_t n, TMode m) {
  const auto member = T_vk_object::Method(n);
  return member ? (object.*member)(m) : std::u16string();
}

T_vk_object::T_vk_object(Environment& env) : env_(env) {}

// --- parameters ---

std::u16string T_vk_object::GetParamString(std::int32_t index) {
  Value v;
  if (g_Params && !g_Params->Get(index, v)) v = Value();
  if (v.Kind() == ValueKind::Text) return std::move(v).TakeText();  // the usual case, without a copy
  try {
    return ToText(v, Numbers());
  } catch (...) {
    throw Error(ErrorKind::ValueRejected, u"Параметр номер " + common::ToU16(static_cast<long long>(index) + 1) +
                u" не может быть преобразован в строку.");
  }
}

void T_vk_object::GetParamStringInto(std::int32_t index, std::u16string& out) {
  if (g_Params && g_Params->GetText(index, out)) return;
  out = GetParamString(index);
}

std::int32_t T_vk_object::GetParamInteger(std::int32_t index) {
  Value v;
  if (g_Params && !g_Params->Get(index, v)) v = Value();
  try {
    return ToInteger(v, Numbers());
  } catch (...) {
    throw Error(ErrorKind::ValueRejected, u"Параметр номер " + common::ToU16(static_cast<long long>(index) + 1) +
                u" не может быть преобразован в целое число.");
  }
}

void T_vk_object::PutParam(std::int32_t index, const Value& value) {
  if (g_Params) g_Params->Put(index, value);  // the host's answer is not examined
}

// --- member patterns ---

std::u16string T_vk_object::TextField(TMode m, const char16_t* rus, const char16_t* eng, std::u16string& field) {
  if (m == m_get_value) g_Value = Value::Text(field);
  if (m == m_set_value) field = ToText(g_Value, Numbers());
  return NameFor(m, rus, eng);
}

std::u16string T_vk_object::IntegerField(TMode m, const char16_t* rus, const char16_t* eng, std::int32_t& field) {
  if (m == m_get_value) g_Value = Value::Integer(field);
  if (m == m_set_value) field = ToInteger(g_Value, Numbers());
  return NameFor(m, rus, eng);
}

std::u16string T_vk_object::Fixed(TMode m, const char16_t* rus, const char16_t* eng, const Value& value) {
  if (m == m_get_value) g_Value = value;
  return NameFor(m, rus, eng);
}

template <class Body>
std::u16string T_vk_object::MethodMember(TMode m, const char16_t* rus, const char16_t* eng, std::int32_t n_params,
                                         Body body) {
  if (m == m_n_params) g_NParams = n_params;
  if (m == m_execute) body();
  return NameFor(m, rus, eng);
}

// --- properties ---

std::u16string T_vk_object::prop1(TMode m) {
  if (m == m_get_value) g_Value = Value::Integer(g_DeviceEbanble);
  if (m == m_set_value) g_DeviceEbanble = 1;  // whatever the value written
  return NameFor(m, u"УстройствоВключено", u"DeviceEnabled");
}
std::u16string T_vk_object::prop2(TMode m) { return IntegerField(m, u"Результат", u"ResultCode", g_Result); }
std::u16string T_vk_object::prop3(TMode m) {
  return Fixed(m, u"ОписаниеРезультата", u"ResultDescription", Value::Text(g_ResultDescription));
}
std::u16string T_vk_object::prop4(TMode m) { return Fixed(m, u"Версия", u"Version", Value::Text(u"A3.6")); }
std::u16string T_vk_object::prop5(TMode m) { return IntegerField(m, u"НомерПорта", u"PortNumber", g_NumberPort); }
std::u16string T_vk_object::prop6(TMode m) { return IntegerField(m, u"СкоростьОбмена", u"BaudRate", g_SpeedChange); }
std::u16string T_vk_object::prop7(TMode m) { return IntegerField(m, u"Четность", u"Parity", g_Parity); }
std::u16string T_vk_object::prop8(TMode m) { return IntegerField(m, u"БитыДанных", u"DataBits", g_BitData); }
std::u16string T_vk_object::prop9(TMode m) { return IntegerField(m, u"СтопБиты", u"StopBits", g_StopBit); }
std::u16string T_vk_object::prop10(TMode m) { return IntegerField(m, u"Таймаут", u"TimeOut", g_TimeOut); }
std::u16string T_vk_object::prop11(TMode m) { return Fixed(m, u"Модель", u"Model", Value::Text(u"PHL1004")); }
std::u16string T_vk_object::prop12(TMode m) {
  return Fixed(m, u"ИмяТекущегоУстройства", u"NameDevice", Value::Text(u"PHL1004_ZEMTA_Device_TSD_1"));
}
std::u16string T_vk_object::prop13(TMode m) {
  if (m == m_get_value) g_Value = Value::Integer(g_NumberForm);
  if (m == m_set_value) {
    g_NumberForm = ToInteger(g_Value, Numbers());
    start_begin_report = false;
  }
  return NameFor(m, u"НомерФормы", u"FormNumber");
}
std::u16string T_vk_object::prop14(TMode m) {
  if (m == m_get_value) g_Value = Value::Boolean(g_ShowProgress);
  if (m == m_set_value) {
    g_ShowProgress = ToBoolean(g_Value, Numbers());
    if (g_ShowProgress) start_begin_report = false;
  }
  return NameFor(m, u"ПоказатьПрогресс", u"ShowProgress");
}
std::u16string T_vk_object::propf1(TMode m) { return TextField(m, u"Поле1", u"Field1", f1); }
std::u16string T_vk_object::propf2(TMode m) {
  if (m == m_get_value) g_Value = Value::Double(f2);
  if (m == m_set_value) f2 = ToDouble(g_Value, Numbers());
  return NameFor(m, u"Поле2", u"Field2");
}
std::u16string T_vk_object::propf3(TMode m) { return IntegerField(m, u"Поле3", u"Field3", f3); }
std::u16string T_vk_object::propf4(TMode m) { return TextField(m, u"Поле4", u"Field4", f4); }
std::u16string T_vk_object::propf5(TMode m) { return TextField(m, u"Поле5", u"Field5", f5); }
std::u16string T_vk_object::propf6(TMode m) { return TextField(m, u"Поле6", u"Field6", f6); }
std::u16string T_vk_object::propf7(TMode m) { return TextField(m, u"Поле7", u"Field7", f7); }
std::u16string T_vk_object::propf8(TMode m) { return TextField(m, u"Поле8", u"Field8", f8); }
std::u16string T_vk_object::propf9(TMode m) { return TextField(m, u"Поле9", u"Field9", f9); }
std::u16string T_vk_object::propf10(TMode m) { return TextField(m, u"Поле10", u"Field10", f10); }
std::u16string T_vk_object::propf11(TMode m) { return TextField(m, u"Поле11", u"Field11", f11); }
std::u16string T_vk_object::propf12(TMode m) { return TextField(m, u"Поле12", u"Field12", f12); }
std::u16string T_vk_object::propf13(TMode m) { return TextField(m, u"Поле13", u"Field13", f13); }
std::u16string T_vk_object::propf14(TMode m) { return TextField(m, u"Поле14", u"Field14", f14); }
std::u16string T_vk_object::propf15(TMode m) { return TextField(m, u"Поле15", u"Field15", f15); }
std::u16string T_vk_object::propf16(TMode m) { return TextField(m, u"Поле16", u"Field16", f16); }
std::u16string T_vk_object::propf20(TMode m) {
  if (m == m_get_value) {
    g_Value = Value::Integer(env_.BatchTerminal().RecordCount({g_NumberForm, g_CountRecord, g_ResultDescription}));
  }
  if (m == m_set_value) (void)ToText(g_Value, Numbers());  // the count is never taken from a write
  return NameFor(m, u"КолЗапОтчета", u"RecordCount");
}
std::u16string T_vk_object::propf21(TMode m) {
  if (m == m_get_value) {
    g_Value = Value::Integer(ReadLinkSettings(env_.ReadSettings(env_.ConfigFile())).out_fields_count);
  }
  return NameFor(m, u"КоличествоПолей", u"FieldCount");
}
std::u16string T_vk_object::propf22(TMode m) {
  return Fixed(m, u"КоличествоУстройств", u"DeviceCount", Value::Integer(1));
}
std::u16string T_vk_object::propf23(TMode m) {
  return Fixed(m, u"ТекущееУстройство", u"CurrentDeviceIndex", Value::Integer(1));
}
std::u16string T_vk_object::propf24(TMode m) {
  return Fixed(m, u"НомерТекущегоУстройства", u"CurrentDeviceNumber", Value::Integer(1));
}
std::u16string T_vk_object::propf25(TMode m) {
  return Fixed(m, u"ИмяТекущегоУстройства", u"CurrentDeviceName", Value::Text(u"OPH1004"));
}
std::u16string T_vk_object::propf26(TMode m) {
  return Fixed(m, u"КоличествоУстройств", u"DeviceCount", Value::Integer(1));
}
std::u16string T_vk_object::propf27(TMode m) { return Fixed(m, u"Пусто", u"Empty", Value::Integer(2)); }
std::u16string T_vk_object::propf28(TMode m) { return Fixed(m, u"КодОшибки", u"ErrorCode", Value::Integer(0)); }
std::u16string T_vk_object::propf29(TMode m) { return Fixed(m, u"КоличествоФорм", u"FormsNumber", Value::Integer(2)); }

// --- methods ---

std::u16string T_vk_object::meth1(TMode m) {
  return MethodMember(m, u"ОчиститьБуферТаблицы", u"ClearTableBuffer", 0, [&] { g_Value = Value::Integer(0); });
}
std::u16string T_vk_object::meth2(TMode m) {
  return MethodMember(m, u"НачатьЗагрузкуТаблицы", u"BeginDownLoadTable", 0, [&] {
    g_Value = Value::Integer(0);
    BeginDownLoadTable(env_);
  });
}
std::u16string T_vk_object::meth3(TMode m) {
  return MethodMember(m, u"ДобавитьВТаблицу", u"AddInTable", 1, [&] {
    GetParamStringInto(0, g_field);
    AddValueToTable(env_.State(), g_field);
    g_Value = Value::Integer(0);
  });
}
std::u16string T_vk_object::meth4(TMode m) {
  return MethodMember(m, u"ЗагрузитьТаблицу", u"DownLoadTable", 0, [&] {
    g_Value = Value::Integer(0);
    try {
      DownLoadTable(env_, g_NumberForm);
    } catch (const Error& e) {
      g_ResultDescription = e.Text();
      throw;
    }
  });
}
std::u16string T_vk_object::meth5(TMode m) {
  return MethodMember(m, u"ПолучитьКоличествоЗаписей", u"GetCountRecord", 0, [&] {
    g_Value = Value::Integer(GetCountRecord(env_, g_CountRecord, g_ResultDescription));
  });
}
std::u16string T_vk_object::meth6(TMode m) {
  return MethodMember(m, u"НачалоОтчета", u"BeginReport", 0, [&] {
    BeginReport(env_, g_CountRecord);
    g_Value = Value::Integer(0);
  });
}
std::u16string T_vk_object::meth7(TMode m) {
  return MethodMember(m, u"ПолучитьЗапись", u"GetRecord", 0, [&] {
    g_Value = Value::Integer(GetRecord(env_, RecordFields{f1, f2, f3}));
  });
}
std::u16string T_vk_object::meth8(TMode m) {
  return MethodMember(m, u"КонецОтчета", u"EndReport", 0, [&] {
    g_Value = Value::Integer(0);
    EndReport(env_);
  });
}
std::u16string T_vk_object::meth9(TMode m) {
  return MethodMember(m, u"Очистить", u"Clear", 0, [&] {
    g_Value = Value::Integer(0);
    env_.BatchTerminal().Clear({g_NumberForm, g_CountRecord, g_ResultDescription});
  });
}
std::u16string T_vk_object::meth10(TMode m) {
  return MethodMember(m, u"КолЗапОтчета2", u"GetCountRecord2", 0, [&] {
    g_Value = Value::Integer(env_.BatchTerminal().GetCountRecord2({g_NumberForm, g_CountRecord, g_ResultDescription}));
  });
}
std::u16string T_vk_object::meth11(TMode m) {
  return MethodMember(m, u"ПолучитьПоле", u"GetField", 1, [&] {
    switch (ChosenField(env_, [&] { return GetParamString(0); })) {
      case ReportField::Barcode: g_Value = Value::Text(f1); break;
      case ReportField::Quantity: g_Value = Value::Double(f2); break;
      case ReportField::WholeQuantity: g_Value = Value::Integer(f3); break;
      case ReportField::None: g_Value = Value::Integer(0); break;
    }
  });
}
std::u16string T_vk_object::meth12(TMode m) {
  return MethodMember(m, u"ПоказатьСвойства", u"ShowProperties", 0, [&] {
    env_.BatchTerminal().ShowProperties();  // the result stays as the host set it: 0
  });
}
std::u16string T_vk_object::meth13(TMode m) {
  return MethodMember(m, u"ПолучитьКоличествоПолей", u"GetFieldCount", 0, [&] {
    env_.WriteDriverLog(u"ПолучитьКоличествоПолей");
    g_Value = Value::Integer(2);
  });
}
std::u16string T_vk_object::meth14(TMode m) {
  return MethodMember(m, u"ДобавитьУстройство", u"AddDevice", 0, [&] { g_Value = Value::Integer(0); });
}
std::u16string T_vk_object::meth15(TMode m) {
  return MethodMember(m, u"УдалитьУстройство", u"RemoveDevice", 0, [&] { g_Value = Value::Integer(0); });
}
std::u16string T_vk_object::meth16(TMode m) {
  return MethodMember(m, u"ПолучитьИмяФормы", u"GetFormName", 0, [&] { g_Value = Value::Text(u"Товары"); });
}
std::u16string T_vk_object::sale(TMode m) {
  return MethodMember(m, u"ОплатаКартойКазКом", u"PayCardKazKom", 3, [&] {
    const std::u16string amount_text = GetParamString(0);
    double amount = 0;
    if (!TryParseLocaleFloat(amount_text, Numbers(), amount))
      throw Error(ErrorKind::ValueRejected, u"\"" + amount_text + u"\" не является правильным числом с плавающей точкой.");
    const std::int32_t second = GetParamInteger(1);
    std::u16string answer;
    const bool paid = CardPayment(amount, second, answer);
    PutParam(2, Value::Text(answer));
    g_Value = Value::Integer(paid ? 1 : 0);
  });
}

}  // namespace terminals
