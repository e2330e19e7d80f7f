#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace kel::files {

// One table of a client-dataset file ("data packet"), binary or XML, with the change log
// already applied: only the visible rows, in order.
struct Date {
    int year = 0, month = 0, day = 0;
    bool operator==(const Date&) const = default;
};
struct Time {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    bool operator==(const Time&) const = default;
};
struct DateTime {
    Date date;
    Time time;
    bool operator==(const DateTime&) const = default;
};
struct Bytes {
    std::string data;
    bool operator==(const Bytes&) const = default;
};

// Text is UTF-8 (decoded from the packet's code page).
using PacketValue =
    std::variant<std::monostate, bool, int64_t, double, std::string, Date, Time, DateTime, Bytes>;

struct PacketField {
    std::string name;
    std::string type;     // the XML vocabulary: "string", "i4", "r8", "boolean", "date", ...
    int width = 0;        // bytes for strings; 0 when the packet gives none
    std::string subtype;  // "Text", "Binary", "Money", ... or empty
    bool required = false, readonly = false, hidden = false;
    int decimals = 0;  // scale of "fixed" fields
    bool operator==(const PacketField&) const = default;
};

// Memo-like blob fields (subtypes Text, Formatted, HMemo, WideText, in any letter case) hold
// text rather than bytes.
bool holdsText(const PacketField& field);

struct DataPacket {
    std::vector<PacketField> fields;
    std::vector<std::vector<PacketValue>> rows;
    int lcid = 0;  // 0 when the packet names none
};

// Reads a binary or XML packet, told apart by content. Errors name the file and the fault.
DataPacket readDataPacket(const std::filesystem::path& file);
DataPacket parseDataPacket(std::string_view bytes, const std::string& sourceName);

enum class PacketFormat { Binary, Xml };
// Writes the packet; text goes out in CP950 (LCID 1028). Text that CP950 cannot hold, or
// that is longer than its field's width, is an error and nothing is written.
void writeDataPacket(const std::filesystem::path& file, const DataPacket& packet,
                     PacketFormat format = PacketFormat::Binary);
std::string serializeDataPacket(const DataPacket& packet, PacketFormat format);

// A number as packets and the data-packet tool write it: the shortest text that reads back to
// the same double, without an exponent for ordinary magnitudes. Finite numbers only.
std::string formatPacketNumber(double value);

// Dates and times as the data-packet tool and the datasets show them: "YYYY-MM-DD" and
// "HH:MM:SS.mmm".
std::string isoDateText(const Date& date);
std::string isoTimeText(const Time& time);

}  // namespace kel::files
