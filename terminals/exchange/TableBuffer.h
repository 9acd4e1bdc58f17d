#pragma once
// The goods table the host hands over value by value: rows of four text cells (the values 1 to 4
// of a row: barcode, name, price, second information field). The texts of all cells share a few
// large blocks, so that a table of a hundred thousand rows costs little more than its text.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace terminals {

class TableBuffer {
 public:
  static constexpr int kColumns = 4;

  void Clear();
  void AppendRow();  // four empty cells
  std::size_t Rows() const { return rows_.size(); }
  // column: 1 to 4. The row must exist.
  void Set(std::size_t row, int column, std::u16string_view text);
  std::u16string_view Cell(std::size_t row, int column) const;
  // The stored text of a cell, to be changed in place without changing its length.
  std::span<char16_t> MutableCell(std::size_t row, int column);

  // Bytes held for the rows and their texts.
  std::size_t MemoryBytes() const;

 private:
  struct Slot {
    std::uint32_t block = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  struct Row {
    Slot cells[kColumns];
  };
  struct Block {
    std::unique_ptr<char16_t[]> text;
    std::size_t capacity = 0;
    std::size_t used = 0;
  };

  Slot Store(std::u16string_view text);

  std::deque<Row> rows_;
  std::vector<Block> blocks_;
};

}  // namespace terminals
