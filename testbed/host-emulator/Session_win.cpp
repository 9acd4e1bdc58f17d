#include "testbed/host-emulator/Session_win.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/files.h"
#include "common/text.h"
#include "common/win32/com_bstr.h"
#include "common/win32/window_text.h"
#include "testbed/host-emulator/ScriptValue.h"
#include "tests/wine/lib/wintest.h"

namespace host_emulator {
namespace {

long FindMethod(HostedObject& ext, const char16_t* name) { return MethodNumber(ext, name); }
long FindProperty(HostedObject& ext, const char16_t* name) { return PropNumber(ext, name); }

using Called = Answer<ScriptValue>;

Called CallWith(HostedObject& ext, long method, std::vector<ScriptValue> params = {}) {
  return ext.CallAsFunction(method, params);
}

std::string Show(const char* what, const Called& c) {
  return std::string(what) + ": " + (c.said.ok ? "" : "failed ") + Describe(c.value);
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  cells.resize(4);
  return cells;
}

}  // namespace

bool UploadTable(HostedObject& ext, const std::string& file, const Printer& print) {
  const auto bytes = common::ReadFileBytes(common::ToPath(common::FromUtf8(file)));
  if (!bytes) {
    print("upload: cannot read " + file);
    return false;
  }
  const long begin = FindMethod(ext, u"НачатьЗагрузкуТаблицы");
  const long add = FindMethod(ext, u"ДобавитьВТаблицу");
  const long load = FindMethod(ext, u"ЗагрузитьТаблицу");
  const Called started = CallWith(ext, begin);
  print(Show("BeginDownLoadTable", started));
  long rows = 0, failed = 0;
  for (const std::u16string& line : common::SplitLines(common::FromUtf8(*bytes))) {
    if (line.empty()) continue;
    ++rows;
    for (const std::string& cell : SplitTabs(common::ToUtf8(line))) {
      std::vector<ScriptValue> params;
      params.push_back(ScriptValue::Text(common::FromUtf8(cell)));
      failed += CallWith(ext, add, std::move(params)).said.ok ? 0 : 1;
    }
  }
  print("AddInTable: " + std::to_string(rows) + " rows, " + std::to_string(rows * 4) + " calls, " +
        std::to_string(failed) + " failed");
  Called loaded = CallWith(ext, load);
  print(Show("DownLoadTable", loaded));
  return true;
}

namespace {

// One goods row of the library's upload packet, every attribute it always writes.
std::u16string GoodsRecord(long r) {
  const std::u16string n = common::ToU16(static_cast<long long>(r));
  const std::u16string barcode = common::ToU16(static_cast<long long>(4600000000000LL + r));
  return u"<Record BarCode=\"" + barcode + u"\" Name=\"Товар " + n +
         u"\" UnitOfMeasurement=\"шт\" CharacteristicOfNomenclature=\"\" SeriesOfNomenclature=\"\" Quality=\"\" Price=\"" +
         common::ToU16(static_cast<long long>(10 + r % 900)) + u".5\" Quantity=\"0\" Article=\"A-" + n +
         u"\" Alcohol=\"false\"/>";
}

}  // namespace

bool UploadPackets(HostedObject& ext, long method, const ScriptValue& device, long rows, long size, bool full_load,
                   bool send_last, const Printer& print) {
  const long packets = (rows + size - 1) / size;
  // Every packet is built before the first call, so that only the calls are timed, as the
  // library's own building of its XML is no part of the component's cost.
  std::vector<std::u16string> xmls;
  for (long p = 0; p < packets; ++p) {
    std::u16string xml = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Table FullLoad=\"";
    xml += full_load ? u"true\">" : u"false\">";
    for (long r = p * size; r < std::min(rows, (p + 1) * size); ++r) xml += GoodsRecord(r + 1);
    xml += u"</Table>";
    xmls.push_back(std::move(xml));
  }
  std::chrono::steady_clock::duration in_calls{};
  for (long p = 0; p < packets; ++p) {
    const long first = p * size, end = std::min(rows, first + size);
    const char16_t* status = p == packets - 1 && send_last ? u"last" : p == 0 ? u"first" : u"regular";
    const auto start = std::chrono::steady_clock::now();
    std::vector<ScriptValue> params;
    params.push_back(device);
    params.push_back(ScriptValue::Text(xmls[p]));
    params.push_back(ScriptValue::Text(status));
    Called sent = CallWith(ext, method, std::move(params));
    in_calls += std::chrono::steady_clock::now() - start;
    print("packet " + std::to_string(p + 1) + " of " + std::to_string(packets) + " (" + common::ToUtf8(status) + ", " +
          std::to_string(end - first) + " rows): " + (sent.said.ok ? "" : "failed ") + Describe(sent.value));
    // A failed call is the library's exception: no GetLastError then.
    if (!sent.said.ok) return true;
    if (sent.value.kind != ScriptValue::Kind::Bool || !sent.value.boolean || sent.value.boolean_odd) {
      std::vector<ScriptValue> out(1);
      const Called code = ext.CallAsFunction(FindMethod(ext, u"ПолучитьОшибку"), out);
      print("GetLastError: " + Describe(code.value) + " " + Describe(out[0]));
      return true;
    }
  }
  print("packets: " + std::to_string(packets) + " calls, ms " +
        std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(in_calls).count()));
  return true;
}

