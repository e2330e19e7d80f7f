// The binary variant of data packets: a packed little-endian header, field descriptors,
// parameters, then the row images.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/error.h"
#include "platform/files/packet_internal.h"

namespace kel::files::detail {
namespace {

constexpr uint32_t kMagic = 0xBDE01996;
constexpr size_t kHeaderSize = 24;
// Flag bits of a type word, above the base type in bits 16 to 21 and the size in bits 0 to 15. A
// string with a two-byte length prefix is 9 << 16 | kVarying | 2, or 0x00490002; masking its upper
// half 0x49 with 0x3F gives back 9.
constexpr uint32_t kVarying = 0x00400000, kArray = 0x00800000, kComposite = 0x07000000;
// Reader::property clears this bit, so later tests on a property's type need not allow for it.
constexpr uint32_t kIncludeInDelta = 0x80000000;

// Values of the base-type bits in a type word. fieldTypeFromWord decides which sizes are accepted
// with each, and typeWord writes a subset of them.
enum BaseType : uint32_t {
    kInt = 1,
    kUInt = 2,
    kBool = 3,
    kFloat = 4,
    kBcd = 5,
    kDate = 6,
    kTime = 7,
    kTimestamp = 8,
    kZString = 9,
    kUnicode = 10,
    kBytes = 11,
    kSqlDateTime = 17,
    kFmtBcd = 18,
    kSingle = 27,
};

// A property or parameter as stored: its name, type word and raw value bytes.
struct Property {
    // The name and value are views into the packet's bytes, so they hold only while those bytes
    // do. The value leaves out the array count or length prefix in front of it.
    std::string_view name;
    uint32_t type = 0;
    std::string_view value;
    uint32_t count = 0;  // elements, for arrays
};

// Reads the packet front to back; every read is checked against the bytes that remain and a
// failure names the part being read and the byte offset.
class Reader {
public:
    // Keeps a view and a reference, not copies: the packet bytes and the source name must outlive
    // the reader.
    Reader(std::string_view bytes, const std::string& source) : b_(bytes), source_(source) {}

    [[noreturn]] void fail(const std::string& what) const {
        throw Error(source_ + ": " + what + " at byte " + std::to_string(pos_));
    }
    [[noreturn]] void truncated() const {
        std::string where = part_;
        if (index_) where += " " + std::to_string(index_);
        fail("truncated " + where);
    }
    // The part named in a "truncated" error. Rows and fields pass a number counted from 1; 0
    // leaves the number out.
    void setPart(const char* part, size_t index) {
        part_ = part;
        index_ = index;
    }
    size_t position() const { return pos_; }
    size_t remaining() const { return b_.size() - pos_; }
    // Makes no check of its own. A target past the end would make remaining() wrap around, so
    // parseBinaryPacket bounds the header size before calling.
    void seek(size_t to) { pos_ = to; }

    // The length is compared as 64 bits before it is narrowed, so a huge stored length cannot
    // shrink into a plausible one. On failure the position has not moved, so the error gives the
    // byte where the item begins.
    std::string_view take(uint64_t n) {
        if (n > remaining()) truncated();
        std::string_view out = b_.substr(pos_, size_t(n));
        pos_ += size_t(n);
        return out;
    }
    // Takes up to 8 bytes, last one first, so the result does not depend on the machine's byte
    // order: 34 12 gives 0x1234.
    uint64_t unsignedLE(size_t n) {
        const std::string_view bytes = take(n);
        uint64_t v = 0;
        for (size_t i = n; i-- > 0;) v = v << 8 | uint8_t(bytes[i]);
        return v;
    }
    uint8_t u8() { return uint8_t(unsignedLE(1)); }
    uint16_t u16() { return uint16_t(unsignedLE(2)); }
    uint32_t u32() { return uint32_t(unsignedLE(4)); }

