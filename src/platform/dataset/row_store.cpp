#include "platform/dataset/row_store.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kel::dataset::detail {

namespace {
constexpr uint32_t kArenaRow = 0x80000000u;
constexpr size_t kChunkBytes = 1 << 20;
}  // namespace

void RowFree::operator()(std::byte* block) const noexcept {
    uint32_t word;
    std::memcpy(&word, block, sizeof word);
    if (!(word & kArenaRow)) std::free(block);
}

std::byte* RowArena::allocate(size_t bytes) {
    bytes = (bytes + 7) & ~size_t{7};  // keeps every block 8-byte aligned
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

RowLayout::RowLayout(std::span<const FieldDef> defs) {
    uint32_t texts = 0, numbers = 0;
    uint64_t declaredTextBytes = 0;
    bool everyTextSized = true;
    for (const FieldDef& def : defs) {
        bool text = def.type == FieldType::Text;
        slots_.push_back({def.type, text ? texts++ : numbers++});
        if (text) {
            everyTextSized = everyTextSized && def.size > 0;
            declaredTextBytes += def.size > 0 ? static_cast<uint64_t>(def.size) : 0;
        }
    }
    endWidth_ = everyTextSized && declaredTextBytes <= 0xFFFF ? 2 : 4;
    numbersOffset_ = bitmapOffset_ + (static_cast<uint32_t>(slots_.size()) + 7) / 8;
    endsOffset_ = numbersOffset_ + 8 * numbers;
    textOffset_ = endsOffset_ + endWidth_ * texts;
}

uint32_t RowLayout::changeId(const std::byte* row) {
    uint32_t word;
    std::memcpy(&word, row, sizeof word);
    return word & ~kArenaRow;
}

void RowLayout::setChangeId(std::byte* row, uint32_t id) {
    uint32_t word;
    std::memcpy(&word, row, sizeof word);
    word = (word & kArenaRow) | (id & ~kArenaRow);
    std::memcpy(row, &word, sizeof word);
}

uint32_t RowLayout::textEnd(const std::byte* row, uint32_t textIndex) const {
    const std::byte* at = row + endsOffset_ + endWidth_ * textIndex;
    if (endWidth_ == 2) {
        uint16_t end;
        std::memcpy(&end, at, sizeof end);
        return end;
    }
    uint32_t end;
    std::memcpy(&end, at, sizeof end);
    return end;
}

RowPtr RowLayout::pack(std::span<const CellView> values, RowArena* arena) const {
    size_t textBytes = 0;
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].type == FieldType::Text && !values[i].null)
            textBytes += values[i].text.size();
    std::byte* row;
    uint32_t firstWord = 0;
    if (arena) {
        row = arena->allocate(textOffset_ + textBytes);
        firstWord = kArenaRow;
    } else {
        row = static_cast<std::byte*>(std::malloc(textOffset_ + textBytes));
        if (!row) throw std::bad_alloc();
    }
    std::memset(row, 0, numbersOffset_);
    std::memcpy(row, &firstWord, sizeof firstWord);
    uint32_t end = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
        const CellView& value = values[i];
        const Slot& slot = slots_[i];
        if (value.null) row[bitmapOffset_ + i / 8] |= std::byte(1u << (i % 8));
        if (slot.type == FieldType::Text) {
            if (!value.null && !value.text.empty()) {
                std::memcpy(row + textOffset_ + end, value.text.data(), value.text.size());
                end += static_cast<uint32_t>(value.text.size());
            }
            std::byte* at = row + endsOffset_ + endWidth_ * slot.index;
            if (endWidth_ == 2) {
                auto narrow = static_cast<uint16_t>(end);
                std::memcpy(at, &narrow, sizeof narrow);
            } else {
                std::memcpy(at, &end, sizeof end);
            }
        } else {
            std::byte* at = row + numbersOffset_ + 8 * slot.index;
            if (value.null)
                std::memset(at, 0, 8);
            else if (slot.type == FieldType::Integer)
                std::memcpy(at, &value.integer, 8);
            else
                std::memcpy(at, &value.real, 8);
        }
    }
    return RowPtr(row);
}

CellView RowLayout::read(const std::byte* row, int field) const {
    CellView view;
    const Slot& slot = slots_[field];
    view.null = (std::to_integer<unsigned>(row[bitmapOffset_ + field / 8]) >> (field % 8)) & 1u;
    if (slot.type == FieldType::Text) {
        uint32_t begin = slot.index == 0 ? 0 : textEnd(row, slot.index - 1);
        uint32_t end = textEnd(row, slot.index);
        view.text =
            std::string_view(reinterpret_cast<const char*>(row + textOffset_ + begin), end - begin);
    } else if (!view.null) {
        const std::byte* at = row + numbersOffset_ + 8 * slot.index;
        if (slot.type == FieldType::Integer)
            std::memcpy(&view.integer, at, 8);
        else
            std::memcpy(&view.real, at, 8);
    }
    return view;
}

std::vector<Cell> RowLayout::unpack(const std::byte* row) const {
    std::vector<Cell> cells(slots_.size());
    for (size_t i = 0; i < slots_.size(); ++i) {
        CellView view = read(row, static_cast<int>(i));
        cells[i] = {view.null, view.integer, view.real, std::string(view.text)};
    }
    return cells;
}

}  // namespace kel::dataset::detail
