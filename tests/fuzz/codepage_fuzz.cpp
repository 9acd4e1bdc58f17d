// The code-page decoders and encoders and the line splitter on any bytes: a decoded text
// survives one more encode and decode unchanged, and lines written out read back as written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // Windows-1251: every byte decodes to one character; what the code page holds encodes back.
  const std::u16string ansi = common::DecodeAnsi(bytes);
  FUZZ_CHECK(ansi.size() == bytes.size());
  const std::string ansi_again = common::EncodeAnsi(ansi);
  FUZZ_CHECK(ansi_again.size() == ansi.size());
  FUZZ_CHECK(common::DecodeAnsi(ansi_again) == common::DecodeAnsi(common::EncodeAnsi(common::DecodeAnsi(ansi_again))));

  // UTF-8: whatever the bytes, the text it gives is stable through another round.
  const std::u16string utf8 = common::FromUtf8(bytes);
  FUZZ_CHECK(common::FromUtf8(common::ToUtf8(utf8)) == utf8);

  // The same bytes as UTF-16 code units, unpaired surrogates and all.
  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  const std::string encoded = common::EncodeAnsi(units);
  FUZZ_CHECK(encoded.size() <= units.size());  // a surrogate pair is one character
  FUZZ_CHECK(common::EncodeAnsi(common::DecodeAnsi(encoded)) == encoded);
  const std::u16string round = common::FromUtf8(common::ToUtf8(units));
  FUZZ_CHECK(common::FromUtf8(common::ToUtf8(round)) == round);

  // A file's text split into lines, written as lines and read again, gives the same lines as far
  // as the code page holds their characters.
  const std::vector<std::u16string> lines = common::SplitLines(common::DecodeFileText(bytes));
  std::vector<std::u16string> expected;
  for (const auto& line : lines) {
    FUZZ_CHECK(line.find_first_of(u"\r\n") == std::u16string::npos);
    expected.push_back(common::DecodeAnsi(common::EncodeAnsi(line)));
  }
  // (Lines that begin with "яю", "юя" or "п»ї" write the bytes of a byte-order mark: a reader takes
  // them for one, as every reader of these files does.)
  const std::string written = common::EncodeLines(lines);
  const bool looks_marked =
      written.starts_with("\xFF\xFE") || written.starts_with("\xFE\xFF") || written.starts_with("\xEF\xBB\xBF");
  FUZZ_CHECK(looks_marked || common::SplitLines(common::DecodeFileText(written)) == expected);

  // Trimming and comparing without case.
  const std::u16string_view trimmed = common::TrimView(ansi);
  FUZZ_CHECK(trimmed.empty() || (trimmed.front() > u' ' && trimmed.back() > u' '));
  const std::u16string_view half(ansi.data(), ansi.size() / 2);
  const std::u16string_view rest(ansi.data() + half.size(), ansi.size() - half.size());
  FUZZ_CHECK(common::EqualsNoCase(half, rest) == common::EqualsNoCase(rest, half));
  FUZZ_CHECK(common::EqualsNoCase(ansi, ansi));
  return 0;
}
