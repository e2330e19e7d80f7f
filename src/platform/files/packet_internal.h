#pragma once

// Pieces shared by the binary and XML halves of the data-packet reader and writer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/utf8.h"
#include "platform/files/data_packet.h"

namespace kel::files::detail {

// How a field's values are stored, whatever the variant of the packet.
enum class Kind {
    Int,
    UInt,
    Bool,
    Float,     // 8-byte double
    Single,    // 4-byte float
    Extended,  // 80-bit extended
    Bcd,
    FmtBcd,
    Date,
    Time,
    DateTime,
    SqlDateTime,
    String,
    WideString,
    FixedString,  // NUL-padded to its size
    Blob,         // varying bytes; size is the length prefix (4 for blobs, 1 or 2 for varbytes)
    FixedBytes    // fixed-size bytes
};

struct FieldType {
    Kind kind;
    int size;  // value size in bytes; for varying kinds the length prefix size
};

// The XML vocabulary name of a field type ("i4", "string", ...).
std::string xmlTypeName(FieldType type);
// The field type for an XML vocabulary name; false for names this reader does not support.
bool typeFromXmlName(std::string_view name, FieldType& type);

// Memo-like blobs hold text rather than bytes.
bool isTextBlob(const PacketField& field);
bool isWideTextBlob(const PacketField& field);

// The code page text of a packet is in, from its locale.
CodePage codePageForLcid(int lcid);

// UTF-16LE bytes to UTF-8; false on an odd length or a broken surrogate pair.
bool utf16ToUtf8(std::string_view utf16, std::string& out);
std::string utf8ToUtf16(std::string_view utf8);

// Proleptic Gregorian day numbers, 0001-01-01 being day 1.
int64_t dayNumber(const Date& date);
Date dateFromDayNumber(int64_t day);  // day in [1, dayNumber(9999-12-31)]
constexpr int64_t kLastDayNumber = 3652059;
bool isValidDate(const Date& date);
bool isValidTime(const Time& time);
constexpr int64_t kMsPerDay = 86400000;

// The row images of a packet before the change log is applied: one value and one 2-bit status
// per field of each image.
struct RowImages {
    size_t columns = 0;
    std::vector<uint8_t> rowStatus;
    std::vector<uint8_t> fieldStatus;  // 0 value, 1 null, 2 not changed
    std::vector<PacketValue> values;   // images x columns
    size_t count() const { return rowStatus.size(); }
};

constexpr uint8_t kValuePresent = 0, kBlankNull = 1, kBlankNotChanged = 2;

// Keeps the visible images and resolves "not changed" fields through their predecessors.
// changeLog holds (record, predecessor, action) triples; bad record numbers are an Error.
std::vector<std::vector<PacketValue>> applyChangeLog(RowImages& images,
                                                     const std::vector<uint32_t>& changeLog,
                                                     const std::string& sourceName);

// Variant-specific halves.
DataPacket parseBinaryPacket(std::string_view bytes, const std::string& sourceName);
DataPacket parseXmlPacket(std::string_view bytes, const std::string& sourceName);
std::string writeBinaryPacket(const DataPacket& packet);
std::string writeXmlPacket(const DataPacket& packet);

// What the writers need of each field, checked once before anything is written.
struct WriterField {
    FieldType type;
    int width;  // bytes, strings only
};
std::vector<WriterField> checkFieldsForWriting(const DataPacket& packet);
// Text of a string field in CP950, checked against the width; the error names field and row.
std::string cp950FieldText(const PacketField& field, int width, const std::string& utf8,
                           size_t row);
// An integer value (or an integral double) checked against the range of the field's type.
int64_t integerForField(const PacketValue& value, const PacketField& field, FieldType type,
                        size_t row);
// A double as a 4-byte float; values beyond the float range are an Error naming field and row.
float singleForField(double value, const PacketField& field, size_t row);
// Errors naming field and row for dates and times that do not exist.
void checkDate(const Date& date, const PacketField& field, size_t row);
void checkTime(const Time& time, const PacketField& field, size_t row);
[[noreturn]] void throwValueMismatch(const PacketField& field, size_t row);

}  // namespace kel::files::detail
