/*
 * Packs dataset records into single blocks of bytes and reads them back. RowLayout derives the
 * offsets from the field list; pack writes a row on the heap or into a RowArena, and read and
 * unpack decode it with the same offsets. Arena rows may hold references into the layout's
 * TextPool in place of texts, so reading them needs that pool. The top bit of a row's first word
 * records where it was allocated, the other bits its change id.
 */
#include "platform/dataset/row_store.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace kel::dataset::detail {

namespace {
constexpr uint32_t kArenaRow = 0x80000000u;
constexpr size_t kChunkBytes = 1 << 20;
}  // namespace

// An arena row is part of a larger chunk and goes with it; freeing it here would hand std::free a
// pointer that malloc never returned.
void RowFree::operator()(std::byte* block) const noexcept {
    uint32_t word;
    std::memcpy(&word, block, sizeof word);
    if (!(word & kArenaRow)) std::free(block);
}

// When the request does not fit, the rest of the current chunk is abandoned; one above 1 MiB gets
// a chunk of its own size. Blocks are not aligned, so row words are copied with memcpy.
std::byte* RowArena::allocate(size_t bytes) {
    if (capacity_ - used_ < bytes) {
        capacity_ = std::max(kChunkBytes, bytes);
        auto* chunk = static_cast<std::byte*>(std::malloc(capacity_));
        if (!chunk) throw std::bad_alloc();
        chunks_.emplace_back(chunk);
        used_ = 0;
    }
    std::byte* block = chunks_.back().get() + used_;
    used_ += bytes;
    return block;
}

// Valid only for the unused tail of the latest block, before another allocate; otherwise the next
// row would overwrite bytes in use.
void RowArena::giveBack(size_t bytes) {
    used_ -= bytes;
}

namespace {

// Pooled texts are short: a length byte, and worth it only when longer than the reference.
constexpr size_t kLongestPooled = 255;
// Offers a column sees before its share of new texts decides whether it stays pooled.
constexpr uint32_t kProbation = 64;

// Cheap and good enough for short texts: both ends and the length.
size_t hashText(std::string_view text) {
    // Bytes in the middle of a text longer than 16 do not count, so different texts may share a
    // hash; intern therefore compares whole texts.
    uint64_t head = 0, tail = 0;
    std::memcpy(&head, text.data(), std::min<size_t>(8, text.size()));
    if (text.size() > 8) std::memcpy(&tail, text.data() + text.size() - 8, 8);
    uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail + text.size()) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(h ^ (h >> 29));
}

}  // namespace

// ref is the position of the length byte. The view points into bytes_, so a later intern that adds
// a text may invalidate it.
std::string_view TextPool::text(uint32_t ref) const {
    const auto size = static_cast<unsigned char>(bytes_[ref]);
    return std::string_view(bytes_).substr(ref + 1, size);
}

