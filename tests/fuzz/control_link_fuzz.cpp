// What a 64-bit component reads from the helper that hosts the terminal's control, and the helper
// from the component: any bytes give whole messages or the lost link's error, never more; each
// message read is the one its bytes encode, and a reply's answer is a number or the helper's error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "terminals/exchange/ControlLink.h"
#include "tests/fuzz/FuzzCheck.h"

using terminals::control_link::Encode;
using terminals::control_link::FrameReader;
using terminals::control_link::Message;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  FrameReader reader;
  reader.Append(bytes);
  std::string read_back;
  try {
    while (auto m = reader.Next()) {
      read_back += Encode(*m);
      try {
        terminals::control_link::AnswerOf(*m);
      } catch (const terminals::Error&) {
        // A failure, or a message that is no reply: both are errors of the link's own.
      }
    }
  } catch (const terminals::Error& e) {
    FUZZ_CHECK(e.Kind() == terminals::ErrorKind::LinkLost);
    return 0;
  }
  // Everything read came from the front of the input, byte for byte.
  FUZZ_CHECK(read_back.size() <= bytes.size());
  FUZZ_CHECK(bytes.compare(0, read_back.size(), read_back) == 0);
  FUZZ_CHECK(reader.Partial() == (read_back.size() < bytes.size()));
  return 0;
}
