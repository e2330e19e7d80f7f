/*
 * Converts client-dataset packets to JSON text and back. Writing appends to one string, with a
 * visitor that turns each cell into a literal according to the type it holds. Reading parses the
 * whole document first, then builds the field list, and only then the rows, because a JSON string
 * can stand for text, a date, a time or binary data and only the field's type tells which. Input
 * of the wrong shape ends in an Error that names the field or row, counted from 1.
 */
#include "packet_json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/core/error.h"
#include "platform/files/base64.h"

namespace kel::datapacket {
namespace {

using files::Bytes;
using files::DataPacket;
using files::Date;
using files::DateTime;
using files::PacketField;
using files::PacketValue;
using files::Time;
// Members stay in the order the document gives them.
using Json = nlohmann::ordered_json;

// Text as a JSON string literal.
void appendJsonString(std::string& out, std::string_view text) {
    // The library adds the quotes and escapes. Its dump() throws on text that is not valid UTF-8.
    out += Json(text).dump();
}

// Visitor for one cell, with an overload for each kind of value a packet holds. It appends to the
// caller's string, which must outlive it. Dates, times and binary data all become plain strings,
// so their kind survives only in the field's type.
struct JsonValueWriter {
    std::string& out;
    void operator()(std::monostate) { out += "null"; }
    void operator()(bool b) { out += b ? "true" : "false"; }
    void operator()(int64_t i) { out += std::to_string(i); }
    void operator()(double d) {
        if (!std::isfinite(d)) {
            out += "null";  // JSON has no infinities or NaN
            return;
        }
        out += files::formatPacketNumber(d);
    }
    void operator()(const std::string& s) { appendJsonString(out, s); }
    void operator()(const Date& d) {
        out += '"';
        out += files::isoDateText(d);
        out += '"';
    }
    void operator()(const Time& t) {
        out += '"';
        out += files::isoTimeText(t);
        out += '"';
    }
    void operator()(const DateTime& dt) {
        out += '"';
        out += files::isoDateText(dt.date);
        out += 'T';
        out += files::isoTimeText(dt.time);
        out += '"';
    }
    void operator()(const Bytes& b) { appendJsonString(out, files::toBase64(b.data)); }
};

// Accepts a piece made of digits and nothing else. from_chars alone would take "-5" and would stop
// quietly after the 1 in "1a", hence the tests of the sign and of the end. The empty test comes
// first because s[0] is read later. After a false result, out may already have been changed.
bool digits(std::string_view s, int& out) {
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && s[0] != '-' && s[0] != '+';
}

// The length is tested first, so the fixed positions of the dashes and the substr calls lie inside
// the text.
bool parseDate(std::string_view s, Date& d) {
    return s.size() == 10 && s[4] == '-' && s[7] == '-' && digits(s.substr(0, 4), d.year) &&
           digits(s.substr(5, 2), d.month) && digits(s.substr(8, 2), d.day);
}

// "HH:MM:SS.mmm" or "HH:MM:SS".
bool parseTime(std::string_view s, Time& t) {
    // The short form has no milliseconds, so they are set to zero here and overwritten only by the
    // 12-character form.
    t.millisecond = 0;
    if (s.size() != 8 && s.size() != 12) return false;
    if (s[2] != ':' || s[5] != ':') return false;
    if (s.size() == 12 && (s[8] != '.' || !digits(s.substr(9, 3), t.millisecond))) return false;
    return digits(s.substr(0, 2), t.hour) && digits(s.substr(3, 2), t.minute) &&
           digits(s.substr(6, 2), t.second);
}

// Takes the row counted from 0 and reports it counted from 1. Since it never returns,
// valueFromJson needs no return after a call to it.
[[noreturn]] void badValue(const PacketField& field, size_t row, const std::string& why) {
    throw Error("Row " + std::to_string(row + 1) + " field \"" + field.name + "\": " + why);
}

// A whole number of the document; nullopt for anything else, or a number beyond 64 bits.
std::optional<int64_t> wholeNumber(const Json& json) {
    // The parser stores non-negative integers as unsigned. Without this test 9223372036854775808,
    // one above the largest int64_t, would come out as a negative number. A number written as 1.0
    // is a floating one and gives nullopt.
    if (json.is_number_unsigned() &&
        json.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
        return std::nullopt;
    if (json.is_number_integer()) return json.get<int64_t>();
    return std::nullopt;
}

// The field's type chooses the accepted JSON kind and the value built from it. Null is taken first
// and gives the empty value for a field of any type.
PacketValue valueFromJson(const Json& json, const PacketField& field, size_t row) {
    if (json.is_null()) return {};
    const std::string& type = field.type;
    const auto* text = json.get_ptr<const Json::string_t*>();
    const std::optional<int64_t> integer = wholeNumber(json);
    if (type == "boolean") {
        if (json.is_boolean()) return json.get<bool>();
        badValue(field, row, "expected true or false");
    }
    // Reading type[0] relies on packetFromJson having refused empty types.
    if (type[0] == 'i' || type.starts_with("ui")) {
        if (integer) return *integer;
        badValue(field, row, "expected an integer");
    }
    if (type[0] == 'r' || type.starts_with("fixed")) {
        // A whole number such as 5 is stored as the double 5.0, so the column holds one kind of
        // value. An integer beyond 64 signed bits, refused in an integer field, still gets in here
        // as a double through the next line.
        if (integer) return double(*integer);
        if (json.is_number()) return json.get<double>();
        badValue(field, row, "expected a number");
    }
    // From here on each type is written as a JSON string, so text may be dereferenced freely
    // below.
    if (!text) badValue(field, row, "expected a string");
    if (type == "date") {
        Date d;
        if (!parseDate(*text, d)) badValue(field, row, "expected a date YYYY-MM-DD");
        return d;
    }
    if (type == "time") {
        Time t;
        if (!parseTime(*text, t)) badValue(field, row, "expected a time HH:MM:SS.mmm");
        return t;
    }
    if (type == "dateTime" || type == "SQLdateTime") {
        DateTime dt;
        const std::string_view s = *text;
        // A bare date of 10 characters leaves the time at its default. Otherwise the length test
        // guards s[10], and in "2024-05-06T07:08:09.010" the first 10 characters go to parseDate
        // and the 12 after the T to parseTime.
        if (s.size() == 10
                ? !parseDate(s, dt.date)
                : s.size() < 11 || s[10] != 'T' || !parseDate(s.substr(0, 10), dt.date) ||
                      !parseTime(s.substr(11), dt.time))
            badValue(field, row, "expected a date-time YYYY-MM-DDTHH:MM:SS.mmm");
        return dt;
    }
    if (type == "bin.hex" && !files::holdsText(field)) {
        try {
            return Bytes{files::fromBase64(*text)};
        } catch (const Error& e) {
            // The decoder knows nothing of rows, so its message is thrown again with the row and
            // field added.
            badValue(field, row, e.what());
        }
    }
    // Text fields end here, along with binary fields that hold text and types not named above.
    return *text;
}

// Returns a reference into the parsed document, valid only as long as that document lives.
const std::string& requiredString(const Json& object, const char* name, size_t field) {
    const auto member = object.find(name);
    const auto* text = member != object.end() ? member->get_ptr<const Json::string_t*>() : nullptr;
    if (!text)
        throw Error("Field " + std::to_string(field + 1) + " needs a string \"" + name + "\"");
    return *text;
}

// A missing member and one that is not a boolean both count as false, which matches packetToJson:
// it writes a flag only when it is true.
bool optionalFlag(const Json& object, const char* name) {
    const auto member = object.find(name);
    return member != object.end() && member->is_boolean() && member->get<bool>();
}

Json parseDocument(std::string_view text) {
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& e) {
        // The library's exception becomes an Error, the type the other input checks throw.
        throw Error(std::string("JSON input: ") + e.what());
    }
}

}  // namespace

std::string packetToJson(const DataPacket& packet) {
    std::string out = "{\"fields\":[";
    for (size_t c = 0; c < packet.fields.size(); ++c) {
        const PacketField& field = packet.fields[c];
        Json description = {{"name", field.name}, {"type", field.type}, {"width", field.width}};
        if (!field.subtype.empty()) description["subtype"] = field.subtype;
        if (field.required) description["required"] = true;
        if (field.readonly) description["readonly"] = true;
        if (field.hidden) description["hidden"] = true;
        if (c) out += ',';
        out += description.dump();
    }
    out += "],\"rows\":[";
    for (size_t r = 0; r < packet.rows.size(); ++r) {
        if (r) out += ',';
        out += "\n[";
        for (size_t c = 0; c < packet.rows[r].size(); ++c) {
            if (c) out += ',';
            std::visit(JsonValueWriter{out}, packet.rows[r][c]);
        }
        out += ']';
    }
    out += "]}\n";
    return out;
}

DataPacket packetFromJson(std::string_view text) {
    const Json document = parseDocument(text);
    // Presence is tested before each lookup, because operator[] on a const document requires the
    // key to exist.
    if (!document.is_object() || !document.contains("fields") || !document["fields"].is_array() ||
        !document.contains("rows") || !document["rows"].is_array())
        throw Error("The JSON input needs a \"fields\" array and a \"rows\" array");
    const Json& fieldList = document["fields"];
    const Json& rowList = document["rows"];

    DataPacket packet;
    for (size_t c = 0; c < fieldList.size(); ++c) {
        const Json& f = fieldList[c];
        if (!f.is_object())
            throw Error("Field " + std::to_string(c + 1) + " needs a string \"name\"");
        PacketField field;
        field.name = requiredString(f, "name", c);
        field.type = requiredString(f, "type", c);
        if (field.type.empty()) throw Error("Field " + std::to_string(c + 1) + " has no type");
        if (const auto width = f.find("width"); width != f.end()) {
            // A missing width keeps the field's default. The range test also makes the narrowing
            // to int lossless.
            const std::optional<int64_t> w = wholeNumber(*width);
            if (!w || *w < 0 || *w > 65535)
                throw Error("Field \"" + field.name + "\": width must be 0 to 65535");
            field.width = int(*w);
        }
        if (const auto subtype = f.find("subtype"); subtype != f.end()) {
            if (!subtype->is_string())
                throw Error("Field \"" + field.name + "\": subtype must be a string");
            field.subtype = subtype->get<std::string>();
        }
        field.required = optionalFlag(f, "required");
        field.readonly = optionalFlag(f, "readonly");
        field.hidden = optionalFlag(f, "hidden");
        packet.fields.push_back(std::move(field));
    }
    packet.rows.reserve(rowList.size());
    for (size_t r = 0; r < rowList.size(); ++r) {
        const Json& values = rowList[r];
        // Equal lengths let the loop below pair values[c] with packet.fields[c] without a bounds
        // test.
        if (!values.is_array() || values.size() != packet.fields.size())
            throw Error("Row " + std::to_string(r + 1) + " must be an array of " +
                        std::to_string(packet.fields.size()) + " values");
        std::vector<PacketValue> row;
        row.reserve(values.size());
        for (size_t c = 0; c < values.size(); ++c)
            row.push_back(valueFromJson(values[c], packet.fields[c], r));
        packet.rows.push_back(std::move(row));
    }
    // The JSON form has no place for the lcid, so each packet built here gets this one.
    packet.lcid = 1028;
    return packet;
}

}  // namespace kel::datapacket
