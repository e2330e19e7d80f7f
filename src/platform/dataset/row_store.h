#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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
// its change-log entry. Every part of a block is read with memcpy, so blocks need no alignment.
struct RowFree {
    void operator()(std::byte* block) const noexcept;
};
// One row: a single block laid out by its RowLayout.
using RowPtr = std::unique_ptr<std::byte, RowFree>;

// The chunks bulk-loaded rows live in. Must outlive every RowPtr carved from it.
class RowArena {
public:
    std::byte* allocate(size_t bytes);
    // Returns the unused end of the block allocated last.
    void giveBack(size_t bytes);

private:
    struct ChunkFree {
        void operator()(std::byte* chunk) const noexcept { std::free(chunk); }
    };
    std::vector<std::unique_ptr<std::byte, ChunkFree>> chunks_;
    size_t used_ = 0, capacity_ = 0;
};

// Texts of bulk-loaded rows that repeat down their columns (dates, names, banks), each kept
// once: a row holds a 4-byte number in place of the text. A column whose values keep being
// new (cheque numbers, time stamps) stops being pooled, and its texts stay in the rows. The
// first rows keep their texts too: a short list saves nothing by pooling, and pays for it.
class TextPool {
public:
    explicit TextPool(size_t textFields) : columns_(textFields) {}

    // Whether the texts of the next row are offered for pooling.
    bool pools();
    // The number to keep in place of the text, or nothing when the text stays in the row.
    std::optional<uint32_t> intern(size_t textField, std::string_view text);
    std::string_view text(uint32_t ref) const;

private:
    static constexpr uint32_t kRowsUnpooled = 64;
    struct Column {
        uint32_t offered = 0, added = 0;
        bool pooling = true;
    };
    void grow();

    std::vector<Column> columns_;
    std::string bytes_;            // each text as a length byte and its bytes; a ref is an offset
    std::vector<uint32_t> slots_;  // hash index of the texts: ref + 1, 0 when free
    size_t used_ = 0;
    uint32_t rowsSeen_ = 0;
};

// Where each field of a row lives inside a row block. A row block holds the change-log link,
// the null bitmap, the bitmap of pooled texts, the numbers (8 bytes each), the texts' sizes and
// then their bytes. A size takes 1 byte when every text field has a declared width below 256
// (the common case); otherwise each text has a 2- or 4-byte end offset instead.
class RowLayout {
public:
    RowLayout() = default;
    explicit RowLayout(std::span<const FieldDef> defs);

    int fieldCount() const { return static_cast<int>(slots_.size()); }

    // Packs one value per field into a new block (from the arena when one is given, pooling
    // repeated texts); the change-log link starts at 0.
    RowPtr pack(std::span<const CellView> values, RowArena* arena = nullptr) const;
    CellView read(const std::byte* row, int field) const;
    std::vector<Cell> unpack(const std::byte* row) const;

    static uint32_t changeId(const std::byte* row);
    static void setChangeId(std::byte* row, uint32_t id);

private:
    struct Slot {
        ColumnType type;
        uint32_t index;  // among the texts or among the numbers
    };
    // Where a text's stored bytes begin and end, counted from the first text byte.
    std::pair<uint32_t, uint32_t> textBounds(const std::byte* row, uint32_t textIndex) const;

    std::vector<Slot> slots_;
    uint32_t texts_ = 0;
    uint32_t bitmapOffset_ = 4;
    uint32_t pooledOffset_ = 0;
    uint32_t numbersOffset_ = 0;
    uint32_t sizesOffset_ = 0;
    uint32_t textOffset_ = 0;
    uint32_t sizeWidth_ = 1;  // 1: a length per text; 2 or 4: an end offset per text
    // Shared by the copies of a layout; the rows that refer to it go before the layout.
    std::shared_ptr<TextPool> pool_;
};

}  // namespace kel::dataset::detail