    // One property: its name, type word (without the delta flag) and value bytes.
    Property property() {
        Property p;
        p.name = take(u8());
        p.type = u32() & ~kIncludeInDelta;
        const uint32_t size = p.type & 0xFFFF;
        // For an array the size bits give the width of one element and a 32-bit count comes first.
        // The product is formed in 64 bits, where it cannot overflow, and take then checks it.
        if (p.type & kArray) {
            p.count = u32();
            p.value = take(uint64_t(p.count) * size);
        } else if (p.type & kVarying) {
            // For a varying value the size bits give the width of the length prefix, not of the
            // value.
            if (size != 1 && size != 2 && size != 4)
                fail("property \"" + std::string(p.name) + "\" has a length prefix of " +
                     std::to_string(size) + " bytes");
            p.value = take(unsignedLE(size));
        } else {
            p.value = take(size);
        }
        return p;
    }

private:
    std::string_view b_;
    const std::string& source_;
    size_t pos_ = 0;
    const char* part_ = "header";
    size_t index_ = 0;
};

// The same decoding as Reader::unsignedLE, for bytes already taken from the packet.
uint64_t littleEndian(std::string_view bytes) {
    uint64_t v = 0;
    for (size_t i = bytes.size(); i-- > 0;) v = v << 8 | uint8_t(bytes[i]);
    return v;
}

// Flipping the sign bit and subtracting it again spreads it upwards: the single byte 0xFE becomes
// 0x7E, and 0x7E - 0x80 is -2. Eight bytes need no extension and return early.
int64_t signExtend(uint64_t v, size_t bytes) {
    if (bytes >= 8) return int64_t(v);
    const uint64_t sign = uint64_t(1) << (bytes * 8 - 1);
    return int64_t((v ^ sign) - sign);
}

// An integer property (WIDTH, DECIMALS, LCID) of any integer type; false when it is none.
bool integerProperty(const Property& p, int64_t& out) {
    // With arrays and varying values ruled out, p.value is exactly size bytes long, so it can be
    // decoded whole.
    const uint32_t base = (p.type >> 16) & 0x3F, size = p.type & 0xFFFF;
    if ((p.type & (kArray | kVarying)) || (base != kInt && base != kUInt) ||
        (size != 1 && size != 2 && size != 4 && size != 8))
        return false;
    out = base == kInt ? signExtend(littleEndian(p.value), size) : int64_t(littleEndian(p.value));
    return true;
}

// Cuts at the first NUL; without one, find gives npos and the whole value is kept.
std::string zstringProperty(const Property& p) {
    std::string_view v = p.value;
    const size_t nul = v.find('\0');
    return std::string(v.substr(0, nul));
}

// Turns a stored type word into a kind and size, or returns false when the pair is not supported.
// The type may be partly filled in on failure, so callers must not use it then. Sizes are checked
// here so that the row loop can rely on them.
bool fieldTypeFromWord(uint32_t word, FieldType& type) {
    const uint32_t base = (word >> 16) & 0x3F, size = word & 0xFFFF;
    const bool varying = word & kVarying;
    if (word & (kArray | kComposite)) return false;
    auto is = [&](std::initializer_list<uint32_t> sizes) {
        for (uint32_t s : sizes)
            if (size == s) return true;
        return false;
    };
    type.size = int(size);
    if (varying) {
        // A varying field's size is the width of its length prefix, which the row loop passes to
        // unsignedLE.
        if (!is({1, 2, 4})) return false;
        switch (base) {
            case kZString:
                type.kind = Kind::String;
                return true;
            case kUnicode:
                type.kind = Kind::WideString;
                return true;
            case kBytes:
                type.kind = Kind::Blob;
                return true;
            default:
                return false;
        }
    }
    switch (base) {
        case kInt:
            type.kind = Kind::Int;
            return is({1, 2, 4, 8});
        case kUInt:
            type.kind = Kind::UInt;
            return is({1, 2, 4, 8});
        case kBool:
            type.kind = Kind::Bool;
            return is({1, 2, 4});
        case kFloat:
            // The size picks the kind before it is checked; a size other than 4, 8 or 10 falls to
            // Float and is refused on the next line.
            type.kind = size == 10 ? Kind::Extended : size == 4 ? Kind::Single : Kind::Float;
            return is({4, 8, 10});
        case kSingle:
            type.kind = Kind::Single;
            return size == 4;
        case kBcd:
            type.kind = Kind::Bcd;
            // decodeBcd reads two leading bytes without checking, hence the minimum of 2. The
            // maximum leaves 32 bytes of digits, two digits to a byte.
            return size >= 2 && size <= 34;
        case kFmtBcd:
            type.kind = Kind::FmtBcd;
            return size >= 2 && size <= 34;
        case kDate:
            type.kind = Kind::Date;
            return size == 4;
        case kTime:
            type.kind = Kind::Time;
            return size == 4;
        case kTimestamp:
            type.kind = Kind::DateTime;
            return size == 8;
        case kSqlDateTime:
            type.kind = Kind::SqlDateTime;
            return size == 16;
        case kZString:
            type.kind = Kind::FixedString;
            return size >= 1;
        case kBytes:
            type.kind = Kind::FixedBytes;
            return size >= 1;
        default:
            return false;
    }
}

// Decodes the 80-bit format: 8 bytes of mantissa with an explicit leading bit, then 15 bits of
// exponent and the sign. For 1.0 the mantissa is 2^63 and the exponent 16383, so the scale is
// 2^-63. Precision beyond a double is rounded away.
double decodeExtended(std::string_view v) {
    const uint64_t mantissa = littleEndian(v.substr(0, 8));
    const uint32_t top = uint32_t(littleEndian(v.substr(8, 2)));
    const int exponent = int(top & 0x7FFF);
    const double sign = (top & 0x8000) ? -1.0 : 1.0;
    if (exponent == 0 && mantissa == 0) return 0.0 * sign;
    // The shift drops the explicit leading bit; fraction bits left over mean NaN, and none mean
    // infinity.
    if (exponent == 0x7FFF) return mantissa << 1 ? NAN : sign * INFINITY;
    return sign * std::ldexp(double(mantissa), exponent - 16383 - 63);
}

// Byte 0 is the digit count, byte 1 the sign (0x80) and the scale (low six bits), then two digits
// to a byte, high half first. The bytes 04 02 12 34 give 1234 / 100 = 12.34, and 82 as the second
// byte makes it negative.
double decodeBcd(std::string_view v) {
    const int precision = uint8_t(v[0]);
    const int signAndScale = uint8_t(v[1]);
    // The stored digit count may exceed the room in the field, so it is capped to keep the loop
    // inside v.
    const int digits = std::min<int>(precision, int(v.size() - 2) * 2);
    double value = 0;
    for (int i = 0; i < digits; ++i) {
        const uint8_t byte = uint8_t(v[2 + i / 2]);
        value = value * 10 + ((i % 2 == 0) ? byte >> 4 : byte & 0x0F);
    }
    value /= std::pow(10.0, signAndScale & 0x3F);
    return (signAndScale & 0x80) ? -value : value;
}

// The reverse of decodeExtended. The exponent range is wider than a double's, so finite values
// need no range check.
std::string encodeExtended(double d) {
    std::string out(10, '\0');
    uint16_t top = std::signbit(d) ? 0x8000 : 0;
    uint64_t mantissa = 0;
    if (std::isnan(d)) {
        top |= 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(d)) {
        top |= 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (d != 0) {
        int exponent = 0;
        const double fraction = std::frexp(std::fabs(d), &exponent);  // [0.5, 1)
        // A fraction in [0.5, 1) times 2^64 lies in [2^63, 2^64), which sets the explicit leading
        // bit and still fits 64 bits. For 1.0, frexp gives 0.5 and exponent 1: mantissa 2^63 and
        // stored exponent 16383.
        mantissa = uint64_t(std::ldexp(fraction, 64));
        top |= uint16_t(exponent - 1 + 16383);
    }
    for (int i = 0; i < 8; ++i) out[i] = char(mantissa >> (8 * i));
    out[8] = char(top & 0xFF);
    out[9] = char(top >> 8);
    return out;
}

}  // namespace

// Reads in file order: header, field descriptions, parameters, rows. Field names stay raw until
// the parameters have given the code page, and the rows are gathered as images before the change
// log is applied, because the log refers to the packet as a whole. Faults are raised as Errors
// that begin with the source name.
DataPacket parseBinaryPacket(std::string_view bytes, const std::string& source) {
    Reader in(bytes, source);
    if (bytes.size() < kHeaderSize) in.truncated();
    if (in.u32() != kMagic) in.fail("not a binary data packet");
    const uint16_t major = in.u16();
    in.u16();  // minor version
    if (major < 1 || major > 3) in.fail("unsupported packet version " + std::to_string(major));
    const uint32_t headerSize = in.u32();
    const uint16_t columns = in.u16();
    const uint32_t rowCount = in.u32();
    const uint32_t flags = in.u32();
    const uint16_t dataOffset = in.u16();
    // Bit 0 says that field descriptions are present; without them the row bytes could not be
    // divided into values.
    if (!(flags & 1)) in.fail("the packet holds no field descriptions");
    if (headerSize < kHeaderSize || headerSize > bytes.size())
        in.fail("header size " + std::to_string(headerSize) + " is impossible");
    // The fields read so far take exactly kHeaderSize bytes; a larger header size skips whatever
    // follows them.
    in.seek(headerSize);

    // Each descriptor takes at least 9 bytes; cap the count before allocating.
    if (uint64_t(columns) * 9 > in.remaining())
        in.fail(std::to_string(columns) + " fields cannot fit in the remaining " +
                std::to_string(in.remaining()) + " bytes");
    DataPacket packet;
    std::vector<FieldType> types(columns);
    std::vector<std::string_view> rawNames(columns);
    packet.fields.resize(columns);
    for (size_t c = 0; c < columns; ++c) {
        in.setPart("field description", c + 1);
        PacketField& field = packet.fields[c];
        rawNames[c] = in.take(in.u8());
        const uint32_t word = in.u32();
        const uint16_t attributes = in.u16();
        field.hidden = attributes & 0x0001;
        field.readonly = attributes & 0x0002;
        field.required = attributes & 0x0004;
        if (!fieldTypeFromWord(word, types[c])) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", word);
            in.fail("field \"" + std::string(rawNames[c]) + "\" has the unsupported type " + hex);
        }
        const uint16_t propertyCount = in.u16();
        // Properties with other names are passed over: in.property() has already moved past their
        // bytes.
        for (size_t k = 0; k < propertyCount; ++k) {
            const Property p = in.property();
            int64_t number = 0;
            if (p.name == "WIDTH" && integerProperty(p, number))
                field.width = int(std::clamp<int64_t>(number, 0, INT32_MAX));
            else if (p.name == "DECIMALS" && integerProperty(p, number))
                field.decimals = int(std::clamp<int64_t>(number, 0, 255));
            else if (p.name == "SUBTYPE")
                field.subtype = zstringProperty(p);
            else if (p.name == "FIELDNAME" && !(p.type & kArray))
                // Descriptor names stop at 31 bytes; this property holds a longer one whole.
                rawNames[c] = p.value.substr(0, p.value.find('\0'));
        }
        // Named in the XML vocabulary, so a field is described alike whichever format it came
        // from.
        field.type = xmlTypeName(types[c]);
    }

