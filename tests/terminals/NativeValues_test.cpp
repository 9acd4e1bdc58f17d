/*
 * Checks the conversion between the host's tVariant and the component's Value in both directions,
 * and the parameter array built on it. FromNative is tried on a table of type codes, ToNative on
 * each kind with text allocated through HostMemory, and NativeParams on reading and writing back
 * in place. CountingMemory stands on the host's side, counts live blocks and records wrong frees.
 * The last two tests check that double itself, since the ownership checks here rest on it.
 */
#include "terminals/native/NativeValues.h"

#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <limits>
#include <new>

#include "common/text.h"
#include "testbed/native-host/CountingMemory.h"

namespace terminals::native {
namespace {

using native_host::CountingMemory;

// Dates come back as the text of their OLE value, so that the date a variant held can be told.
Value DateAsText(double ole_date) {
  // The call to to_chars writes the shortest digits that read back as the same double, so texts
  // are equal only for equal dates: -1.25 gives "date -1.25". It adds no NUL, so the length comes
  // from the returned end, and 32 characters are enough for that form.
  char digits[32];
  const auto end = std::to_chars(digits, digits + sizeof digits, ole_date).ptr;
  return Value::Text(u"date " + common::ToU16(std::string_view(digits, static_cast<std::size_t>(end - digits))));
}
const ValueIntake kIntake{&DateAsText, &common::DecodeAnsi};

// The variant is zeroed before the filler runs, so a field the filler leaves out is null or 0. The
// rows with a null pointer and a length rely on that. An empty filler is skipped, because calling
// an empty std::function throws.
tVariant Of(std::uint16_t vt, const std::function<void(tVariant&)>& fill = {}) {
  tVariant v{};
  v.vt = vt;
  if (fill) fill(v);
  return v;
}

struct IntakeCase {
  const char* what;
  tVariant in;
  Value want;
};

TEST(NativeValues, EveryTypeCodeBecomesWhatTheComSideMakesOfIt) {
  // Being static, the buffers can be used by lambdas that capture nothing. The first holds 7
  // characters before its terminator: three letters, the NUL and three more.
  static char16_t text[] = u"абв\0где";
  static char16_t longer[] = u"abcdef";
  static char ansi[] = "\xC0\xE1\xE2";  // "Абв" in Windows-1251
  // The whole part counts days and the fraction is the time of day: 3:04:05 is 11045 seconds out
  // of 86400.
  const double when = 46389.0 + (3 * 3600 + 4 * 60 + 5) / 86400.0;  // 02.01.2027 03:04:05
  // An integer that fits a signed 32-bit value stays an Integer and a wider one becomes a Double:
  // 7 is kept, while 3000000000 is above 2147483647 and turns into 3000000000.0. A BOOL is judged
  // by its whole byte, so 45 is true. A code with no value of its own keeps its number in the
  // text, flags included: the reference row gives 16387, which is 16384 for the flag plus 3 for
  // VtI4.
  const IntakeCase cases[] = {
      {"empty", Of(VtEmpty), Value()},
      {"null", Of(VtNull), Value::Null()},
      {"I1", Of(VtI1, [](tVariant& v) { v.i8Val = -5; }), Value::Integer(-5)},
      {"I2", Of(VtI2, [](tVariant& v) { v.shortVal = -300; }), Value::Integer(-300)},
      {"I4", Of(VtI4, [](tVariant& v) { v.lVal = std::numeric_limits<std::int32_t>::min(); }),
       Value::Integer(std::numeric_limits<std::int32_t>::min())},
      {"INT", Of(VtInt, [](tVariant& v) { v.intVal = 77; }), Value::Integer(77)},
      {"I8 small", Of(VtI8, [](tVariant& v) { v.llVal = -7; }), Value::Integer(-7)},
      {"I8 wide", Of(VtI8, [](tVariant& v) { v.llVal = 1LL << 40; }), Value::Double(1099511627776.0)},
      {"UI1", Of(VtUi1, [](tVariant& v) { v.ui8Val = 200; }), Value::Integer(200)},
      {"UI2", Of(VtUi2, [](tVariant& v) { v.ushortVal = 60000; }), Value::Integer(60000)},
      {"UI4 small", Of(VtUi4, [](tVariant& v) { v.ulVal = 7; }), Value::Integer(7)},
      {"UI4 wide", Of(VtUi4, [](tVariant& v) { v.ulVal = 3000000000u; }), Value::Double(3000000000.0)},
      {"UINT wide", Of(VtUint, [](tVariant& v) { v.uintVal = 0x80000000u; }), Value::Double(2147483648.0)},
      {"UI8", Of(VtUi8, [](tVariant& v) { v.ullVal = 1ULL << 63; }), Value::Double(9223372036854775808.0)},
      {"R4", Of(VtR4, [](tVariant& v) { v.fltVal = 1.5f; }), Value::Double(1.5)},
      {"R8", Of(VtR8, [](tVariant& v) { v.dblVal = -0.125; }), Value::Double(-0.125)},
      {"BOOL", Of(VtBool, [](tVariant& v) { v.bVal = true; }), Value::Boolean(true)},
      {"BOOL false", Of(VtBool, [](tVariant& v) { v.bVal = false; }), Value::Boolean(false)},
      {"BOOL of another byte", Of(VtBool, [](tVariant& v) { v.ui8Val = 45; }), Value::Boolean(true)},
      // The length counts, not a NUL: one inside is kept, and the text may go on past the length.
      {"PWSTR with a NUL inside", Of(VtPwstr, [](tVariant& v) { v.pwstrVal = text; v.wstrLen = 7; }),
       Value::Text(std::u16string(u"абв\0где", 7))},
      {"PWSTR shorter than its buffer", Of(VtPwstr, [](tVariant& v) { v.pwstrVal = longer; v.wstrLen = 3; }),
       Value::Text(u"abc")},
      {"PWSTR null and empty", Of(VtPwstr, [](tVariant& v) { v.wstrLen = 0; }), Value::Text(u"")},
      {"PWSTR null with a length", Of(VtPwstr, [](tVariant& v) { v.wstrLen = 4; }), Value::Other(u"Тип 22")},
      {"PSTR in bytes", Of(VtPstr, [](tVariant& v) { v.pstrVal = ansi; v.strLen = 2; }), Value::Text(u"Аб")},
      {"PSTR null with a length", Of(VtPstr, [](tVariant& v) { v.strLen = 3; }), Value::Other(u"Тип 8")},
      {"BLOB", Of(VtBlob, [](tVariant& v) { v.pstrVal = ansi; v.strLen = 3; }), Value::Other(u"ДвоичныеДанные")},
      {"BLOB null with a length", Of(VtBlob, [](tVariant& v) { v.strLen = 100; }), Value::Other(u"ДвоичныеДанные")},
      {"DATE", Of(VtDate, [&](tVariant& v) { v.date = when; }), DateAsText(when)},
      {"TM", Of(VtTm, [](tVariant& v) {
         // In a tm the years count from 1900 and the months from 0, so 127 and 0 mean January
         // 2027.
         v.tmVal.tm_year = 127; v.tmVal.tm_mon = 0; v.tmVal.tm_mday = 2;
         v.tmVal.tm_hour = 3; v.tmVal.tm_min = 4; v.tmVal.tm_sec = 5;
       }), DateAsText(when)},
      {"TM before the epoch", Of(VtTm, [](tVariant& v) {
         // This is 29.12.1899 06:00, one day before the OLE epoch. Before the epoch the fraction
         // still counts forward from midnight, so day -1 with a quarter of a day is written -1.25,
         // not -0.75.
         v.tmVal.tm_year = -1; v.tmVal.tm_mon = 11; v.tmVal.tm_mday = 29; v.tmVal.tm_hour = 6;
       }), DateAsText(-1.25)},
      {"INTERFACE", Of(VtInterface, [](tVariant& v) { v.pInterfaceVal = &v; }), Value::Other(u"Объект")},
      {"VARIANT", Of(VtVariant, [](tVariant& v) { v.pvarVal = &v; }), Value::Other(u"Объект")},
      {"ERROR", Of(VtError), Value::Other(u"Ошибка")},
      {"HRESULT", Of(VtHresult), Value::Other(u"Тип 21")},
      {"CLSID", Of(VtClsid), Value::Other(u"Тип 24")},
      {"unknown code", Of(99), Value::Other(u"Тип 99")},
      {"vector", Of(VtI4 | kVtVectorFlag), Value::Other(u"Массив")},
      {"array", Of(VtPwstr | kVtArrayFlag), Value::Other(u"Массив")},
      {"reference", Of(VtI4 | kVtByRefFlag, [](tVariant& v) { v.pvarVal = nullptr; }), Value::Other(u"Тип 16387")},
  };
  for (const IntakeCase& c : cases) EXPECT_EQ(FromNative(c.in, kIntake), c.want) << c.what;
}

TEST(NativeValues, ValuesGoBackInTheKindsTheHostReadsAndTextThroughItsMemory) {
  CountingMemory counting;
  HostMemory memory(counting.Manager());
  struct OutCase {
    Value value;
    std::uint16_t vt;
    std::function<void(const tVariant&)> check;
  };
  // An Other value has no native kind and goes out as empty, just like an empty Value, so it does
  // not survive the way there and back. Kinds with nothing more to compare have no check.
  const OutCase cases[] = {
      {Value(), VtEmpty, {}},
      {Value::Other(u"Объект"), VtEmpty, {}},
      {Value::Null(), VtNull, {}},
      {Value::Integer(-42), VtI4, [](const tVariant& v) { EXPECT_EQ(v.lVal, -42); }},
      {Value::Double(2.5), VtR8, [](const tVariant& v) { EXPECT_EQ(v.dblVal, 2.5); }},
      {Value::Boolean(true), VtBool, [](const tVariant& v) { EXPECT_TRUE(v.bVal); }},
      {Value::Text(u"Товары"), VtPwstr,
       [](const tVariant& v) {
         // An assertion is used because the next line reads 7 characters, the six letters and the
         // terminator, which only a text of this length is known to hold.
         ASSERT_EQ(v.wstrLen, 6u);
         EXPECT_EQ(std::u16string(v.pwstrVal, 7), std::u16string(u"Товары\0", 7));  // NUL-ended too
       }},
      {Value::Text(u""), VtPwstr, [](const tVariant& v) { EXPECT_EQ(v.wstrLen, 0u); ASSERT_NE(v.pwstrVal, nullptr); }},
  };
  for (const OutCase& c : cases) {
    tVariant v{};
    // The target starts with a wrong kind and a stray element count, to show that ToNative
    // overwrites both and does not rely on a cleared variant.
    v.vt = VtUi8;
    v.cbElements = 9;
    ToNative(c.value, v, memory);
    EXPECT_EQ(v.vt, c.vt) << common::ToUtf8(KindName(c.value));
    EXPECT_EQ(v.cbElements, 0u);
    if (c.check) c.check(v);
    if (v.vt == VtPwstr) counting.Free(v.pwstrVal);  // the host frees what it is handed
  }
  EXPECT_EQ(counting.Outstanding(), 0u);
  // Only the two text rows take memory. The empty text is one of them: it gets a real block, not a
  // null pointer.
  EXPECT_EQ(counting.Allocations(), 2u);
  EXPECT_TRUE(counting.Errors().empty());
}

TEST(NativeValues, TextWithoutHostMemoryFailsAndLeavesTheTargetAlone) {
  CountingMemory counting;
  counting.RefuseAfter(0);
  HostMemory refusing(counting.Manager());
  HostMemory none;
  // A manager that refuses and no manager at all must look the same to the caller.
  for (HostMemory* memory : {&refusing, &none}) {
    tVariant v{};
    v.vt = VtI4;
    v.lVal = 5;
    EXPECT_THROW(ToNative(Value::Text(u"x"), v, *memory), std::bad_alloc);
    // The old kind and number survive, so the memory has to be obtained before the variant is
    // changed.
    EXPECT_EQ(v.vt, VtI4);
    EXPECT_EQ(v.lVal, 5);
  }
}

class NativeParamsTest : public ::testing::Test {
 protected:
  tVariant HostText(std::u16string_view text) {
    tVariant v{};
    v.vt = VtPwstr;
    v.pwstrVal = counting.Text(text);
    v.wstrLen = static_cast<std::uint32_t>(text.size());
    return v;
  }
  // The counting memory must come first, because the next field is built from its manager.
  CountingMemory counting;
  HostMemory memory{counting.Manager()};
};

// The host's texts in the array are the host's: a value written back takes their place, and the
// host frees both its own block and the new one. A value written twice in one call gives the
// first one back, since that block is the component's.
TEST_F(NativeParamsTest, WrittenBackValuesReplaceTheOldAndLeaveTheHostsTextToTheHost) {
  tVariant params[3] = {HostText(u"старое"), Of(VtI4, [](tVariant& v) { v.lVal = 1; }), HostText(u"ещё")};
  // The copies keep the addresses of the host's blocks, which the array loses once values are
  // written over them.
  const tVariant handed[3] = {params[0], params[1], params[2]};
  NativeParams p(params, 3, memory, kIntake);

  Value got;
  ASSERT_TRUE(p.Get(0, got));
  EXPECT_EQ(got, Value::Text(u"старое"));
  std::u16string text;
  EXPECT_TRUE(p.GetText(2, text));
  EXPECT_EQ(text, u"ещё");
  // GetText does not convert: it refuses a number that Get would return as an Integer.
  EXPECT_FALSE(p.GetText(1, text));  // an integer is no text to copy

  // The first Put covers the host's text and must leave that block alone. The second covers a
  // block the component allocated, so it has to free it.
  EXPECT_TRUE(p.Put(0, Value::Text(u"первое")));
  EXPECT_TRUE(p.Put(0, Value::Text(u"новое")));
  EXPECT_TRUE(p.Put(2, Value::Integer(3)));
  // A component text replaced by a number must be freed as well. In all three texts were allocated
  // by Put and two freed, which leaves one beside the host's two in the count below.
  EXPECT_TRUE(p.Put(1, Value::Text(u"")));
  EXPECT_TRUE(p.Put(1, Value::Integer(4)));
  EXPECT_EQ(FromNative(params[0], kIntake), Value::Text(u"новое"));
  EXPECT_EQ(FromNative(params[1], kIntake), Value::Integer(4));
  EXPECT_EQ(FromNative(params[2], kIntake), Value::Integer(3));
  EXPECT_TRUE(counting.Errors().empty()) << counting.Errors().front();
  // Both of the host's texts, and the one text of the component still in the array.
  EXPECT_EQ(counting.Outstanding(), 3u);
  EXPECT_TRUE(counting.AllocatedByComponent(params[0].pwstrVal));
  counting.Free(handed[0].pwstrVal);
  counting.Free(handed[2].pwstrVal);
  counting.Free(params[0].pwstrVal);
  EXPECT_EQ(counting.Outstanding(), 0u);
  EXPECT_TRUE(counting.Errors().empty()) << counting.Errors().front();
}

TEST_F(NativeParamsTest, IndexesOutsideTheArrayAndAMissingArrayAreRefused) {
  tVariant params[1] = {Of(VtI4, [](tVariant& v) { v.lVal = 9; })};
  NativeParams p(params, 1, memory, kIntake);
  NativeParams none(nullptr, 5, memory, kIntake);  // a count without an array reads nothing
  // The starting 1 is looked at again at the end, to show that a refused Get leaves its target
  // untouched.
  Value got = Value::Integer(1);
  // For an array of one these are just below the range, one past it and far past it.
  for (std::int32_t index : {-1, 1, 1000}) {
    EXPECT_FALSE(p.Get(index, got)) << index;
    EXPECT_FALSE(p.Put(index, Value::Text(u"x"))) << index;
  }
  EXPECT_FALSE(none.Get(0, got));
  EXPECT_FALSE(none.Put(0, Value::Integer(1)));
  EXPECT_EQ(got, Value::Integer(1));
  // The refused writes carried a text, so a count of 0 shows that the index is checked before
  // memory is asked for.
  EXPECT_EQ(counting.Allocations(), 0u);
}

TEST_F(NativeParamsTest, AWriteWithoutMemoryKeepsTheOldValue) {
  tVariant params[1] = {HostText(u"старое")};
  NativeParams p(params, 1, memory, kIntake);
  counting.RefuseAfter(0);
  EXPECT_THROW(p.Put(0, Value::Text(u"новое")), std::bad_alloc);
  EXPECT_EQ(FromNative(params[0], kIntake), Value::Text(u"старое"));
  // The failed write left the host's own pointer in the array, so it can be freed from there
  // without a saved copy.
  counting.Free(params[0].pwstrVal);
  EXPECT_EQ(counting.Outstanding(), 0u);
  EXPECT_TRUE(counting.Errors().empty());
}

TEST(CountingMemoryDouble, ForeignAndDoubleFreesAreRecordedNotPassedOn) {
  CountingMemory counting;
  int on_stack = 0;
  void* block = counting.Allocate(4);
  counting.Free(block);
  counting.Free(block);
  // The address of a local variable may only be recorded. Passed to a real allocator, it would be
  // undefined behaviour.
  counting.Free(&on_stack);
  ASSERT_EQ(counting.Errors().size(), 2u);
  EXPECT_NE(counting.Errors()[0].find("twice"), std::string::npos);
  EXPECT_NE(counting.Errors()[1].find("not allocated"), std::string::npos);
}

// Through the manager the component may give back only what it took there; the host's own block
// stays live for the host, who frees it without a complaint.
TEST(CountingMemoryDouble, TheComponentFreeingAHostsBlockIsRecordedAndTheBlockKept) {
  CountingMemory counting;
  // Blocks taken through this wrapper count as the component's, while those from Text count as the
  // host's. Which side took a block decides who may free it.
  HostMemory component(counting.Manager());
  void* hosts = counting.Text(u"хост");
  void* own = component.Allocate(8);
  ASSERT_NE(own, nullptr);
  EXPECT_FALSE(counting.AllocatedByComponent(hosts));
  EXPECT_TRUE(counting.AllocatedByComponent(own));
  component.Free(hosts);
  component.Free(own);
  ASSERT_EQ(counting.Errors().size(), 1u);
  EXPECT_NE(counting.Errors()[0].find("host owns"), std::string::npos);
  // The one block left is the host's: the component's attempt did not free it, while its own block
  // is gone.
  EXPECT_EQ(counting.Outstanding(), 1u);
  counting.Free(hosts);
  EXPECT_EQ(counting.Outstanding(), 0u);
  // The count stays at 1, so the host's own free of the block adds no second error.
  EXPECT_EQ(counting.Errors().size(), 1u);
}

}  // namespace
}  // namespace terminals::native