bool ReadReport(HostedObject& ext, const Printer& print) {
  Called begun = CallWith(ext, FindMethod(ext, u"НачалоОтчета"));
  print(Show("BeginReport", begun));
  Called count = CallWith(ext, FindMethod(ext, u"ПолучитьКоличествоЗаписей"));
  print(Show("GetCountRecord", count));
  const long get_record = FindMethod(ext, u"ПолучитьЗапись");
  const long get_field = FindMethod(ext, u"ПолучитьПоле");
  for (int record = 1; record <= 100000; ++record) {
    Called got = CallWith(ext, get_record);
    if (!got.said.ok || got.value.kind != ScriptValue::Kind::Int || got.value.integer != 0) {
      print(Show("GetRecord", got));
      break;
    }
    std::string line = "record " + std::to_string(record) + ":";
    for (const char16_t* which : {u"1", u"2", u"3"}) {
      std::vector<ScriptValue> params;
      params.push_back(ScriptValue::Text(which));
      const Called field = CallWith(ext, get_field, std::move(params));
      line += " GetField(";
      line += common::ToUtf8(which);
      line += ")=";
      line += Describe(field.value);
    }
    for (const char16_t* name : {u"Field1", u"Field2", u"Field3"}) {
      const auto value = ext.GetProp(FindProperty(ext, name));
      line += ' ';
      line += common::ToUtf8(name);
      line += '=';
      line += Describe(value.value);
    }
    print(line);
  }
  Called ended = CallWith(ext, FindMethod(ext, u"КонецОтчета"));
  print(Show("EndReport", ended));
  return true;
}

bool TimeCalls(HostedObject& ext, bool table, long rows, const Printer& print) {
  const long method = table ? FindMethod(ext, u"ДобавитьВТаблицу") : FindMethod(ext, u"ОчиститьБуферТаблицы");
  // The texts are made first, so that only the calls are timed; the host builds a fresh parameter
  // array and value for every call, and so does the timed loop.
  std::vector<std::u16string> texts;
  texts.reserve(static_cast<std::size_t>(rows) * 4);
  char16_t barcode[16];
  for (long r = 0; r < rows; ++r) {
    // EAN-13-like barcodes in a scrambled order, names and prices of realistic length.
    const unsigned long long code = 4600000000000ULL + (static_cast<unsigned long long>(r) * 7919ULL) % 1000000000ULL;
    const std::string digits = std::to_string(code);
    std::copy(digits.begin(), digits.end(), barcode);
    // Built by appending: GCC 12 warns wrongly about "literal" + string temporaries.
    std::u16string name(u"Молоко \"Домик в деревне\" 3,2% ");
    name += common::ToU16(r % 977);
    name += u" г";
    std::u16string price = common::ToU16(20 + r % 1500);
    price += u",90";
    texts.emplace_back(barcode, digits.size());
    texts.push_back(std::move(name));
    texts.push_back(std::move(price));
    texts.emplace_back(u"1 л");
  }
  const auto start = std::chrono::steady_clock::now();
  long failed = 0;
  for (const std::u16string& v : texts) {
    std::vector<ScriptValue> params;
    params.push_back(ScriptValue::Text(v));
    failed += CallWith(ext, method, std::move(params)).said.ok ? 0 : 1;
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  print(std::string(table ? "table" : "floor") + ": " + std::to_string(rows * 4) + " calls, " +
        std::to_string(failed) + " failed, ms " + std::to_string(ms.count()));
  return true;
}

DocumentChooser::DocumentChooser(Action action, long entry) : action_(action), entry_(entry) {
  thread_ = std::thread([this] { Run(); });
}

DocumentChooser::~DocumentChooser() {
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> DocumentChooser::Report() {
  if (thread_.joinable()) thread_.join();
  return seen_;
}

void DocumentChooser::Run() {
  using namespace std::chrono_literals;
  HWND list = wintest::WaitForWindow(GetCurrentProcessId(), L"Документы", L"TFViewDocuments", 60s);
  if (!list) {
    seen_.push_back("document list: not shown");
    return;
  }
  const auto box = wintest::ControlNamed(list, L"ListBox1");
  if (!box) {
    seen_.push_back("document list: no ListBox1");
    return;
  }
  const LRESULT count = SendMessageW(box->hwnd, LB_GETCOUNT, 0, 0);
  // The pointer and the font, which only this process can read.
  const bool hand = reinterpret_cast<HCURSOR>(GetClassLongPtrW(list, GCLP_HCURSOR)) == LoadCursorW(nullptr, IDC_HAND);
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(box->hwnd, WM_GETFONT, 0, 0)), sizeof font, &font);
  seen_.push_back("document list: " + std::to_string(count) + " entries, pointer: " + (hand ? "hand" : "other") +
                  ", font: " + common::ToUtf8(common::win32::FromWide(font.lfFaceName)) + " " +
                  std::to_string(font.lfHeight));
  for (LRESULT k = 0; k < count; ++k) {
    std::wstring text(static_cast<std::size_t>(SendMessageW(box->hwnd, LB_GETTEXTLEN, k, 0)) + 1, L'\0');
    SendMessageW(box->hwnd, LB_GETTEXT, k, reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::wcslen(text.c_str()));
    seen_.push_back("  " + common::ToUtf8(common::win32::FromWide(text)));
  }
  wintest::Screenshot(list, L"documents");
  if (action_ != Action::Cancel) SendMessageW(box->hwnd, LB_SETCURSEL, static_cast<WPARAM>(entry_), 0);
  if (action_ == Action::DoubleClick) {
    PostMessageW(list, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box->hwnd), LBN_DBLCLK), reinterpret_cast<LPARAM>(box->hwnd));
    seen_.push_back("double-clicked entry " + std::to_string(entry_));
  } else {
    PostMessageW(list, WM_SYSCOMMAND, SC_CLOSE, 0);
    seen_.push_back(action_ == Action::Close ? "closed with entry " + std::to_string(entry_) + " selected"
                                             : "closed with nothing selected");
  }
}

}  // namespace host_emulator