    in.setPart("parameters", 0);
    std::vector<uint32_t> changeLog;
    const uint16_t parameterCount = in.u16();
    for (size_t k = 0; k < parameterCount; ++k) {
        const Property p = in.property();
        int64_t number = 0;
        if (p.name == "LCID" && integerProperty(p, number)) {
            packet.lcid = int(std::clamp<int64_t>(number, 0, INT32_MAX));
        } else if (p.name == "CHANGE_LOG") {
            // With 4-byte elements p.value holds exactly count * 4 bytes, so the substr calls
            // below stay inside it. The reserve is bounded too, as those bytes have already been
            // taken.
            if (!(p.type & kArray) || (p.type & 0xFFFF) != 4)
                in.fail("CHANGE_LOG is not an array of 32-bit numbers");
            changeLog.reserve(p.count);
            for (size_t i = 0; i < p.count; ++i)
                changeLog.push_back(uint32_t(littleEndian(p.value.substr(i * 4, 4))));
        }
    }
    // Bit 1 says the header's row offset is valid. That field has 16 bits, so only the low half of
    // the position is compared: a position of 0x12345 matches 0x2345.
    if ((flags & 2) && (in.position() & 0xFFFF) != dataOffset)
        in.fail("the field descriptions end here but the header puts the first row at " +
                std::to_string(dataOffset));

