// The result table's data as plain values: rows of fifteen code page 936
// texts. Row 0 of the grid is the header and is not stored here, so data row
// n of the grid is element n - 1.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/HugeBlock.h"

namespace vantrel {

constexpr int kResultColumns = 15;
constexpr int kAddressColumn = 5;
// One row as separate texts, the form rows are built and compared in.
using TResultRow = std::array<std::string, kResultColumns>;
// One row's texts as views into the table; valid until that row changes.
using TResultCells = std::array<std::string_view, kResultColumns>;

// The rows, each packed into one block: every cell as its length (base 128,
// low digits first, the top bit marking a digit that is not the last)
// followed by its bytes. A row whose cells are all empty takes no block. The
// blocks are laid one after the other into large chunks, so that a hundred
// thousand imported rows take little more than their text, and the chunks
// ask the system for huge pages, so that filling them costs a few page
// faults instead of one per 4 KiB. A changed row gets a new block; the old
// one is left as a gap, and the chunks are packed again once the gaps
// outweigh the rows.
class TResultRows {
 public:
  TResultRows() = default;
  explicit TResultRows(std::size_t count) : rows_(count, nullptr) {}
  TResultRows(std::size_t count, const TResultRow& row) { assign(count, row); }
  TResultRows(std::initializer_list<TResultRow> rows) {
    for (const TResultRow& row : rows) push_back(row);
  }
  TResultRows(TResultRows&&) noexcept = default;
  TResultRows& operator=(TResultRows&&) noexcept = default;
  TResultRows(const TResultRows& other) { *this = other; }
  TResultRows& operator=(const TResultRows& other) {
    if (this == &other) return *this;
    TResultRows copy;
    copy.rows_.reserve(other.size());
    for (std::size_t i = 0; i < other.size(); ++i) copy.rows_.push_back(copy.Pack(other.Cells(i)));
    *this = std::move(copy);
    return *this;
  }

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  void clear() { *this = TResultRows(); }
  // Rows added are empty; rows dropped lose their texts.
  void resize(std::size_t count) {
    for (std::size_t i = count; i < rows_.size(); ++i) Drop(rows_[i]);
    rows_.resize(count, nullptr);
    PackIfSparse();
  }
  void assign(std::size_t count, const TResultRow& row) {
    clear();
    rows_.reserve(count);
    const TResultCells cells = CellsOf(row);
    for (std::size_t i = 0; i < count; ++i) rows_.push_back(Pack(cells));
  }
  void reserve(std::size_t count) { rows_.reserve(count); }
  void push_back(const TResultRow& row) { AppendCells(CellsOf(row)); }
  void AppendEmpty() { rows_.push_back(nullptr); }
  void AppendCells(const TResultCells& cells) {
    const char* packed = Pack(cells);
    rows_.push_back(packed);
  }

  TResultCells Cells(std::size_t row) const { return Unpack(rows_[row]); }
  std::string_view Cell(std::size_t row, int col) const {
    const char* at = rows_[row];
    if (!at) return {};
    for (int c = 0;; ++c) {
      const std::size_t length = ReadLength(at);
      if (c == col) return {at, length};
      at += length;
    }
  }
  // A copy of the row: changes go through SetCell, SetCells or SetRow.
  const TResultRow operator[](std::size_t row) const {
    const TResultCells cells = Cells(row);
    TResultRow out;
    for (int c = 0; c < kResultColumns; ++c) out[c].assign(cells[c]);
    return out;
  }

  // `cells` may view this very row: the new row is built before the old
  // one is let go.
  void SetCells(std::size_t row, const TResultCells& cells) {
    const char* packed = Pack(cells);
    Drop(rows_[row]);
    rows_[row] = packed;
    PackIfSparse();
  }
  void SetRow(std::size_t row, const TResultRow& cells) { SetCells(row, CellsOf(cells)); }
  void SetCell(std::size_t row, int col, std::string_view text) {
    TResultCells cells = Cells(row);
    cells[col] = text;
    SetCells(row, cells);
  }
  void ClearRow(std::size_t row) {
    Drop(rows_[row]);
    rows_[row] = nullptr;
    PackIfSparse();
  }

  // Reading row by row, each as a TResultRow value.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = TResultRow;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TResultRow;
    const_iterator(const TResultRows* rows, std::size_t at) : rows_(rows), at_(at) {}
    TResultRow operator*() const { return (*rows_)[at_]; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++at_;
      return before;
    }
    bool operator==(const const_iterator& other) const { return at_ == other.at_; }
    const_iterator operator+(std::ptrdiff_t step) const { return {rows_, at_ + static_cast<std::size_t>(step)}; }
    std::size_t Index() const { return at_; }

