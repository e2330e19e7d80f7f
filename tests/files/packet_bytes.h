/*
 * Assembles a data packet as a byte string. The static helpers encode single values and
 * properties, which the caller hands to field() or param(); field() and row() append to separate
 * buffers, and bytes() joins header, fields, parameters and rows. Add the fields before the rows,
 * since row() sizes its status bits by the columns added so far.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kel::files::test {

// Builds binary data packets byte by byte, so tests can make what no writer would: change
// logs, odd type words, hostile counts.
class PacketBytes {
public:
    // Lowest byte first, cut to n bytes: le(0x1234, 2) gives 34 12. n may be at most 8, the width
    // of v.
    static std::string le(uint64_t v, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += char(v >> (8 * i));
        return out;
    }
    static std::string prop(const std::string& name, uint32_t type, const std::string& value) {
        return le(name.size(), 1) + name + le(type, 4) + value;
    }
    static std::string width(uint16_t w) { return prop("WIDTH", 0x00020002, le(w, 2)); }
    static std::string subtype(const std::string& s) {
        // The length counts the closing zero byte, so "abc" is stored with 4.
        return prop("SUBTYPE", 0x00490002, le(s.size() + 1, 2) + s + '\0');
    }
    static std::string lcid(int32_t id) { return prop("LCID", 0x00010004, le(uint32_t(id), 4)); }
    static std::string changeLog(const std::vector<uint32_t>& triples) {
        // The count is of single numbers, not of triples: one triple writes 3.
        std::string v = le(triples.size(), 4);
        for (uint32_t t : triples) v += le(t, 4);
        return prop("CHANGE_LOG", 0x00820004, v);
    }

    PacketBytes& field(const std::string& name, uint32_t type,
                       const std::vector<std::string>& props = {}, uint16_t attributes = 0) {
        ++columns_;
        fields_ +=
            le(name.size(), 1) + name + le(type, 4) + le(attributes, 2) + le(props.size(), 2);
        for (const auto& p : props) fields_ += p;
        return *this;
    }
    PacketBytes& param(const std::string& p) {
        params_.push_back(p);
        return *this;
    }
    // One row image: status byte, the 2-bit field statuses, then the value bytes.
    PacketBytes& row(uint8_t status, const std::vector<uint8_t>& fieldStatus,
                     const std::string& values) {
        std::string r = le(status, 1);
        // Four statuses share a byte, rounded up: 5 columns take 2 bytes, and the status at index
        // 5 lands in byte 1, shifted by 2.
        std::string bits((columns_ + 3) / 4, '\0');
        for (size_t i = 0; i < fieldStatus.size(); ++i)
            bits[i / 4] = char(bits[i / 4] | fieldStatus[i] << (i % 4 * 2));
        rows_ += r + bits + values;
        ++rowCount_;
        return *this;
    }
    // 0 means no override, so a count of zero cannot be forced over real rows.
    PacketBytes& rowCount(uint32_t n) {
        rowCountOverride_ = n;
        return *this;
    }
    PacketBytes& columnCount(uint16_t n) {
        columnsOverride_ = n;
        return *this;
    }

    std::string bytes() const {
        std::string meta = fields_ + le(params_.size(), 2);
        for (const auto& p : params_) meta += p;
        // 24 is the size of the header written below: 4+2+2+4+2+4+4+2.
        const size_t dataOffset = 24 + meta.size();
        return le(0xBDE01996, 4) + le(1, 2) + le(0, 2) + le(24, 4) +
               le(columnsOverride_ ? columnsOverride_ : columns_, 2) +
               le(rowCountOverride_ ? rowCountOverride_ : rowCount_, 4) + le(3, 4) +
               le(dataOffset, 2) + meta + rows_;
    }

private:
    size_t columns_ = 0, rowCount_ = 0;
    uint32_t rowCountOverride_ = 0;
    uint16_t columnsOverride_ = 0;
    std::string fields_, rows_;
    std::vector<std::string> params_;
};

}  // namespace kel::files::test