    // The LCID stands among the parameters, after the field descriptions, so no name or subtype
    // could be decoded earlier.
    const CodePage page = codePageForLcid(packet.lcid);
    for (size_t c = 0; c < columns; ++c) {
        PacketField& field = packet.fields[c];
        try {
            // A name that is already valid UTF-8 is kept as it is; the code page is used for the
            // rest.
            field.name =
                isValidUtf8(rawNames[c]) ? std::string(rawNames[c]) : toUtf8(rawNames[c], page);
            if (!isValidUtf8(field.subtype)) field.subtype = toUtf8(field.subtype, page);
        } catch (const Error& e) {
            throw Error(source + ": name of field " + std::to_string(c + 1) + ": " + e.what());
        }
    }

    // Two status bits per field, rounded up to whole bytes: 5 fields take 2 bytes.
    const size_t statusBytes = (size_t(columns) + 3) / 4;
    // A row takes at least its own status byte and the field statuses, even when its values are
    // null. Checking the count against that keeps the reservations below in proportion to the
    // packet's real size.
    if (rowCount > in.remaining() / (1 + statusBytes))
        in.fail("row count " + std::to_string(rowCount) + " cannot fit in the remaining " +
                std::to_string(in.remaining()) + " bytes");
    RowImages images;
    images.columns = columns;
    images.rowStatus.reserve(rowCount);
    images.fieldStatus.reserve(size_t(rowCount) * columns);
    images.values.reserve(size_t(rowCount) * columns);

