// Native API calls of both classes with variants built from the input: every type code with its
// flags, lengths that do or do not match, null pointers with lengths. The calls go through the
// object's own tables with the host's memory manager double, which stops the run on a free of a
// block it did not hand out or a second free; every text handed back must be the host's to free,
// and every answer a kind the host reads.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/text.h"
#include "terminals/driver/ComponentDeviceWork.h"
#include "terminals/driver/DriverMembers.h"
#include "terminals/ComponentMembers.h"
#include "terminals/native/NativeComponent.h"
#include "testbed/native-host/CountingMemory.h"
#include "testbed/native-host/ObjectCalls.h"
#include "testbed/native-host/RecordingConnection.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/terminals/FakeExchange.h"
#include "tests/terminals/FakeParams.h"

namespace {

namespace nt = terminals::native;
using terminals::Value;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  bool Empty() const { return p_ == end_; }
  std::uint8_t Byte() { return p_ == end_ ? 0 : *p_++; }
  std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
  // Up to `n` bytes, fewer at the end of the input.
  std::string Bytes(std::size_t n) {
    const std::size_t take = std::min<std::size_t>(n, static_cast<std::size_t>(end_ - p_));
    std::string s(reinterpret_cast<const char*>(p_), take);
    p_ += take;
    return s;
  }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

Value NoDates(double) { return Value::Other(u"Дата"); }

class FuzzServices final : public terminals::ComponentServices {
 public:
  terminals::HostRouter& Host() override { return router; }
  std::optional<std::u16string> TakeLoadLogFailure() override { return std::nullopt; }
  void ReleaseControl() override {}

