// The record count of a report file received from a batch terminal, on any file: the facts read
// match the file, and the count never claims more records of the first line's length than the
// file can hold.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "common/text.h"
#include "terminals/exchange/DiskPorts.h"
#include "terminals/exchange/ReportReceiver.h"
#include "tests/fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("fuzz-report-" + std::to_string(getpid()) + ".txt");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  terminals::DiskFiles disk;
  const terminals::ReportFileFacts facts = terminals::ReadReportFileFacts(disk, file.u16string(), &common::DecodeAnsi);
  FUZZ_CHECK(facts.state == terminals::ReportFileFacts::Readable);
  FUZZ_CHECK(facts.size == static_cast<std::int64_t>(size));
  FUZZ_CHECK(facts.first_line.find_first_of(u"\r\n") == std::u16string::npos);
  FUZZ_CHECK(facts.first_line.size() <= size);

  const terminals::RecordCountResult result = terminals::CountRecords(facts, u"33.txt");
  FUZZ_CHECK(result.count >= 0);
  if (result.count > 0)
    FUZZ_CHECK(static_cast<std::int64_t>(result.count) * static_cast<std::int64_t>(facts.first_line.size() + 2) <=
               facts.size);
  FUZZ_CHECK(!result.log.empty());
  return 0;
}
