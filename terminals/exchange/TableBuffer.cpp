#include "terminals/exchange/TableBuffer.h"

#include <algorithm>
#include <stdexcept>

namespace terminals {
namespace {

// Texts go into blocks of this many code units; a longer text gets a block of its own.
constexpr std::size_t kBlockSize = 32 * 1024;

}  // namespace

void TableBuffer::Clear() {
  std::deque<Row>().swap(rows_);  // gives the memory back, not only the rows
  blocks_.clear();
  blocks_.shrink_to_fit();
}

void TableBuffer::AppendRow() { rows_.emplace_back(); }

void TableBuffer::Set(std::size_t row, int column, std::u16string_view text) {
  if (row >= rows_.size() || column < 1 || column > kColumns) throw std::out_of_range("table cell");
  rows_[row].cells[column - 1] = Store(text);
}

std::u16string_view TableBuffer::Cell(std::size_t row, int column) const {
  const Slot& s = rows_.at(row).cells[column - 1];
  if (s.length == 0) return {};
  return {blocks_[s.block].text.get() + s.offset, s.length};
}

std::span<char16_t> TableBuffer::MutableCell(std::size_t row, int column) {
  const Slot& s = rows_.at(row).cells[column - 1];
  if (s.length == 0) return {};
  return {blocks_[s.block].text.get() + s.offset, s.length};
}

TableBuffer::Slot TableBuffer::Store(std::u16string_view text) {
  if (text.empty()) return {};
  if (text.size() > UINT32_MAX) throw std::length_error("table value");
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < text.size()) {
    // A text that does not fit opens a new block; a long one gets a block of its own size.
    const std::size_t capacity = std::max(kBlockSize, text.size());
    blocks_.push_back(Block{std::make_unique<char16_t[]>(capacity), capacity, 0});
    if (blocks_.size() > UINT32_MAX) throw std::length_error("table blocks");
  }
  Block& b = blocks_.back();
  std::copy(text.begin(), text.end(), b.text.get() + b.used);
  const Slot slot{static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(b.used),
                  static_cast<std::uint32_t>(text.size())};
  b.used += text.size();
  return slot;
}

std::size_t TableBuffer::MemoryBytes() const {
  std::size_t bytes = rows_.size() * sizeof(Row) + blocks_.capacity() * sizeof(Block);
  for (const Block& b : blocks_) bytes += b.capacity * sizeof(char16_t);
  return bytes;
}

}  // namespace terminals
