#include "packet_json.h"

#include <charconv>
#include <cmath>

#include "json.h"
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

bool digits(std::string_view s, int& out) {
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && s[0] != '-' && s[0] != '+';
}

bool parseDate(std::string_view s, Date& d) {
    return s.size() == 10 && s[4] == '-' && s[7] == '-' && digits(s.substr(0, 4), d.year) &&
           digits(s.substr(5, 2), d.month) && digits(s.substr(8, 2), d.day);
}

// "HH:MM:SS.mmm" or "HH:MM:SS".
bool parseTime(std::string_view s, Time& t) {
    t.millisecond = 0;
    if (s.size() != 8 && s.size() != 12) return false;
    if (s[2] != ':' || s[5] != ':') return false;
    if (s.size() == 12 && (s[8] != '.' || !digits(s.substr(9, 3), t.millisecond))) return false;
    return digits(s.substr(0, 2), t.hour) && digits(s.substr(3, 2), t.minute) &&
           digits(s.substr(6, 2), t.second);
}

[[noreturn]] void badValue(const PacketField& field, size_t row, const std::string& why) {
    throw Error("Row " + std::to_string(row + 1) + " field \"" + field.name + "\": " + why);
}

PacketValue valueFromJson(const Json& json, const PacketField& field, size_t row) {
    if (std::holds_alternative<std::nullptr_t>(json.value)) return {};
    const std::string& type = field.type;
    const auto* text = std::get_if<std::string>(&json.value);
    const auto* integer = std::get_if<int64_t>(&json.value);
    const auto* real = std::get_if<double>(&json.value);
    if (type == "boolean") {
        if (const auto* b = std::get_if<bool>(&json.value)) return *b;
        badValue(field, row, "expected true or false");
    }
    if (type[0] == 'i' || type.starts_with("ui")) {
        if (integer) return *integer;
        badValue(field, row, "expected an integer");
    }
    if (type[0] == 'r' || type.starts_with("fixed")) {
        if (integer) return double(*integer);
        if (real) return *real;
        badValue(field, row, "expected a number");
    }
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
            badValue(field, row, e.what());
        }
    }
    return *text;
}

const std::string& requiredString(const Json& object, const char* name, size_t field) {
    const Json* member = object.member(name);
    const auto* text = member ? std::get_if<std::string>(&member->value) : nullptr;
    if (!text)
        throw Error("Field " + std::to_string(field + 1) + " needs a string \"" + name + "\"");
    return *text;
}

bool optionalFlag(const Json& object, const char* name) {
    const Json* member = object.member(name);
    const auto* flag = member ? std::get_if<bool>(&member->value) : nullptr;
    return flag && *flag;
}

}  // namespace

std::string packetToJson(const DataPacket& packet) {
    std::string out = "{\"fields\":[";
    for (size_t c = 0; c < packet.fields.size(); ++c) {
        const PacketField& field = packet.fields[c];
        if (c) out += ',';
        out += "{\"name\":";
        appendJsonString(out, field.name);
        out += ",\"type\":";
        appendJsonString(out, field.type);
        out += ",\"width\":" + std::to_string(field.width);
        if (!field.subtype.empty()) {
            out += ",\"subtype\":";
            appendJsonString(out, field.subtype);
        }
        if (field.required) out += ",\"required\":true";
        if (field.readonly) out += ",\"readonly\":true";
        if (field.hidden) out += ",\"hidden\":true";
        out += '}';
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
    const Json document = parseJson(text);
    const Json* fields = document.member("fields");
    const Json* rows = document.member("rows");
    const auto* fieldList = fields ? std::get_if<Json::Array>(&fields->value) : nullptr;
    const auto* rowList = rows ? std::get_if<Json::Array>(&rows->value) : nullptr;
    if (!fieldList || !rowList)
        throw Error("The JSON input needs a \"fields\" array and a \"rows\" array");

    DataPacket packet;
    for (size_t c = 0; c < fieldList->size(); ++c) {
        const Json& f = (*fieldList)[c];
        PacketField field;
        field.name = requiredString(f, "name", c);
        field.type = requiredString(f, "type", c);
        if (field.type.empty()) throw Error("Field " + std::to_string(c + 1) + " has no type");
        if (const Json* width = f.member("width")) {
            const auto* w = std::get_if<int64_t>(&width->value);
            if (!w || *w < 0 || *w > 65535)
                throw Error("Field \"" + field.name + "\": width must be 0 to 65535");
            field.width = int(*w);
        }
        if (const Json* subtype = f.member("subtype")) {
            const auto* s = std::get_if<std::string>(&subtype->value);
            if (!s) throw Error("Field \"" + field.name + "\": subtype must be a string");
            field.subtype = *s;
        }
        field.required = optionalFlag(f, "required");
        field.readonly = optionalFlag(f, "readonly");
        field.hidden = optionalFlag(f, "hidden");
        packet.fields.push_back(std::move(field));
    }
    packet.rows.reserve(rowList->size());
    for (size_t r = 0; r < rowList->size(); ++r) {
        const auto* values = std::get_if<Json::Array>(&(*rowList)[r].value);
        if (!values || values->size() != packet.fields.size())
            throw Error("Row " + std::to_string(r + 1) + " must be an array of " +
                        std::to_string(packet.fields.size()) + " values");
        std::vector<PacketValue> row;
        row.reserve(values->size());
        for (size_t c = 0; c < values->size(); ++c)
            row.push_back(valueFromJson((*values)[c], packet.fields[c], r));
        packet.rows.push_back(std::move(row));
    }
    packet.lcid = 1028;
    return packet;
}

}  // namespace kel::datapacket