  terminals::HostRouter router;
  nt::ValueIntake intake{&NoDates, &common::DecodeAnsi};
};

struct World {
  static terminals::Environment::Ports WithHost(terminals::Environment::Ports ports, terminals::HostSink& sink) {
    ports.host = &sink;
    return ports;
  }
  terminals::testing::ComponentFolderFixture folder;
  terminals::testing::FakeExchange outside;
  FuzzServices services;
  terminals::Environment env{WithHost(outside.Ports(), services.router), folder.Load()};
  terminals::driver::ComponentDeviceWork work{env};
};

World& TheWorld() {
  static World* world = new World();
  return *world;
}

// A variant as a host might hand it over. Plain text kinds point at bytes of the input in a block
// of exactly their length from the host's memory manager (no NUL after them, so that reading past
// the length is caught; the component may free the block when it writes the parameter back).
// Flagged ones point into the harness's own storage, which the component must never free. A set
// bit of the shape keeps the pointer null while the length stays what the input says.
nt::tVariant MakeVariant(Input& in, native_host::CountingMemory& memory, std::vector<std::unique_ptr<char[]>>& own) {
  nt::tVariant v{};
  v.vt = in.Word();
  const std::uint8_t shape = in.Byte();
  const std::uint32_t declared = in.Word();
  const std::uint16_t type = v.vt & nt::kVtTypeMask;
  const bool text = type == nt::VtPwstr || type == nt::VtPstr || type == nt::VtBlob;
  if (!text) {
    const std::string raw = in.Bytes(16);
    std::memcpy(&v, raw.data(), raw.size());  // whatever the union holds; pointers stay out of it
    if (type == nt::VtInterface || type == nt::VtVariant || (v.vt & nt::kVtByRefFlag)) v.pvarVal = nullptr;
    return v;
  }
  if (shape & 1) {  // no data behind a length
    v.wstrLen = declared;
    return v;
  }
  const std::size_t unit = type == nt::VtPwstr ? 2 : 1;
  const std::string bytes = in.Bytes(declared * unit);
  const std::size_t units = bytes.size() / unit;
  void* block = nullptr;
  if (v.vt == type) {
    block = memory.Allocate(units * unit);
    if (!block) return nt::tVariant{};
  } else {
    own.push_back(std::make_unique<char[]>(units * unit + 2));
    block = own.back().get();
  }
  std::memcpy(block, bytes.data(), units * unit);
  if (type == nt::VtPwstr) {
    v.pwstrVal = static_cast<nt::Char*>(block);
    v.wstrLen = static_cast<std::uint32_t>(units);
  } else {
    v.pstrVal = static_cast<char*>(block);
    v.strLen = static_cast<std::uint32_t>(units);
  }
  return v;
}

// What the component handed back is a kind the host reads, and a text is whole and NUL-ended.
void CheckAnswer(const nt::tVariant& v) {
  FUZZ_CHECK(v.vt == nt::VtEmpty || v.vt == nt::VtNull || v.vt == nt::VtI4 || v.vt == nt::VtR8 ||
             v.vt == nt::VtBool || v.vt == nt::VtPwstr);
  if (v.vt == nt::VtPwstr) FUZZ_CHECK(v.pwstrVal && v.pwstrVal[v.wstrLen] == 0);
}

// The host's part after a call: it frees every text of its memory manager that a variant holds.
void Release(nt::tVariant& v, native_host::CountingMemory& memory) {
  if (v.vt == nt::VtPwstr) memory.Free(v.pwstrVal);
  if (v.vt == nt::VtPstr || v.vt == nt::VtBlob) memory.Free(v.pstrVal);
  v = nt::tVariant{};
}

// A parameter after the call: the host's own block, when something else was written over it, is
// the host's to free as well.
void ReleaseParameter(nt::tVariant& v, const nt::tVariant& handed, native_host::CountingMemory& memory) {
  const void* was = handed.vt == nt::VtPwstr ? static_cast<const void*>(handed.pwstrVal)
                    : handed.vt == nt::VtPstr || handed.vt == nt::VtBlob ? static_cast<const void*>(handed.pstrVal)
                                                                          : nullptr;
  const void* now = v.vt == nt::VtPwstr ? static_cast<const void*>(v.pwstrVal)
                    : v.vt == nt::VtPstr || v.vt == nt::VtBlob ? static_cast<const void*>(v.pstrVal)
                                                                : nullptr;
  if (was && was != now && memory.Live(was) && !memory.AllocatedByComponent(was)) memory.Free(was);
  Release(v, memory);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  World& world = TheWorld();
  world.outside.log.clear();
  world.outside.pauses.clear();
  world.outside.host_errors.clear();
  world.outside.boxes.clear();
  Input in(data, size);
  native_host::CountingMemory memory;
  native_host::RecordingConnection connection;
  const bool driver = in.Byte() & 1;
  std::unique_ptr<terminals::MemberTable> members;
  if (driver)
    members = std::make_unique<terminals::driver::DriverMembers>(
        world.work, terminals::driver::DescriptionFacts{u"1.0.0", u"log.txt"}, terminals::AnsiCodec{},
        world.services.router);
  else
    members = std::make_unique<terminals::ComponentMembers>(world.env);
  {
    nt::NativeComponent object(world.services, world.services.intake, std::move(members));
    native_host::ObjectCalls calls(object.Object(), memory);
    calls.SetMemManager();
    calls.Init(connection.Get());
    for (int step = 0; step < 8 && !in.Empty(); ++step) {
      const std::uint8_t op = in.Byte() % 5;
      // Numbers near the members' ranges, and now and then far outside them.
      const std::uint8_t raw_number = in.Byte();
      const long number = raw_number == 0xFF ? -1 : raw_number == 0xFE ? 0x7FFFFFFFL : raw_number % 48;
      const long count = in.Byte() % 5;
      std::vector<nt::tVariant> params;
      std::vector<std::unique_ptr<char[]>> own;
      for (long k = 0; k < count; ++k) params.push_back(MakeVariant(in, memory, own));
      const std::vector<nt::tVariant> handed = params;
      nt::tVariant answer{};
      switch (op) {
        case 0:
          if (!params.empty()) calls.SetPropVal(number, params[0]);
          break;
        case 1:
          calls.GetPropVal(number, answer);
          CheckAnswer(answer);
          break;
        case 2:
          calls.CallAsFunc(number, answer, params.data(), count);
          CheckAnswer(answer);
          break;
        case 3: calls.CallAsProc(number, params.data(), count); break;
        case 4:
          calls.GetPropName(number, number & 1);
          calls.GetMethodName(number, number & 1);
          calls.GetParamDefValue(number, count, answer);
          CheckAnswer(answer);
          break;
      }
      Release(answer, memory);
      for (long k = 0; k < count; ++k) ReleaseParameter(params[k], handed[k], memory);
    }
    calls.Done();
  }
  FUZZ_CHECK(memory.Errors().empty());
  FUZZ_CHECK(memory.Outstanding() == 0);
  for (const native_host::ErrorReport& e : connection.Errors()) {
    FUZZ_CHECK(e.code == 1006 && !e.description.empty());
    FUZZ_CHECK(e.source == (driver ? u"TerminalsDriver" : u"Terminals"));
  }
  return 0;
}
