#include "terminals/native/NativeValues.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/text.h"
#include "terminals/WholeNumbers.h"

namespace terminals::native {
namespace {

// Days from 1970-01-01 to a civil date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr std::int64_t kOleEpochFromUnixDays = 25569;  // 30.12.1899 to 01.01.1970

Value DateValue(double ole_date, const ValueIntake& intake) {
  if (!intake.date) return Value::Other(UnconvertibleNativeName(VtDate));
  return intake.date(ole_date);
}

bool IsTextKind(std::uint16_t vt) { return vt == VtPwstr || vt == VtPstr || vt == VtBlob; }

}  // namespace

void* HostMemory::Allocate(std::size_t bytes) {
  if (!manager_ || !manager_->table || !manager_->table->AllocMemory) return nullptr;
  if (bytes > 0xFFFFFFFFu) return nullptr;  // the manager counts in 32 bits
  void* block = nullptr;
  if (!manager_->table->AllocMemory(manager_, &block, static_cast<unsigned long>(bytes))) return nullptr;
  return block;
}

void HostMemory::Free(void* block) {
  if (!block || !manager_ || !manager_->table || !manager_->table->FreeMemory) return;
  manager_->table->FreeMemory(manager_, &block);
}

Char* HostMemory::CopyText(std::u16string_view text) {
  auto* copy = static_cast<Char*>(Allocate((text.size() + 1) * sizeof(Char)));
  if (!copy) throw std::bad_alloc();
  if (!text.empty()) std::memcpy(copy, text.data(), text.size() * sizeof(Char));
  copy[text.size()] = 0;
  return copy;
}

double OleDateOf(const std::tm& t) {
  // Months outside 0..11 carry into the year, as the calendar functions treat them.
  std::int64_t year = static_cast<std::int64_t>(t.tm_year) + 1900 + t.tm_mon / 12;
  std::int64_t month = t.tm_mon % 12;
  if (month < 0) {
    month += 12;
    --year;
  }
  const std::int64_t days = DaysFromCivil(year, month + 1, 1) + (static_cast<std::int64_t>(t.tm_mday) - 1) + kOleEpochFromUnixDays;
  const std::int64_t seconds = static_cast<std::int64_t>(t.tm_hour) * 3600 + static_cast<std::int64_t>(t.tm_min) * 60 +
                               t.tm_sec;
  const double whole = static_cast<double>(days) + static_cast<double>(seconds / 86400);
  const double fraction = static_cast<double>(seconds % 86400) / 86400.0;
  // Before the epoch the date counts down while the time still counts up (-1.25 is 29.12.1899 06:00).
  return whole < 0 ? whole - fraction : whole + fraction;
}

std::u16string UnconvertibleNativeName(std::uint16_t vt) {
  if (vt & (kVtVectorFlag | kVtArrayFlag)) return u"Массив";
  switch (vt) {
    case VtInterface:
    case VtVariant: return u"Объект";
    case VtError: return u"Ошибка";
    case VtBlob: return u"ДвоичныеДанные";
    default: return u"Тип " + common::ToU16(static_cast<long long>(vt));
  }
}

Value FromNative(const tVariant& v, const ValueIntake& intake) {
  switch (v.vt) {
    case VtEmpty: return Value();
    case VtNull: return Value::Null();
    case VtI1: return WholeNumberValue(v.i8Val);
    case VtI2: return WholeNumberValue(v.shortVal);
    case VtI4: return WholeNumberValue(v.lVal);
    case VtInt: return WholeNumberValue(v.intVal);
    case VtI8: return WholeNumberValue(v.llVal);
    case VtUi1: return UnsignedWholeNumberValue(v.ui8Val);
    case VtUi2: return UnsignedWholeNumberValue(v.ushortVal);
    case VtUi4: return UnsignedWholeNumberValue(v.ulVal);
    case VtUint: return UnsignedWholeNumberValue(v.uintVal);
    case VtUi8: return UnsignedWholeNumberValue(v.ullVal);
    case VtR4: return Value::Double(v.fltVal);
    case VtR8: return Value::Double(v.dblVal);
    case VtBool: {
      // The host's byte may hold any value; read as a bool it must be 0 or 1.
      std::uint8_t byte = 0;
      std::memcpy(&byte, &v.bVal, 1);
      return Value::Boolean(byte != 0);
    }
    case VtDate: return DateValue(v.date, intake);
    case VtTm: return DateValue(OleDateOf(v.tmVal), intake);
    case VtPwstr:
      if (!v.pwstrVal) return v.wstrLen == 0 ? Value::Text(u"") : Value::Other(UnconvertibleNativeName(v.vt));
      return Value::Text(std::u16string(v.pwstrVal, v.wstrLen));
    case VtPstr:
      if (!v.pstrVal) return v.strLen == 0 ? Value::Text(u"") : Value::Other(UnconvertibleNativeName(v.vt));
      return Value::Text(intake.decode_ansi(std::string_view(v.pstrVal, v.strLen)));
    default: break;  // interfaces, variants, errors, binary data, flagged and unknown codes
  }
  return Value::Other(UnconvertibleNativeName(v.vt));
}

void ToNative(const Value& value, tVariant& target, HostMemory& memory) {
  tVariant v{};
  switch (value.Kind()) {
    case ValueKind::Empty:
    case ValueKind::Other: v.vt = VtEmpty; break;
    case ValueKind::Null: v.vt = VtNull; break;
    case ValueKind::Integer:
      v.vt = VtI4;
      v.lVal = value.AsInteger();
      break;
    case ValueKind::Double:
      v.vt = VtR8;
      v.dblVal = value.AsDouble();
      break;
    case ValueKind::Boolean:
      v.vt = VtBool;
      v.bVal = value.AsBoolean();
      break;
    case ValueKind::Text: {
      const std::u16string& text = value.AsText();
      if (text.size() > 0x7FFFFFFEu) throw std::bad_alloc();
      v.pwstrVal = memory.CopyText(text);
      v.wstrLen = static_cast<std::uint32_t>(text.size());
      v.vt = VtPwstr;
      break;
    }
  }
  target = v;
}

void ReleaseNative(tVariant& target, HostMemory& memory) {
  if (IsTextKind(target.vt)) {
    // The pointers of the three text kinds share their place in the variant.
    if (target.vt == VtPwstr)
      memory.Free(target.pwstrVal);
    else
      memory.Free(target.pstrVal);
  }
  target = tVariant{};
}

tVariant* NativeParams::At(std::int32_t index) const {
  if (index < 0 || index >= count_) return nullptr;
  return &params_[index];
}

bool NativeParams::Get(std::int32_t index, Value& out) const {
  const tVariant* v = At(index);
  if (!v) return false;
  out = FromNative(*v, intake_);
  return true;
}

bool NativeParams::GetText(std::int32_t index, std::u16string& out) const {
  const tVariant* v = At(index);
  if (!v || v->vt != VtPwstr || (!v->pwstrVal && v->wstrLen != 0)) return false;
  out.assign(v->pwstrVal ? v->pwstrVal : u"", v->wstrLen);
  return true;
}

bool NativeParams::Put(std::int32_t index, const Value& value) {
  tVariant* v = At(index);
  if (!v) return false;
  tVariant fresh{};
  ToNative(value, fresh, memory_);  // the old value stays whole if this fails
  // What the host put there is the host's: it is overwritten, never freed here. A value this call
  // wrote before is this component's block, and goes back to the manager.
  const auto earlier = std::find(written_.begin(), written_.end(), index);
  if (earlier != written_.end()) {
    ReleaseNative(*v, memory_);
    written_.erase(earlier);
  }
  *v = fresh;
  if (IsTextKind(fresh.vt)) written_.push_back(index);
  return true;
}

std::u16string NulEndedText(const Char* text) {
  if (!text) return {};
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return std::u16string(text, n);
}

}  // namespace terminals::native
