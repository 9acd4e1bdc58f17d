#pragma once
// An object model whose members work in an environment of FakeExchange's doubles, loaded from a
// fresh component folder, with the component's shared state as at load.
#include <string>

#include "common/files.h"
#include "common/ini.h"
#include "common/text.h"
#include "terminals/ObjectModel.h"
#include "tests/terminals/FakeExchange.h"
#include "tests/terminals/FakeParams.h"

namespace terminals::testing {

// The methods by their host numbers.
enum Method : std::int32_t {
  kClearTableBuffer = 0,
  kBeginDownLoadTable = 1,
  kAddInTable = 2,
  kDownLoadTable = 3,
  kGetCountRecord = 4,
  kBeginReport = 5,
  kGetRecord = 6,
  kEndReport = 7,
  kGetField = 10,
};

class ExchangeFixture {
 protected:
  ComponentFolderFixture folder;
  FakeExchange env;
  Environment component{env.Ports(), folder.Load(u"C:\\Temp")};
  T_vk_object o{component};

  Value Call(std::int32_t n, std::vector<Value> params = {}) {
    FakeParams p(std::move(params));
    o.g_Value = Value::Integer(0);
    o.g_Params = &p;
    struct Reset {
      T_vk_object& o;
      ~Reset() { o.g_Params = nullptr; }
    } reset{o};
    CallMethod(o, n, m_execute);
    return o.g_Value;
  }
  void Add(const std::u16string& value) { Call(kAddInTable, {Value::Text(value)}); }
  void AddRow(const std::u16string& a, const std::u16string& b, const std::u16string& c, const std::u16string& d) {
    for (const auto* v : {&a, &b, &c, &d}) Add(*v);
  }

  std::u16string InTsd() const { return component.ComponentFolder() + u"in.tsd"; }
  std::u16string OutTsd() const { return component.ComponentFolder() + u"out.tsd"; }
  // in.tsd as text, from the bytes the component wrote in the ANSI code page.
  std::u16string InTsdText() const {
    const auto f = env.files.find(InTsd());
    return f == env.files.end() ? u"(no file)" : common::DecodeAnsi(f->second);
  }
  std::int32_t OperationValue() const {
    const common::IniFile ini(common::ToPath(component.ComponentFolder() + u"config.ini"));
    return ini.ReadInteger(u"operation", u"value", -1);
  }
  // A new out.tsd, as the server leaves it after a fetch (written anew, whatever it holds).
  void PutOutTsd(const std::u16string& text) {
    env.files[OutTsd()] = common::EncodeAnsi(text);
    ++env.replaced[OutTsd()];
  }
};

}  // namespace terminals::testing