    // Worked out once per column, after the subtypes are decoded, rather than again for each
    // value.
    std::vector<bool> textBlob(columns), wideBlob(columns);
    for (size_t c = 0; c < columns; ++c) {
        textBlob[c] = isTextBlob(packet.fields[c]);
        wideBlob[c] = isWideTextBlob(packet.fields[c]);
    }
    // Declared outside the loops because the lambdas below capture them to name the place of a
    // fault. The loops must use these variables and not declare their own.
    size_t row = 0, column = 0;
    auto where = [&] {
        return "row " + std::to_string(row + 1) + " field \"" + packet.fields[column].name + "\": ";
    };
    auto text = [&](std::string_view raw, CodePage cp) {
        // Text ends at the first NUL, which strips the padding of fixed strings and turns the
        // single NUL written for an empty text back into an empty string.
        raw = raw.substr(0, raw.find('\0'));
        try {
            return toUtf8(raw, cp);
        } catch (const Error& e) {
            in.fail(where() + e.what());
        }
    };
    auto wideText = [&](std::string_view raw) {
        std::string out;
        if (!utf16ToUtf8(raw, out)) in.fail(where() + "broken UTF-16 text");
        // Cut after conversion, because in UTF-16 an ASCII character has a zero byte of its own.
        out.resize(std::min(out.size(), out.find('\0')));
        return out;
    };

