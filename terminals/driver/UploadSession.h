#pragma once
// The packets of one upload to one device. The library cuts a table into packets of 200 records
// and marks them "first", "regular" ... "last"; a table of one packet comes as "last" alone. After
// a refused packet it sends no more and calls nothing to abandon the table, so:
// - "first" always starts a new table; a table still open then was abandoned and is dropped;
// - "regular" adds to the open table; with none open it is refused;
// - "last" adds and completes the table (with none open it is a whole table of its own);
// - any refused packet drops the open table, so that nothing of it is ever sent.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminals/driver/GoodsPacket.h"

namespace terminals::driver {

enum class PackageStatus { First, Regular, Last };
// "first", "regular", "last", without ASCII case; nothing for anything else.
std::optional<PackageStatus> ReadPackageStatus(std::u16string_view text);

// Records of one table at most: far beyond any goods list, low enough to keep memory in bounds.
inline constexpr std::size_t kMaxTableRecords = 1'000'000;

class UploadSession {
 public:
  struct Outcome {
    enum Kind { Gathering, Complete, Refused } kind = Gathering;
    // Refused: out of order (an unknown status, "regular" with no table open) or an unreadable packet
    bool out_of_order = false;
    std::u16string error;          // Refused: the Russian text
    std::optional<GoodsPacket> table;  // Complete: the whole table
    bool dropped_open_table = false;   // a "first" dropped an unfinished table
  };

  UploadSession() = default;
  // A table of more than `max_records` records is refused.
  explicit UploadSession(std::size_t max_records) : max_records_(max_records) {}

  Outcome Take(std::u16string_view xml, std::u16string_view status);
  bool Open() const { return open_.has_value(); }
  void Drop() { open_.reset(); }

 private:
  // Each packet's records stay as they were read, and are joined once when the table completes:
  // appending them one by one moved every record again at each growth of one large array.
  struct OpenTable {
    bool full_load = false;
    std::size_t records = 0;
    std::vector<std::vector<GoodsRecord>> packets;
  };
  std::size_t max_records_ = kMaxTableRecords;
  std::optional<OpenTable> open_;
};

}  // namespace terminals::driver
