#pragma once
// Reading the chosen document of a Windows-type terminal as a report, record by record: opening
// it fetches once (the exchange server and the operator's choice), each record hands over the
// barcode and the quantity of the next document line.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "terminals/exchange/Environment.h"
#include "terminals/exchange/NumberFormat.h"

namespace terminals {

// The fields of the object that a record fills.
struct RecordFields {
  std::u16string& f1;  // barcode
  double& f2;          // quantity
  std::int32_t& f3;    // its integer part
};

// A quantity as the terminal writes it: a decimal number with "." or "," (or the user's
// separator), blanks around it allowed. Nothing when it is no number or its integer part does
// not fit 32 bits.
std::optional<double> ParseQuantity(std::u16string_view text, const NumberFormat& numbers);

// The result of GetCountRecord. A failure is logged and written into `description`; the call
// then answers what it had.
std::int32_t GetCountRecord(Environment& env, std::int32_t& count_record, std::u16string& description);
// Opens the report (fetching when it is closed) and moves to its first record; failures of the
// fetch are raised.
void BeginReport(Environment& env, std::int32_t& count_record);
// 0 when a record was handed over, 1 when none was left.
std::int32_t GetRecord(Environment& env, RecordFields fields);
// Which field GetField hands over: "1" the barcode, "2" the quantity, "3" its integer part;
// anything else none (the result 0). `which` reads the host's parameter (and may raise its error)
// after the call is logged.
enum class ReportField { None, Barcode, Quantity, WholeQuantity };
ReportField ChosenField(Environment& env, const std::function<std::u16string()>& which);
void EndReport(Environment& env);

}  // namespace terminals