    for (row = 0; row < rowCount; ++row) {
        in.setPart("row", row + 1);
        images.rowStatus.push_back(in.u8());
        const std::string_view status = in.take(statusBytes);
        for (column = 0; column < columns; ++column) {
            // Four fields share a byte, the lowest bits first: field 5, counted from 0, is in byte
            // 1, shifted by 2. The value 3 is treated as a blank null.
            uint8_t fieldStatus = (uint8_t(status[column / 4]) >> ((column % 4) * 2)) & 3;
            if (fieldStatus == 3) fieldStatus = kBlankNull;
            images.fieldStatus.push_back(fieldStatus);
            // Added before the status is tested, so a null field still fills its place and the
            // values stay aligned with the field statuses.
            PacketValue& value = images.values.emplace_back();
            // A null field has no bytes in the row, so nothing may be read for it.
            if (fieldStatus != kValuePresent) continue;
            const FieldType type = types[column];
            switch (type.kind) {
                case Kind::Int:
                    value = signExtend(in.unsignedLE(type.size), type.size);
                    break;
                case Kind::UInt: {
                    const uint64_t v = in.unsignedLE(type.size);
                    // PacketValue has no unsigned 64-bit member; larger numbers become a double
                    // and may lose their low digits.
                    if (v > uint64_t(INT64_MAX))
                        value = double(v);
                    else
                        value = int64_t(v);
                    break;
                }
                case Kind::Bool:
                    value = in.unsignedLE(type.size) != 0;
                    break;
                case Kind::Float: {
                    // The bits are assembled as an integer and then copied, which is independent
                    // of byte order and of the alignment of the packet's bytes.
                    const uint64_t bits = in.unsignedLE(8);
                    double d;
                    std::memcpy(&d, &bits, 8);
                    value = d;
                    break;
                }
                case Kind::Single: {
                    const uint32_t bits = uint32_t(in.unsignedLE(4));
                    float f;
                    std::memcpy(&f, &bits, 4);
                    value = double(f);
                    break;
                }
                case Kind::Extended:
                    value = decodeExtended(in.take(10));
                    break;
                case Kind::Bcd:
                case Kind::FmtBcd:
                    value = decodeBcd(in.take(type.size));
                    break;
                case Kind::Date: {
                    const int64_t day = signExtend(in.unsignedLE(4), 4);
                    // The 4 bytes have been consumed, but the value stays empty, as for a null
                    // field.
                    if (day == 0) break;  // no date
                    if (day < 0 || day > kLastDayNumber)
                        in.fail(where() + "day number " + std::to_string(day) + " is not a date");
                    value = dateFromDayNumber(day);
                    break;
                }
                case Kind::Time: {
                    const int64_t ms = signExtend(in.unsignedLE(4), 4);
                    if (ms < 0 || ms >= kMsPerDay)
                        in.fail(where() + std::to_string(ms) + " ms is not a time of day");
                    // For example, 3723004 ms gives 1 hour, 2 minutes, 3 seconds and 4 ms.
                    value = Time{int(ms / 3600000), int(ms / 60000 % 60), int(ms / 1000 % 60),
                                 int(ms % 1000)};
                    break;
                }
                case Kind::DateTime: {
                    const uint64_t bits = in.unsignedLE(8);
                    double ms;
                    std::memcpy(&ms, &bits, 8);
                    if (ms == 0) break;  // no date
                    // Tested on the double first, since llround has no defined result for numbers
                    // too large for it. NaN fails both comparisons, leaves total at 0 and is
                    // refused below.
                    const bool inRange =
                        ms >= double(kMsPerDay) && ms < double(kLastDayNumber + 1) * kMsPerDay;
                    const int64_t total = inRange ? std::llround(ms) : 0;
                    // Checked again because rounding can carry a value just under the upper limit
                    // onto it.
                    if (total < kMsPerDay || total >= (kLastDayNumber + 1) * kMsPerDay)
                        in.fail(where() + "the timestamp is not a date and time");
                    const int64_t msOfDay = total % kMsPerDay;
                    value = DateTime{dateFromDayNumber(total / kMsPerDay),
                                     Time{int(msOfDay / 3600000), int(msOfDay / 60000 % 60),
                                          int(msOfDay / 1000 % 60), int(msOfDay % 1000)}};
                    break;
                }
                case Kind::SqlDateTime: {
                    const std::string_view v = in.take(16);
                    auto part = [&](size_t at, size_t n) {
                        return int(littleEndian(v.substr(at, n)));
                    };
                    // Six 16-bit numbers and a 32-bit millisecond count. The year alone is
                    // sign-extended, so a negative one reaches isValidDate as such.
                    const DateTime dt{
                        Date{int(signExtend(uint64_t(part(0, 2)), 2)), part(2, 2), part(4, 2)},
                        Time{part(6, 2), part(8, 2), part(10, 2), part(12, 4)}};
                    if (!isValidDate(dt.date) || !isValidTime(dt.time))
                        in.fail(where() + "not a valid date and time");
                    value = dt;
                    break;
                }
                case Kind::String:
                    value = text(in.take(in.unsignedLE(type.size)), page);
                    break;
                case Kind::FixedString:
                    value = text(in.take(type.size), page);
                    break;
                case Kind::WideString:
                    value = wideText(in.take(in.unsignedLE(type.size)));
                    break;
                case Kind::Blob: {
                    const uint64_t length = in.unsignedLE(type.size);
                    // A 4-byte length with the top bit set marks a blob that was not fetched.
                    if (type.size == 4 && (length & 0x80000000u)) break;
                    const std::string_view raw = in.take(length);
                    if (textBlob[column])
                        value = text(raw, page);
                    else if (wideBlob[column])
                        value = wideText(raw);
                    else
                        value = Bytes{std::string(raw)};
                    break;
                }
                case Kind::FixedBytes:
                    value = Bytes{std::string(in.take(type.size))};
                    break;
            }
        }
    }
    // Row images stand for stored rows; what the caller gets are the rows left visible once the
    // change log is applied.
    packet.rows = applyChangeLog(images, changeLog, source);
    return packet;
}

namespace {

// Appends little-endian numbers and length-prefixed byte strings to the packet being written.
class Writer {
public:
    std::string out;
    void unsignedLE(uint64_t v, size_t n) {
        for (size_t i = 0; i < n; ++i) out += char(v >> (8 * i));
    }
    void u8(uint8_t v) { unsignedLE(v, 1); }
    void u16(uint16_t v) { unsignedLE(v, 2); }
    void u32(uint32_t v) { unsignedLE(v, 4); }
    // The length is cut to the prefix's width without a check, so the caller must make sure it
    // fits.
    void prefixed(std::string_view bytes, size_t prefix) {
        unsignedLE(bytes.size(), prefix);
        out += bytes;
    }
    void double64(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        unsignedLE(bits, 8);
    }
};

// The counterpart of fieldTypeFromWord. The sizes given here must agree with the bytes writeValue
// puts out: Bool is 2 because it writes a u16, and Blob is 4 because its length prefix has 4
// bytes.
uint32_t typeWord(FieldType type) {
    auto word = [](uint32_t base, uint32_t size, bool varying = false) {
        return base << 16 | size | (varying ? kVarying : 0);
    };
    switch (type.kind) {
        case Kind::Int:
            return word(kInt, type.size);
        case Kind::UInt:
            return word(kUInt, type.size);
        case Kind::Bool:
            return word(kBool, 2);
        case Kind::Float:
            return word(kFloat, 8);
        case Kind::Single:
            return word(kSingle, 4);
        case Kind::Extended:
            return word(kFloat, 10);
        case Kind::Date:
            return word(kDate, 4);
        case Kind::Time:
            return word(kTime, 4);
        case Kind::DateTime:
            return word(kTimestamp, 8);
        case Kind::SqlDateTime:
            return word(kSqlDateTime, 16);
        case Kind::String:
            return word(kZString, type.size, true);
        case Kind::WideString:
            return word(kUnicode, type.size, true);
        case Kind::Blob:
            return word(kBytes, 4, true);
        default:
            return 0;  // refused by checkFieldsForWriting
    }
}

// Writes the value as given: for a varying type it must already carry the length prefix that the
// type word announces.
void writeProperty(Writer& w, std::string_view name, uint32_t type, std::string_view value) {
    w.prefixed(name, 1);
    w.u32(type);
    w.out += value;
}

// Accepts integers for floating-point fields as well, so a caller need not convert whole numbers
// first.
double floatValue(const PacketValue& v, const PacketField& field, size_t row) {
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<int64_t>(&v)) return double(*i);
    throwValueMismatch(field, row);
}

// Returns a reference into v, valid as long as v is. A value of another type is an error naming
// the field and row; no conversion is tried.
template <typename T>
const T& valueAs(const PacketValue& v, const PacketField& field, size_t row) {
    if (const auto* t = std::get_if<T>(&v)) return *t;
    throwValueMismatch(field, row);
}

// Inverse of the division done when reading: 01:02:03.004 gives 3723004. The time must have been
// checked first.
int64_t msOfDay(const Time& t) {
    return ((int64_t(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

// Writes one value that is not null; writeBinaryPacket handles nulls in the status bits. The
// layout of each case must mirror the same kind in parseBinaryPacket, because the rows hold no
// markers by which a reader could recover.
void writeValue(Writer& w, const PacketValue& v, const PacketField& field, WriterField type,
                size_t row) {
    switch (type.type.kind) {
        case Kind::Int:
        case Kind::UInt:
            w.unsignedLE(uint64_t(integerForField(v, field, type.type, row)), type.type.size);
            break;
        case Kind::Bool:
            w.u16(valueAs<bool>(v, field, row) ? 1 : 0);
            break;
        case Kind::Float:
            w.double64(floatValue(v, field, row));
            break;
        case Kind::Single: {
            const float f = singleForField(floatValue(v, field, row), field, row);
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            w.u32(bits);
            break;
        }
        case Kind::Extended:
            w.out += encodeExtended(floatValue(v, field, row));
            break;
        case Kind::Date: {
            const Date& d = valueAs<Date>(v, field, row);
            // Checked before conversion, so an impossible date is reported with its field and row
            // rather than stored as some other day.
            checkDate(d, field, row);
            w.u32(uint32_t(dayNumber(d)));
            break;
        }
        case Kind::Time: {
            const Time& t = valueAs<Time>(v, field, row);
            checkTime(t, field, row);
            w.u32(uint32_t(msOfDay(t)));
            break;
        }
        case Kind::DateTime: {
            const DateTime& dt = valueAs<DateTime>(v, field, row);
            checkDate(dt.date, field, row);
            checkTime(dt.time, field, row);
            // The milliseconds are added up as integers and converted once at the end, so no
            // fraction creeps in.
            w.double64(double(dayNumber(dt.date) * kMsPerDay + msOfDay(dt.time)));
            break;
        }
        case Kind::SqlDateTime: {
            const DateTime& dt = valueAs<DateTime>(v, field, row);
            checkDate(dt.date, field, row);
            checkTime(dt.time, field, row);
            for (int part : {dt.date.year, dt.date.month, dt.date.day, dt.time.hour, dt.time.minute,
                             dt.time.second})
                w.u16(uint16_t(part));
            w.u32(uint32_t(dt.time.millisecond));
            break;
        }
        case Kind::String: {
            const std::string bytes =
                cp950FieldText(field, type.width, valueAs<std::string>(v, field, row), row);
            // An empty text is stored as one NUL, as the original writer does.
            w.prefixed(bytes.empty() ? std::string_view("\0", 1) : std::string_view(bytes),
                       type.type.size);
            break;
        }
        case Kind::WideString: {
            const std::string bytes = utf8ToUtf16(valueAs<std::string>(v, field, row));
            // The width and the length prefix both count bytes, not characters: a text of 3 ASCII
            // characters needs a width of 6.
            if (int64_t(bytes.size()) > type.width)
                throw Error("Field \"" + field.name + "\" in row " + std::to_string(row + 1) +
                            ": the text takes " + std::to_string(bytes.size()) +
                            " bytes, more than the field's width of " + std::to_string(type.width));
            w.prefixed(bytes, type.type.size);
            break;
        }
        case Kind::Blob: {
            std::string bytes;
            // Raw bytes are accepted for text blobs too and are written unconverted.
            if (const auto* b = std::get_if<Bytes>(&v))
                bytes = b->data;
            else if (isWideTextBlob(field))
                bytes = utf8ToUtf16(valueAs<std::string>(v, field, row));
            else if (isTextBlob(field))
                bytes = cp950FieldText(field, INT32_MAX, valueAs<std::string>(v, field, row), row);
            else
                throwValueMismatch(field, row);
            // The top bit of the length marks a blob that was not fetched, so a length that large
            // would be read back as an empty value.
            if (bytes.size() >= 0x80000000u)
                throw Error("Field \"" + field.name + "\" in row " + std::to_string(row + 1) +
                            " holds more than 2 GB");
            w.prefixed(bytes, 4);
            break;
        }
        default:
            throwValueMismatch(field, row);
    }
}

}  // namespace

// Fields are checked before anything is written, and the result is built in memory, so an Error
// leaves no partial packet with the caller. The LCID and the order of header, fields, parameters
// and rows must match what parseBinaryPacket expects.
std::string writeBinaryPacket(const DataPacket& packet) {
    const std::vector<WriterField> types = checkFieldsForWriting(packet);
    const size_t columns = packet.fields.size();
    if (columns > 65535) throw Error("A packet holds at most 65535 fields");
    if (packet.rows.size() > UINT32_MAX) throw Error("Too many rows for one packet");
    Writer w;
    w.u32(kMagic);
    w.u16(1);
    w.u16(0);
    w.u32(kHeaderSize);
    w.u16(uint16_t(columns));
    w.u32(uint32_t(packet.rows.size()));
    w.u32(3);  // metadata included; the next field is valid
    w.u16(0);  // first-row offset, filled in below
    for (size_t c = 0; c < columns; ++c) {
        const PacketField& field = packet.fields[c];
        w.prefixed(field.name, 1);
        w.u32(typeWord(types[c].type));
        w.u16(
            uint16_t((field.hidden ? 1 : 0) | (field.readonly ? 2 : 0) | (field.required ? 4 : 0)));
        const bool hasWidth =
            types[c].type.kind == Kind::String || types[c].type.kind == Kind::WideString;
        // The count must equal the properties written below, or a reader would lose its place in
        // the field descriptions.
        w.u16(uint16_t((hasWidth ? 1 : 0) + (field.subtype.empty() ? 0 : 1)));
        if (hasWidth) {
            Writer value;
            value.u16(uint16_t(types[c].width));
            writeProperty(w, "WIDTH", kUInt << 16 | 2, value.out);
        }
        if (!field.subtype.empty()) {
            Writer value;
            // The length includes the closing NUL: "Text" is stored as 05 00, four letters and a
            // NUL.
            value.prefixed(field.subtype + '\0', 2);
            writeProperty(w, "SUBTYPE", kZString << 16 | kVarying | 2, value.out);
        }
    }
    w.u16(1);
    // 04 04 00 00 is 0x0404, or 1028, the LCID of the CP950 text in the rows. The length is given
    // explicitly because the bytes contain NULs.
    writeProperty(w, "LCID", kInt << 16 | 4, std::string("\x04\x04\x00\x00", 4));
    const size_t dataOffset = w.out.size();
    // Patches the two offset bytes at the end of the 24-byte header, now that the first row's
    // position is known. Only the low 16 bits fit, which is also all that the reader compares.
    w.out[22] = char(dataOffset & 0xFF);
    w.out[23] = char((dataOffset >> 8) & 0xFF);

    const size_t statusBytes = (columns + 3) / 4;
    for (size_t r = 0; r < packet.rows.size(); ++r) {
        const auto& row = packet.rows[r];
        // The row status is 0 throughout, since no CHANGE_LOG parameter is written.
        w.u8(0);
        // The status bytes come before the values, so they are reserved as zeros and filled in by
        // index as nulls turn up. An index stays valid when the output string grows; a pointer
        // would not.
        const size_t statusAt = w.out.size();
        w.out.append(statusBytes, '\0');
        for (size_t c = 0; c < columns; ++c) {
            if (std::holds_alternative<std::monostate>(row[c])) {
                // The OR keeps the bits of the neighbours in the same byte. A null writes no value
                // bytes, just as the reader expects none.
                w.out[statusAt + c / 4] = char(w.out[statusAt + c / 4] | kBlankNull << (c % 4 * 2));
                continue;
            }
            writeValue(w, row[c], packet.fields[c], types[c], r);
        }
    }
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // packet would be copied.
    return std::move(w.out);
}

}  // namespace kel::files::detail