void TextPool::grow() {
    // The size stays a power of two for the mask. Slots hold ref + 1, so that 0 can mean empty
    // although the first text has ref 0.
    std::vector<uint32_t> old =
        std::exchange(slots_, std::vector<uint32_t>(std::max<size_t>(1024, slots_.size() * 2)));
    const size_t mask = slots_.size() - 1;
    for (uint32_t slot : old) {
        if (!slot) continue;
        size_t i = hashText(text(slot - 1)) & mask;
        while (slots_[i]) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

bool TextPool::pools() {
    if (rowsSeen_ == kRowsUnpooled) return true;
    ++rowsSeen_;
    return false;
}

std::optional<uint32_t> TextPool::intern(size_t textField, std::string_view value) {
    Column& column = columns_[textField];
    if (!column.pooling || value.size() <= sizeof(uint32_t) || value.size() > kLongestPooled)
        return std::nullopt;
    ++column.offered;
    // Keeping at least half of the slots empty ensures that the probing below ends.
    if ((used_ + 1) * 2 > slots_.size()) grow();
    const size_t mask = slots_.size() - 1;
    size_t i = hashText(value) & mask;
    for (; slots_[i]; i = (i + 1) & mask)
        if (text(slots_[i] - 1) == value) return slots_[i] - 1;

    // Reached only by a text not yet pooled. At 64 offers, 33 added texts end the pooling (66 >
    // 64), while 32 do not. References already handed out stay valid, as nothing is removed.
    if (column.offered >= kProbation && column.added * 2 > column.offered) {
        column.pooling = false;
        return std::nullopt;
    }
    if (bytes_.size() + 1 + value.size() >= UINT32_MAX) return std::nullopt;
    const auto ref = static_cast<uint32_t>(bytes_.size());
    bytes_ += static_cast<char>(value.size());
    bytes_ += value;
    slots_[i] = ref + 1;
    ++used_;
    ++column.added;
    return ref;
}

RowLayout::RowLayout(std::span<const FieldDef> defs) {
    uint32_t numbers = 0;
    uint64_t declaredTextBytes = 0;
    bool everyTextSized = true, everyTextShort = true;
    for (const FieldDef& def : defs) {
        bool text = def.type == ColumnType::Text;
        slots_.push_back({def.type, text ? texts_++ : numbers++});
        if (text) {
            everyTextSized = everyTextSized && def.size > 0;
            everyTextShort = everyTextShort && def.size > 0 && def.size <= 255;
            declaredTextBytes += def.size > 0 ? static_cast<uint64_t>(def.size) : 0;
        }
    }
    // One-byte entries hold each text's own length, wider ones the running end of the texts, so
    // the sum of the sizes matters: 10 and 300 give 2 bytes. A text without a declared size forces
    // 4.
    sizeWidth_ = everyTextShort ? 1 : everyTextSized && declaredTextBytes <= 0xFFFF ? 2 : 4;
    pooledOffset_ = bitmapOffset_ + (static_cast<uint32_t>(slots_.size()) + 7) / 8;
    numbersOffset_ = pooledOffset_ + (texts_ + 7) / 8;
    sizesOffset_ = numbersOffset_ + 8 * numbers;
    textOffset_ = sizesOffset_ + sizeWidth_ * texts_;
    pool_ = std::make_shared<TextPool>(texts_);
}

uint32_t RowLayout::changeId(const std::byte* row) {
    uint32_t word;
    std::memcpy(&word, row, sizeof word);
    return word & ~kArenaRow;
}

void RowLayout::setChangeId(std::byte* row, uint32_t id) {
    uint32_t word;
    std::memcpy(&word, row, sizeof word);
    // The arena mark has to survive, or RowFree would free part of a chunk; this leaves 31 bits
    // for the id.
    word = (word & kArenaRow) | (id & ~kArenaRow);
    std::memcpy(row, &word, sizeof word);
}

// Stored lengths 3, 0, 5 place text 2 at bytes 3 to 8 by adding up; the wider forms store the ends
// 3, 3, 8 and give the same bounds directly.
std::pair<uint32_t, uint32_t> RowLayout::textBounds(const std::byte* row,
                                                    uint32_t textIndex) const {
    const std::byte* sizes = row + sizesOffset_;
    if (sizeWidth_ == 1) {
        uint32_t begin = 0;
        for (uint32_t i = 0; i < textIndex; ++i) begin += std::to_integer<uint32_t>(sizes[i]);
        return {begin, begin + std::to_integer<uint32_t>(sizes[textIndex])};
    }
    auto end = [&](uint32_t index) -> uint32_t {
        if (sizeWidth_ == 2) {
            uint16_t narrow;
            std::memcpy(&narrow, sizes + 2 * index, sizeof narrow);
            return narrow;
        }
        uint32_t wide;
        std::memcpy(&wide, sizes + 4 * index, sizeof wide);
        return wide;
    };
    return {textIndex == 0 ? 0 : end(textIndex - 1), end(textIndex)};
}

RowPtr RowLayout::pack(std::span<const CellView> values, RowArena* arena) const {
    size_t textBytes = 0;
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].type == ColumnType::Text && !values[i].null)
            textBytes += values[i].text.size();
    std::byte* row;
    uint32_t firstWord = 0;
    if (arena) {
        // Room for every text; what pooling saves goes back to the arena at the end.
        row = arena->allocate(textOffset_ + textBytes);
        firstWord = kArenaRow;
    } else {
        row = static_cast<std::byte*>(std::malloc(textOffset_ + textBytes));
        if (!row) throw std::bad_alloc();
    }
    // Clears the null and pooled bits, which the loop below only sets.
    std::memset(row, 0, numbersOffset_);
    std::memcpy(row, &firstWord, sizeof firstWord);
    // Heap rows keep their texts whole; as arena is tested first, they do not count towards the
    // rows that pools() lets pass unpooled.
    const bool pooling = arena && pool_->pools();
    uint32_t end = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
        const CellView& value = values[i];
        const Slot& slot = slots_[i];
        if (value.null) row[bitmapOffset_ + i / 8] |= std::byte(1u << (i % 8));
        if (slot.type == ColumnType::Text) {
            const uint32_t begin = end;
            const auto ref =
                pooling && !value.null ? pool_->intern(slot.index, value.text) : std::nullopt;
            if (ref) {
                row[pooledOffset_ + slot.index / 8] |= std::byte(1u << (slot.index % 8));
                std::memcpy(row + textOffset_ + end, &*ref, sizeof *ref);
                end += sizeof *ref;
            } else if (!value.null && !value.text.empty()) {
                std::memcpy(row + textOffset_ + end, value.text.data(), value.text.size());
                end += static_cast<uint32_t>(value.text.size());
            }
            std::byte* at = row + sizesOffset_ + sizeWidth_ * slot.index;
            if (sizeWidth_ == 1) {
                if (end - begin > 0xFF) throw std::length_error("Text wider than its field");
                *at = std::byte(end - begin);
            } else if (sizeWidth_ == 2) {
                auto narrow = static_cast<uint16_t>(end);
                std::memcpy(at, &narrow, sizeof narrow);
            } else {
                std::memcpy(at, &end, sizeof end);
            }
        } else {
            std::byte* at = row + numbersOffset_ + 8 * slot.index;
            if (value.null)
                std::memset(at, 0, 8);
            else if (slot.type == ColumnType::Integer)
                std::memcpy(at, &value.integer, 8);
            else
                std::memcpy(at, &value.real, 8);
        }
    }
    // A reference takes 4 bytes and replaces a longer text, so end cannot exceed textBytes: one
    // pooled text of 20 bytes returns 16. The row is still the latest block, as giveBack requires.
    if (arena) arena->giveBack(textBytes - end);
    return RowPtr(row);
}

