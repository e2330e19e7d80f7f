/*
 * Reads JSON text into a tree of Json values by recursive descent, and writes single strings back
 * out in quoted form. One byte position runs through the whole parse: value() looks at the next
 * character and hands over to the reader for that kind, and the object and array readers call
 * value() again for what they hold. The first error throws, so a caller gets either a whole tree
 * or nothing.
 */
#include "json.h"

#include <charconv>

#include "platform/core/error.h"
#include "platform/core/utf8.h"

namespace kel::datapacket {
namespace {

// Bounds the recursion, so deeply nested input ends in an error rather than a stack overflow. The
// outermost value has depth 0: a value inside 64 containers is accepted, one inside 65 is refused.
constexpr int kMaxDepth = 64;

class Parser {
public:
    explicit Parser(std::string_view text) : s_(text) {}

    Json document() {
        Json v = value(0);
        skipSpace();
        if (pos_ != s_.size()) fail("unexpected text after the JSON value");
        return v;
    }

private:
    // The position is a zero-based byte offset to where reading stopped, which can lie just past
    // the offending character.
    [[noreturn]] void fail(const std::string& what) const {
        throw Error("JSON input: " + what + " at byte " + std::to_string(pos_));
    }
    void skipSpace() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
    // Moves the position only on a match. Near the end of the text substr returns a shorter piece,
    // which then compares unequal, so no length check is needed.
    bool consume(std::string_view word) {
        if (s_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    Json value(int depth) {
        if (depth > kMaxDepth) fail("nested too deeply");
        skipSpace();
        if (pos_ >= s_.size()) fail("unexpected end");
        const char c = s_[pos_];
        if (c == '{') return Json{object(depth)};
        if (c == '[') return Json{array(depth)};
        if (c == '"') return Json{string()};
        if (consume("null")) return Json{nullptr};
        if (consume("true")) return Json{true};
        if (consume("false")) return Json{false};
        // Whatever starts none of the other kinds ends up here, so a stray character is reported
        // by number() as "expected a value".
        return number();
    }

    // Entered with the position on the opening brace. Members stay in input order and repeated
    // names are all kept. The empty object is handled before the loop because the loop demands a
    // name on every pass, which also rejects a comma before the closing brace.
    Json::Object object(int depth) {
        Json::Object members;
        ++pos_;
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return members;
        }
        for (;;) {
            skipSpace();
            if (pos_ >= s_.size() || s_[pos_] != '"') fail("expected a member name");
            std::string name = string();
            skipSpace();
            if (!consume(":")) fail("expected ':'");
            members.emplace_back(std::move(name), value(depth + 1));
            skipSpace();
            if (consume(",")) continue;
            if (consume("}")) return members;
            fail("expected ',' or '}'");
        }
    }

    Json::Array array(int depth) {
        Json::Array items;
        ++pos_;
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return items;
        }
        for (;;) {
            // After a comma a value must follow: in "[1,]" the bracket reaches number() and fails.
            items.push_back(value(depth + 1));
            skipSpace();
            if (consume(",")) continue;
            if (consume("]")) return items;
            fail("expected ',' or ']'");
        }
    }

    uint32_t hex4() {
        if (s_.size() - pos_ < 4) fail("truncated \\u escape");
        uint32_t v = 0;
        const auto [end, ec] = std::from_chars(s_.data() + pos_, s_.data() + pos_ + 4, v, 16);
        // from_chars stops quietly at the first non-hex character, so "12G4" is caught only by
        // comparing the end pointer.
        if (ec != std::errc() || end != s_.data() + pos_ + 4) fail("bad \\u escape");
        pos_ += 4;
        return v;
    }

    // Entered on the opening quote and leaves the position after the closing one. Bytes from 0x20
    // up are copied as they stand, without a check that they form valid UTF-8.
    std::string string() {
        ++pos_;
        std::string out;
        for (;;) {
            if (pos_ >= s_.size()) fail("unterminated string");
            const char c = s_[pos_++];
            if (c == '"') return out;
            if (uint8_t(c) < 0x20) fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= s_.size()) fail("unterminated string");
            const char e = s_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    uint32_t cp = hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (!consume("\\u")) fail("lone surrogate");
                        const uint32_t low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF) fail("lone surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                        fail("lone surrogate");
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    fail("unknown escape");
            }
        }
    }

    // Collects any run of digits, signs, points and exponent letters, then leaves the judgement to
    // from_chars. "1-2" is collected whole but converts only up to the "1", so it is refused as
    // malformed.
    Json number() {
        const size_t start = pos_;
        if (pos_ < s_.size() && s_[pos_] == '-') ++pos_;
        bool integral = true;
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == '.' || c == 'e' || c == 'E' || c == '+' || (c == '-' && pos_ > start))
                integral = false;
            else if (c < '0' || c > '9')
                break;
            ++pos_;
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + pos_;
        if (first == last || (last - first == 1 && *first == '-')) fail("expected a value");
        if (integral) {
            int64_t i = 0;
            const auto [end, ec] = std::from_chars(first, last, i);
            // An integer beyond the int64_t range falls through and is read as a double, so
            // 9223372036854775808 is accepted as a floating-point value.
            if (ec == std::errc() && end == last) return Json{i};
        }
        double d = 0;
        const auto [end, ec] = std::from_chars(first, last, d);
        if (ec != std::errc() || end != last) fail("malformed number");
        return Json{d};
    }

    std::string_view s_;
    // Never passes the end of the text, which the subtraction in hex4() and the substr in
    // consume() rely on.
    size_t pos_ = 0;
};

}  // namespace

// Returns null both for a value that is not an object and for an absent name; a member holding
// JSON null gives a non-null pointer. With repeated names the first wins. The pointer refers into
// this object and must not outlive it.
const Json* Json::member(std::string_view name) const {
    const auto* members = std::get_if<Object>(&value);
    if (!members) return nullptr;
    for (const auto& [key, v] : *members)
        if (key == name) return &v;
    return nullptr;
}

Json parseJson(std::string_view text) {
    return Parser(text).document();
}

// Adds to what `out` already holds, so a caller can build a document piece by piece.
void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (uint8_t(c) < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(uint8_t(c)));
                    out += buffer;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace kel::datapacket