   private:
    const TResultRows* rows_;
    std::size_t at_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  // Removes the rows from `first` up to `last`.
  void erase(const_iterator first, const_iterator last) {
    for (std::size_t i = first.Index(); i < last.Index(); ++i) Drop(rows_[i]);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first.Index()),
                rows_.begin() + static_cast<std::ptrdiff_t>(last.Index()));
    // The pointers' room goes back too once most of it stands empty.
    if (rows_.capacity() > 2 * rows_.size() + 1024) rows_.shrink_to_fit();
    PackIfSparse();
  }

  // Puts the rows in a new order: row i becomes the row that was at
  // order[i]. `order` holds each row's index once. Only the row pointers
  // move; no text is copied.
  void Permute(const std::vector<std::uint32_t>& order) {
    std::vector<const char*> moved(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) moved[i] = rows_[order[i]];
    rows_ = std::move(moved);
  }
  // The rows from `first` up to `last` as a table of their own (copied).
  TResultRows Slice(std::size_t first, std::size_t last) const {
    TResultRows out;
    out.rows_.reserve(last - first);
    for (std::size_t i = first; i < last; ++i) out.rows_.push_back(out.Pack(Cells(i)));
    return out;
  }
  // Inserts the rows of `other` before row `at`; their texts move over
  // with the blocks that hold them, without a copy.
  void Insert(std::size_t at, TResultRows&& other) {
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), other.rows_.begin(), other.rows_.end());
    // The current chunk stays the one new rows are packed into.
    for (THugeBlock& chunk : other.chunks_) chunks_.insert(chunks_.end() - (chunks_.empty() ? 0 : 1), std::move(chunk));
    live_ += other.live_;
    gaps_ += other.gaps_ + (other.chunkSize_ - other.chunkUsed_);
    other = TResultRows();
  }
  // Bytes held: the blocks of text and the row pointers.
  std::size_t MemoryBytes() const {
    std::size_t bytes = rows_.capacity() * sizeof(const char*);
    bytes += live_ + gaps_ + (chunkSize_ - chunkUsed_);
    return bytes;
  }

  friend bool operator==(const TResultRows& a, const TResultRows& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a.Cells(i) != b.Cells(i)) return false;
    return true;
  }

 private:
  static constexpr std::size_t kFirstChunk = 64 * 1024;
  static constexpr std::size_t kHugePage = kHugePageBytes;

  static TResultCells CellsOf(const TResultRow& row) {
    TResultCells cells;
    for (int c = 0; c < kResultColumns; ++c) cells[c] = row[c];
    return cells;
  }

  static std::size_t ReadLength(const char*& at) {
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
      const auto digit = static_cast<unsigned char>(*at++);
      length |= static_cast<std::size_t>(digit & 0x7F) << shift;
      if (digit < 0x80) return length;
    }
  }

  static TResultCells Unpack(const char* at) {
    TResultCells cells;
    if (!at) return cells;
    for (std::string_view& cell : cells) {
      const std::size_t length = ReadLength(at);
      cell = {at, length};
      at += length;
    }
    return cells;
  }

  static std::size_t PackedSize(const char* at) {
    const char* const start = at;
    for (int c = 0; c < kResultColumns; ++c) at += ReadLength(at);
    return static_cast<std::size_t>(at - start);
  }

  // Room for `bytes` in the current chunk, or in a new one twice as large as
  // the last (from 64 KiB up to 2 MiB, or larger for a row that needs it).
  char* Allocate(std::size_t bytes) {
    if (chunks_.empty() || chunkSize_ - chunkUsed_ < bytes) {
      std::size_t size = chunks_.empty() ? kFirstChunk : std::min(2 * chunkSize_, kHugePage);
      if (size < bytes) size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
      chunks_.push_back(AllocateHugeBlock(size));
      chunkSize_ = size;
      chunkUsed_ = 0;
    }
    char* at = chunks_.back().get() + chunkUsed_;
    chunkUsed_ += bytes;
    live_ += bytes;
    return at;
  }

  const char* Pack(const TResultCells& cells) {
    std::size_t bytes = 0;
    for (const std::string_view cell : cells) {
      bytes += cell.size() + 1;
      for (std::size_t rest = cell.size() >> 7; rest > 0; rest >>= 7) ++bytes;
    }
    if (bytes == static_cast<std::size_t>(kResultColumns)) return nullptr;  // every cell empty
    char* const packed = Allocate(bytes);
    char* at = packed;
    for (const std::string_view cell : cells) {
      std::size_t rest = cell.size();
      for (; rest >= 0x80; rest >>= 7) *at++ = static_cast<char>((rest & 0x7F) | 0x80);
      *at++ = static_cast<char>(rest);
      if (!cell.empty()) std::memcpy(at, cell.data(), cell.size());
      at += cell.size();
    }
    return packed;
  }

  void Drop(const char* packed) {
    if (!packed) return;
    const std::size_t bytes = PackedSize(packed);
    live_ -= bytes;
    gaps_ += bytes;
  }

  // Packs every row anew once the gaps take more than the rows and a chunk.
  void PackIfSparse() {
    if (gaps_ <= live_ + kHugePage) return;
    TResultRows packed;
    packed.rows_.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) packed.rows_.push_back(packed.Pack(Cells(i)));
    *this = std::move(packed);
  }

  std::vector<const char*> rows_;
  std::vector<THugeBlock> chunks_;
  std::size_t chunkSize_ = 0;
  std::size_t chunkUsed_ = 0;
  std::size_t live_ = 0;
  std::size_t gaps_ = 0;
};

}  // namespace vantrel
