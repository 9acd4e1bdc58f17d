#include "terminals/exchange/ReportReading.h"

#include <cmath>
#include <exception>

#include "common/fields.h"
#include "common/text.h"
#include "terminals/exchange/Error.h"
#include "terminals/exchange/ExchangeLaunch.h"

namespace terminals {
namespace {

std::u16string Number(std::size_t n) { return common::ToU16(static_cast<long long>(n)); }

std::u16string TextOf(const std::exception& e) {
  if (const auto* error = dynamic_cast<const Error*>(&e)) return error->Text();
  return common::FromUtf8(e.what());
}

// Runs the fetch when the report is closed, then opens it.
void OpenReport(Environment& env) {
  ComponentState& state = env.State();
  if (state.ReportOpen) return;
  RunExchange(env, 0);
  state.ReportOpen = true;
  env.WriteDriverLog(u"Обмен выполнился");
}

}  // namespace

std::optional<double> ParseQuantity(std::u16string_view text, const NumberFormat& numbers) {
  double value = 0;
  bool ok = TryParseLocaleFloat(text, numbers, value);
  for (const char16_t separator : {u'.', u','}) {
    if (ok) break;
    ok = TryParseLocaleFloat(text, NumberFormat{separator, numbers.thousands}, value);
  }
  if (!ok || !std::isfinite(value)) return std::nullopt;
  const double whole = std::trunc(value);
  if (whole < -2147483648.0 || whole > 2147483647.0) return std::nullopt;
  return value;
}

std::int32_t GetCountRecord(Environment& env, std::int32_t& count_record, std::u16string& description) {
  ComponentState& state = env.State();
  std::int32_t result = 0;
  try {
    env.WriteDriverLog(u"ПолучитьКоличествоЗаписей = " + Number(state.Memo.size()));
    OpenReport(env);
    const auto n = static_cast<std::int32_t>(state.Memo.size());
    count_record = n;
    result = n;
    state.Currec = 0;
  } catch (const std::exception& e) {
    description = TextOf(e);
    env.WriteDriverLog(u"ПолучитьКоличествоЗаписей. Произошла ошибка" + description);
  }
  return result;
}

void BeginReport(Environment& env, std::int32_t& count_record) {
  ComponentState& state = env.State();
  env.WriteDriverLog(u"BeginReport");
  OpenReport(env);
  const auto n = static_cast<std::int32_t>(state.Memo.size());
  env.WriteDriverLog(u"g_CountRecord = " + common::ToU16(n));
  count_record = n;
  state.Currec = 0;
}

std::int32_t GetRecord(Environment& env, RecordFields fields) {
  ComponentState& state = env.State();
  const NumberFormat& numbers = env.Numbers();
  env.WriteDriverLog(u"GetRecord: start");
  env.WriteDriverLog(u"Текущая строка Currec =" + common::ToU16(state.Currec));
  env.WriteDriverLog(u"Memo.Count = " + Number(state.Memo.size()));
  std::int32_t result = 0;
  try {
    if (state.Currec >= 0 && static_cast<std::size_t>(state.Currec) < state.Memo.size()) {
      const std::int32_t record = state.Currec;
      common::FieldSlots slots;
      common::SplitFields(state.Memo[static_cast<std::size_t>(record)], u";", slots);
      ++state.Currec;
      const std::u16string& quantity = slots[4];
      const std::u16string& barcode = slots[5];
      const std::optional<double> parsed = ParseQuantity(quantity, numbers);
      // A record always goes over whole: its barcode with its own quantity, or with 0 and a word
      // in the log when the quantity cannot be read.
      fields.f1 = barcode;
      fields.f2 = parsed.value_or(0.0);
      fields.f3 = static_cast<std::int32_t>(std::trunc(parsed.value_or(0.0)));
      if (!parsed) {
        env.WriteDriverLog(u"GetRecord: количество \"" + quantity + u"\" записи " + common::ToU16(record + 1) +
                           u" (штрих-код \"" + barcode + u"\") не является числом; передано количество 0");
      }
      env.WriteDriverLog(u"GetRecord:  Info(f1=\"" + barcode + u"\", f2=f3=\"" + quantity + u"\")");
      env.WriteDriverLog(u"g_Value = 0");
      result = 0;
    } else {
      env.WriteDriverLog(u"g_Value = 1 Begin");
      result = 1;
    }
  } catch (const std::exception& e) {
    env.WriteDriverLog(u"Произошла ошибка " + TextOf(e));
    throw;  // the host hears of it; a record it never got must not look handed over
  }
  env.WriteDriverLog(u"memo.Count = " + Number(state.Memo.size()));
  return result;
}

ReportField ChosenField(Environment& env, const std::function<std::u16string()>& parameter) {
  env.WriteDriverLog(u"GetField");
  const std::u16string which = parameter();
  if (which == u"1") return ReportField::Barcode;
  if (which == u"2") return ReportField::Quantity;
  if (which == u"3") return ReportField::WholeQuantity;
  return ReportField::None;
}

void EndReport(Environment& env) {
  ComponentState& state = env.State();
  env.WriteDriverLog(state.ReportOpen ? u"КонецОтчета got0=true" : u"КонецОтчета got0=false");
  state.ReportOpen = false;
}

}  // namespace terminals
