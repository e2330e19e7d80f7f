#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/field.h"

namespace kel::dataset::detail {

// A value as it is read: a view into a row block or an edit buffer. Text is CP950 bytes.
struct CellView {
    bool null = true;
    int64_t integer = 0;
    double real = 0;
    std::string_view text;
};

// A value held in the edit buffer (text as CP950 bytes).
struct Cell {
    bool null = true;
    int64_t integer = 0;
    double real = 0;
    std::string text;

    CellView view() const { return {null, integer, real, text}; }
};

// Rows loaded in bulk are carved out of large chunks (no allocation per row); rows made by a
// post get a heap block of their own. The block's first word says which, and links the row to
// its change-log entry.
struct RowFree {
    void operator()(std::byte* block) const noexcept;
};
// One row: a single block holding the row's change-log link, its null bitmap, its numbers
// (8 bytes each) and the end offsets and bytes of its texts.
using RowPtr = std::unique_ptr<std::byte, RowFree>;

// The chunks bulk-loaded rows live in. Must outlive every RowPtr carved from it.
class RowArena {
public:
    std::byte* allocate(size_t bytes);

private:
    struct ChunkFree {
        void operator()(std::byte* chunk) const noexcept { std::free(chunk); }
    };
    std::vector<std::unique_ptr<std::byte, ChunkFree>> chunks_;
    size_t used_ = 0, capacity_ = 0;
};

// Where each field of a row lives inside a row block. Text end offsets take 2 bytes when
// every text field has a declared width and together they fit 64 KiB, else 4.
class RowLayout {
public:
    RowLayout() = default;
    explicit RowLayout(std::span<const FieldDef> defs);

    int fieldCount() const { return static_cast<int>(slots_.size()); }

    // Packs one value per field into a new block (from the arena when one is given); the
    // change-log link starts at 0.
    RowPtr pack(std::span<const CellView> values, RowArena* arena = nullptr) const;
    CellView read(const std::byte* row, int field) const;
    std::vector<Cell> unpack(const std::byte* row) const;

    static uint32_t changeId(const std::byte* row);
    static void setChangeId(std::byte* row, uint32_t id);

private:
    struct Slot {
        FieldType type;
        uint32_t index;  // among the texts or among the numbers
    };
    uint32_t textEnd(const std::byte* row, uint32_t textIndex) const;

    std::vector<Slot> slots_;
    uint32_t bitmapOffset_ = 4;
    uint32_t numbersOffset_ = 0;
    uint32_t endsOffset_ = 0;
    uint32_t textOffset_ = 0;
    uint32_t endWidth_ = 4;
};

}  // namespace kel::dataset::detail