// The text is a view into the row or the pool, not a copy, and a null text comes back empty.
CellView RowLayout::read(const std::byte* row, int field) const {
    CellView view;
    const Slot& slot = slots_[field];
    view.null = (std::to_integer<unsigned>(row[bitmapOffset_ + field / 8]) >> (field % 8)) & 1u;
    if (slot.type == ColumnType::Text) {
        const auto [begin, end] = textBounds(row, slot.index);
        const std::byte* bytes = row + textOffset_ + begin;
        if ((std::to_integer<unsigned>(row[pooledOffset_ + slot.index / 8]) >> (slot.index % 8)) &
            1u) {
            uint32_t ref;
            std::memcpy(&ref, bytes, sizeof ref);
            view.text = pool_->text(ref);
        } else {
            view.text = std::string_view(reinterpret_cast<const char*>(bytes), end - begin);
        }
    } else if (!view.null) {
        const std::byte* at = row + numbersOffset_ + 8 * slot.index;
        if (slot.type == ColumnType::Integer)
            std::memcpy(&view.integer, at, 8);
        else
            std::memcpy(&view.real, at, 8);
    }
    return view;
}

// Copies the texts, so the cells stay usable after the row is freed or the pool grows.
std::vector<Cell> RowLayout::unpack(const std::byte* row) const {
    std::vector<Cell> cells(slots_.size());
    for (size_t i = 0; i < slots_.size(); ++i) {
        CellView view = read(row, static_cast<int>(i));
        cells[i] = {view.null, view.integer, view.real, std::string(view.text)};
    }
    return cells;
}

}  // namespace kel::dataset::detail
