// The XML variant of data packets: <DATAPACKET> with the field list in <METADATA> and one
// <ROW> element per row image, values in attributes. A small dedicated scanner reads it; the
// syntax characters are ASCII and can never be part of a CP950 character, so the raw bytes
// are scanned and only attribute values are decoded.

#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "platform/core/error.h"
#include "platform/files/base64.h"
#include "platform/files/packet_internal.h"

namespace kel::files::detail {
namespace {

// Both views point into the document bytes handed to the Scanner, so an Attribute is usable just
// as long as those bytes live. The surrounding quotes are not part of raw.
struct Attribute {
    std::string_view name;
    std::string_view raw;  // entities not yet resolved
};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The casts to uint8_t matter because std::tolower is undefined for negative values, which a plain
// char above 0x7F can be.
bool sameAsciiNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(uint8_t(a[i])) != std::tolower(uint8_t(b[i]))) return false;
    return true;
}

// Walks the document tag by tag. Errors name the source and the byte offset.
class Scanner {
public:
    // Neither argument is copied: the bytes and the source name must both outlive the scanner and
    // the names and values it hands out.
    Scanner(std::string_view bytes, const std::string& source) : b_(bytes), source_(source) {}

    [[noreturn]] void fail(const std::string& what, size_t at) const {
        throw Error(source_ + ": " + what + " at byte " + std::to_string(at));
    }
    // Points at the '<' of the tag read last, so parseXmlPacket can report a bad value after the
    // scanner has moved past it.
    [[noreturn]] void fail(const std::string& what) const { fail(what, tagStart_); }

    // A self-closing element yields a Start and no End. The caller has to look at selfClosing
    // before it waits for a closing tag.
    enum class Token { Start, End, Eof };
    struct Tag {
        std::string_view name;
        std::vector<Attribute> attributes;
        bool selfClosing = false;
    };

    // The next start or end tag; declarations, comments and text are skipped. The XML
    // declaration's encoding is kept.
    Token next(Tag& tag) {
        // The caller passes the same Tag for the whole document and readAttributes just appends,
        // so what the previous tag left must go first.
        tag.attributes.clear();
        tag.selfClosing = false;
        for (;;) {
            const size_t open = b_.find('<', pos_);
            // Text after the last tag ends up here too and is ignored. Whether elements are still
            // open is for the caller to check.
            if (open == std::string_view::npos) return Token::Eof;
            // Set before anything below can fail, since the one-argument fail reports this offset.
            tagStart_ = pos_ = open;
            const std::string_view rest = b_.substr(open);
            if (rest.starts_with("<?")) {
                const size_t close = b_.find("?>", open + 2);
                if (close == std::string_view::npos) fail("unterminated processing instruction");
                if (rest.starts_with("<?xml")) {
                    // A separate Tag keeps the declaration's attributes out of the one being
                    // filled for the caller.
                    Tag declaration;
                    // Skips the five characters of "<?xml" so that reading starts at the first
                    // attribute. The position of "?>" is the limit, which keeps a damaged
                    // declaration from running on into the elements.
                    pos_ = open + 5;
                    readAttributes(declaration, close);
                    for (const auto& a : declaration.attributes)
                        if (a.name == "encoding") encoding_ = a.raw;
                }
                pos_ = close + 2;
            } else if (rest.starts_with("<!--")) {
                const size_t close = b_.find("-->", open + 4);
                if (close == std::string_view::npos) fail("unterminated comment");
                pos_ = close + 3;
            } else if (rest.starts_with("<![CDATA[")) {
                const size_t close = b_.find("]]>", open + 9);
                if (close == std::string_view::npos) fail("unterminated CDATA section");
                // The content is dropped because packet values live in attributes. Skipping it as
                // a block also keeps a '<' inside it from being taken for a tag. This test and the
                // comment test must precede the general "<!" one, which would match both.
                pos_ = close + 3;
            } else if (rest.starts_with("<!")) {
                // A '[' before the first '>' opens an internal subset, where entities could be
                // declared. Without a '[' the first find gives npos, the largest size_t, so a
                // plain <!DOCTYPE DATAPACKET> passes and is skipped.
                if (rest.find('[') < rest.find('>'))
                    fail("document type declarations with entities are not accepted");
                const size_t close = b_.find('>', open);
                if (close == std::string_view::npos) fail("unterminated declaration");
                pos_ = close + 1;
            } else if (rest.starts_with("</")) {
                pos_ = open + 2;
                tag.name = name();
                skipSpace();
                expect('>');
                return Token::End;
            } else {
                pos_ = open + 1;
                tag.name = name();
                // The whole document is the limit here, so the attribute loop ends at the tag's
                // own '/' or '>'. A '?' ends it as well and then fails in expect.
                readAttributes(tag, b_.size());
                if (pos_ < b_.size() && b_[pos_] == '/') {
                    tag.selfClosing = true;
                    ++pos_;
                }
                expect('>');
                return Token::Start;
            }
        }
    }

    std::string_view encoding() const { return encoding_; }
    size_t tagStart() const { return tagStart_; }

private:
    void skipSpace() {
        while (pos_ < b_.size() && isSpace(b_[pos_])) ++pos_;
    }
    // Reports the current position, not the start of the tag, because the missing character is
    // what the reader of the message has to find.
    void expect(char c) {
        if (pos_ >= b_.size()) fail("unexpected end of the document", pos_);
        if (b_[pos_] != c) fail(std::string("expected '") + c + "'", pos_);
        ++pos_;
    }
    // Takes everything up to white space or a syntax character and does not judge the characters
    // themselves, so field names in a code page come through as raw bytes. The second byte of a
    // CP950 character is 0x40 or higher, above each of the stop characters, so a name is not cut
    // in the middle of a character. An empty name is an error.
    std::string_view name() {
        const size_t start = pos_;
        while (pos_ < b_.size() && !isSpace(b_[pos_]) && b_[pos_] != '=' && b_[pos_] != '>' &&
               b_[pos_] != '/' && b_[pos_] != '<' && b_[pos_] != '"' && b_[pos_] != '\'' &&
               b_[pos_] != '?')
            ++pos_;
        if (pos_ == start) fail("expected a name", pos_);
        return b_.substr(start, pos_ - start);
    }
    // Attributes up to '/', '>' or '?' (or `end`).
    void readAttributes(Tag& tag, size_t end) {
        // Each round reads one name, '=' and quoted value, with white space allowed around the
        // '='. Repeated names are all kept, in document order, so a caller that loops over them
        // ends up with the last one.
        for (;;) {
            skipSpace();
            if (pos_ >= b_.size() || pos_ >= end) return;
            const char c = b_[pos_];
            if (c == '/' || c == '>' || c == '?') return;
            Attribute a;
            a.name = name();
            skipSpace();
            expect('=');
            skipSpace();
            if (pos_ >= b_.size() || (b_[pos_] != '"' && b_[pos_] != '\''))
                fail("expected a quoted attribute value", pos_);
            const char quote = b_[pos_++];
            // The search is for the same quote that opened the value, so the other quote, '<' and
            // '>' may stand inside it unescaped.
            const size_t close = b_.find(quote, pos_);
            if (close == std::string_view::npos) fail("unterminated attribute value", pos_);
            a.raw = b_.substr(pos_, close - pos_);
            pos_ = close + 1;
            tag.attributes.push_back(a);
        }
    }

    // b_ and source_ belong to the caller. pos_ is the next unread byte and tagStart_ the '<' of
    // the current tag; encoding_ stays empty when the document declares none.
    std::string_view b_;
    const std::string& source_;
    size_t pos_ = 0, tagStart_ = 0;
    std::string_view encoding_;
};

// Attribute values to UTF-8: literal text from the document's encoding, entities and
// character references to the characters they name.
class ValueDecoder {
public:
    // These defaults hold until decideEncoding has run. Field types are decoded before that, which
    // works because the supported type names are compared as plain ASCII text.
    bool utf8 = true;
    CodePage page = CodePage::Cp950;

    // Returns false with a reason on a malformed entity or undecodable text.
    bool decode(std::string_view raw, std::string& out, std::string& why) const {
        // Alternates between a stretch of literal text and one entity. "A&amp;B" gives the literal
        // "A", then '&', then the literal "B", so the result is "A&B". On failure out may hold the
        // part decoded so far.
        out.clear();
        size_t i = 0;
        while (i < raw.size()) {
            const size_t amp = raw.find('&', i);
            const std::string_view literal =
                raw.substr(i, amp == std::string_view::npos ? amp : amp - i);
            if (!literal.empty() && !appendLiteral(literal, out, why)) return false;
            if (amp == std::string_view::npos) break;
            const size_t semi = raw.find(';', amp);
            // The limit leaves at most 11 characters between '&' and ';', enough for the longest
            // plain form, "#x10FFFF". It also stops a stray '&' from pairing with a ';' far behind
            // it.
            if (semi == std::string_view::npos || semi - amp > 12) {
                why = "malformed entity";
                return false;
            }
            const std::string_view entity = raw.substr(amp + 1, semi - amp - 1);
            if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "amp")
                out += '&';
            else if (entity == "quot")
                out += '"';
            else if (entity == "apos")
                out += '\'';
            else if (!appendCharacterReference(entity, out)) {
                why = "unknown entity &" + std::string(entity) + ";";
                return false;
            }
            i = semi + 1;
        }
        return true;
    }

private:
    bool appendLiteral(std::string_view literal, std::string& out, std::string& why) const {
        // A NUL is refused in literal text here and as a character reference below, so neither way
        // puts one into a value.
        if (literal.find('\0') != std::string_view::npos) {
            why = "NUL character in a value";
            return false;
        }
        // ASCII bytes mean the same in UTF-8 and in the code pages used here, so pure ASCII text
        // skips the conversion.
        if (utf8 || isAscii(literal)) {
            out += literal;
            return true;
        }
        // The conversion error is turned into a reason instead of passing through, so that the
        // caller can add the row and field, which are unknown here.
        try {
            out += toUtf8(literal, page);
        } catch (const Error& e) {
            why = e.what();
            return false;
        }
        return true;
    }
    // Gets the entity without '&' and ';'. "#x41" has the digits "41" in base 16 and "#65" the
    // digits "65" in base 10; both append 'A'.
    static bool appendCharacterReference(std::string_view entity, std::string& out) {
        if (entity.size() < 2 || entity[0] != '#') return false;
        const bool hex = entity[1] == 'x' || entity[1] == 'X';
        const std::string_view digits = entity.substr(hex ? 2 : 1);
        uint32_t cp = 0;
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
        // The number must use up all the digits, so "#65z" fails. Zero, the surrogates 0xD800 to
        // 0xDFFF and values past 0x10FFFF are refused because they name no character that can be
        // stored as UTF-8 text.
        if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty() ||
            cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        appendUtf8(out, cp);
        return true;
    }
};

// Up to nine decimal digits, so that the value always fits an int.
bool parseDigits(std::string_view s, int& out) {
    // The largest accepted value is 999999999, below the int maximum of 2147483647, so the
    // multiplication below cannot overflow. Signs, spaces and empty text are refused. After a
    // failure out may hold a partial number.
    if (s.empty() || s.size() > 9) return false;
    out = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

bool parseDate(std::string_view s, Date& d) {
    // "20240229" splits into 2024, 2 and 29, and isValidDate then decides whether that day exists.
    // The length is tested first, which keeps the substr calls in range.
    return s.size() == 8 && parseDigits(s.substr(0, 4), d.year) &&
           parseDigits(s.substr(4, 2), d.month) && parseDigits(s.substr(6, 2), d.day) &&
           isValidDate(d);
}

// "hh:mm:SSmmm" (seconds and milliseconds as five digits), or "hh:mm:ss".
bool parseTime(std::string_view s, Time& t) {
    // Eight characters is the shorter of the two forms, so this test also makes the fixed
    // positions below valid to read.
    if (s.size() < 8 || s[2] != ':' || s[5] != ':') return false;
    int secondsPart = 0;
    if (!parseDigits(s.substr(0, 2), t.hour) || !parseDigits(s.substr(3, 2), t.minute) ||
        !parseDigits(s.substr(6), secondsPart))
        return false;
    // "12:34:56789" has the seconds part 56789, which is 56 seconds and 789 milliseconds.
    // "12:34:56" has 8 characters and its 56 is seconds alone. Lengths between or beyond these are
    // refused.
    if (s.size() == 11) {
        t.second = secondsPart / 1000;
        t.millisecond = secondsPart % 1000;
    } else if (s.size() == 8) {
        t.second = secondsPart;
        t.millisecond = 0;
    } else {
        return false;
    }
    return isValidTime(t);
}

bool parseDateTime(std::string_view s, DateTime& dt) {
    // Resetting the time first makes a bare date mean midnight, whatever dt held before.
    dt.time = Time{};
    if (s.size() == 8) return parseDate(s, dt.date);
    // The longer form is a date, 'T' and a time: "20240131T08:30:05250" is 08:30:05.250 on that
    // day. The time part may take either form parseTime knows.
    return s.size() > 9 && s[8] == 'T' && parseDate(s.substr(0, 8), dt.date) &&
           parseTime(s.substr(9), dt.time);
}

// One field's value from its decoded attribute text; false when the text does not fit the type.
bool parseValue(const PacketField& field, FieldType type, std::string&& text, PacketValue& value) {
    // These pointers are used by the numeric cases, which do not move text. The cases that do move
    // it must not use them afterwards.
    const char* first = text.data();
    const char* last = text.data() + text.size();
    switch (type.kind) {
        case Kind::Int:
        case Kind::UInt: {
            int64_t i = 0;
            const auto [end, ec] = std::from_chars(first, last, i);
            // The whole text has to be the number: from_chars skips no white space and takes no
            // leading '+', and the test on end refuses trailing characters.
            if (ec == std::errc() && end == last) {
                value = i;
                return true;
            }
            // Reached when the text is no int64_t. An unsigned field may still hold a larger
            // number, such as 9223372036854775808, one past the int64_t maximum. It is carried as
            // a double, which is exact for integers up to 2^53 and rounded where needed above
            // that.
            uint64_t u = 0;
            const auto [uend, uec] = std::from_chars(first, last, u);
            if (type.kind != Kind::UInt || uec != std::errc() || uend != last) return false;
            value = double(u);
            return true;
        }
        case Kind::Float:
        case Kind::Single:
        case Kind::Extended:
        case Kind::Bcd:
        case Kind::FmtBcd: {
            double d = 0;
            const auto [end, ec] = std::from_chars(first, last, d);
            if (ec != std::errc() || end != last) return false;
            if (type.kind != Kind::Single) {
                value = d;
                return true;
            }
            // A 4-byte float holds only what a float can, whichever variant carried it.
            if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return false;
            // The range test has to come first, because converting a finite double outside the
            // float range is undefined. The round trip drops the precision a float lacks: 0.1
            // becomes about 0.100000001490116.
            value = double(float(d));
            return true;
        }
        case Kind::Bool:
            // Must precede the look at text[0]. Just the first letter counts, in either case, so
            // "TRUE", "true" and "t" are the same value.
            if (text.empty()) return false;
            if (text[0] == 'T' || text[0] == 't')
                value = true;
            else if (text[0] == 'F' || text[0] == 'f')
                value = false;
            else
                return false;
            return true;
        case Kind::Date: {
            Date d;
            if (!parseDate(text, d)) return false;
            value = d;
            return true;
        }
        case Kind::Time: {
            Time t;
            if (!parseTime(text, t)) return false;
            value = t;
            return true;
        }
        case Kind::DateTime:
        case Kind::SqlDateTime: {
            DateTime dt;
            if (!parseDateTime(text, dt)) return false;
            value = dt;
            return true;
        }
        case Kind::String:
        case Kind::FixedString:
        case Kind::WideString:
            value = std::move(text);
            return true;
        case Kind::Blob:
        case Kind::FixedBytes:
            // Text memos are written as escaped text and were decoded with the attribute, while
            // other bytes arrive as base64. appendValue makes the same split when writing.
            if (holdsText(field)) {
                value = std::move(text);
                return true;
            }
            try {
                value = Bytes{fromBase64(text)};
            } catch (const Error&) {
                // Bad base64 becomes a plain false, so the error is raised in parseXmlPacket,
                // where the row and field are known.
                return false;
            }
            return true;
    }
    // Each Kind returns from within the switch; this covers a value outside the enumeration.
    return false;
}

// Appends white-space separated unsigned numbers to out. Empty or blank text succeeds and adds
// nothing; a number too large for 32 bits fails, though the ones before it stay in out.
bool parseNumberList(std::string_view text, std::vector<uint32_t>& out) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isSpace(text[i])) ++i;
        if (i == text.size()) break;
        uint32_t v = 0;
        const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
        if (ec != std::errc()) return false;
        out.push_back(v);
        i = size_t(end - text.data());
        // A number has to be followed by white space or the end, so "1 2 4" is accepted and "1,2"
        // is not.
        if (i < text.size() && !isSpace(text[i])) return false;
    }
    return true;
}

// The fallback serves an absent or unlisted encoding name. It also serves "UTF-8", which gets this
// far when the bytes turned out not to be UTF-8.
CodePage codePageForEncoding(std::string_view encoding, CodePage fallback) {
    for (std::string_view name : {"windows-1252", "cp1252", "iso-8859-1", "latin1"})
        if (sameAsciiNoCase(encoding, name)) return CodePage::Cp1252;
    for (std::string_view name : {"big5", "cp950", "windows-950"})
        if (sameAsciiNoCase(encoding, name)) return CodePage::Cp950;
    return fallback;
}

// Bounds the number of open elements. A FIELD sits at depth 3 and a ROW at depth 2, so packets
// stay far below it.
constexpr size_t kMaxDepth = 64;

}  // namespace

// Reads the document in one pass, keeping the names of the open elements in path and judging a
// start tag by its depth and parent. Fields are collected first and finished at the first
// <ROWDATA>, or at the end if there is none. Rows are gathered as images, and applyChangeLog then
// turns these into the packet's rows. Elements it does not recognise are passed over, as long as
// their tags match.
DataPacket parseXmlPacket(std::string_view bytes, const std::string& source) {
    Scanner scanner(bytes, source);
    ValueDecoder decoder;
    const bool bom = bytes.starts_with("\xEF\xBB\xBF");

    DataPacket packet;
    // Runs parallel to packet.fields and rawFields: index c means the same field in all three.
    std::vector<FieldType> types;
    // Raw FIELD attributes: names can only be decoded once PARAMS has given the locale.
    struct RawField {
        std::string_view attrname, fieldname, subtype;
        size_t at;
    };
    std::vector<RawField> rawFields;
    std::vector<uint32_t> changeLog;
    // Keyed by the attribute name as written, not decoded, so that ROW attributes can be looked up
    // without decoding their names.
    std::unordered_map<std::string, size_t> columnByAttribute;
    std::vector<std::string_view> attributeNames;  // as written, matched against ROW attributes
    RowImages images;

    // The views point into bytes, so they stay valid after tag has been reused for the next
    // element.
    std::vector<std::string_view> path;
    bool sawPacket = false, sawMetadata = false, fieldsReady = false;
    std::string text, why;

    // Returns a copy of text, so a later call can overwrite the shared buffer without touching an
    // earlier result.
    auto decodeOrFail = [&](std::string_view raw, const std::string& what) {
        if (!decoder.decode(raw, text, why)) scanner.fail(what + ": " + why);
        return text;
    };
    auto decideEncoding = [&] {
        // A declaration of UTF-8 is believed just when the whole document is valid UTF-8.
        // Otherwise the text is read in the code page of the locale, which is why this has to wait
        // until PARAMS has been seen.
        const bool declaredUtf8 = sameAsciiNoCase(scanner.encoding(), "UTF-8");
        decoder.utf8 = bom || (declaredUtf8 && isValidUtf8(bytes));
        decoder.page = codePageForEncoding(scanner.encoding(), codePageForLcid(packet.lcid));
    };
    auto finishFields = [&] {
        // Comes first because the names decoded below depend on the encoding. finishFields runs
        // once per packet, guarded by fieldsReady.
        decideEncoding();
        for (size_t c = 0; c < rawFields.size(); ++c) {
            const std::string attr = decodeOrFail(rawFields[c].attrname, "field name");
            // fieldname holds the real name when attrname had to be altered to be valid XML, as
            // with attrname "Unit_Price" for the field "Unit Price".
            packet.fields[c].name = rawFields[c].fieldname.empty()
                                        ? attr
                                        : decodeOrFail(rawFields[c].fieldname, "field name");
            packet.fields[c].subtype = decodeOrFail(rawFields[c].subtype, "SUBTYPE");
            // emplace leaves an existing entry alone and reports it, which is how a duplicate
            // shows up. The scanner is past the FIELD tags by now, so the error uses the position
            // saved with the field.
            if (!columnByAttribute.emplace(std::string(rawFields[c].attrname), c).second)
                scanner.fail("two fields share the name \"" + attr + "\"", rawFields[c].at);
            attributeNames.push_back(rawFields[c].attrname);
        }
        // Fixes the width of the row images. Each ROW adds this many cells, so the number must not
        // change from here on.
        images.columns = packet.fields.size();
        fieldsReady = true;
    };

    Scanner::Tag tag;
    for (;;) {
        const Scanner::Token token = scanner.next(tag);
        if (token == Scanner::Token::Eof) break;
        if (token == Scanner::Token::End) {
            if (path.empty() || path.back() != tag.name)
                scanner.fail("closing tag </" + std::string(tag.name) + "> does not match");
            path.pop_back();
            continue;
        }
        // Counts the elements that enclose this tag, which is not in path yet: 0 for <DATAPACKET>,
        // 2 for a <ROW>.
        const size_t depth = path.size();
        const std::string_view parent = depth ? path.back() : std::string_view();
        if (depth == 0) {
            // Refuses a different root element as well as a second <DATAPACKET> after the first
            // has closed.
            if (tag.name != "DATAPACKET" || sawPacket) scanner.fail("expected one <DATAPACKET>");
            sawPacket = true;
        } else if (depth == 1 && tag.name == "METADATA") {
            if (sawMetadata) scanner.fail("a second <METADATA>");
            sawMetadata = true;
        } else if (depth == 3 && parent == "FIELDS" && tag.name == "FIELD") {
            PacketField field;
            FieldType type{};
            RawField raw{{}, {}, {}, 0};
            bool hasType = false;
            for (const auto& a : tag.attributes) {
                if (a.name == "attrname") {
                    raw.attrname = a.raw;
                } else if (a.name == "fieldname") {
                    raw.fieldname = a.raw;
                } else if (a.name == "fieldtype") {
                    // The type name is kept as text for error messages and for writing, while type
                    // gets the storage kind that parseValue works with.
                    field.type = decodeOrFail(a.raw, "field type");
                    if (!typeFromXmlName(field.type, type))
                        scanner.fail("field type \"" + field.type + "\" is not supported");
                    hasType = true;
                } else if (a.name == "WIDTH" || a.name == "DECIMALS") {
                    int n = 0;
                    if (!parseDigits(a.raw, n))
                        scanner.fail(std::string(a.name) + " is not a number");
                    (a.name == "WIDTH" ? field.width : field.decimals) = n;
                } else if (a.name == "SUBTYPE") {
                    raw.subtype = a.raw;
                } else if (a.name == "required") {
                    // The flags are set by the exact text "true"; other spellings leave them off.
                    field.required = a.raw == "true";
                } else if (a.name == "readonly") {
                    field.readonly = a.raw == "true";
                } else if (a.name == "hidden") {
                    field.hidden = a.raw == "true";
                }
            }
            if (raw.attrname.empty() || !hasType)
                scanner.fail("a FIELD without attrname or fieldtype");
            // After finishFields the columns are fixed, so a late FIELD would have no place in the
            // rows already read. The second test caps a packet at 65535 fields.
            if (fieldsReady || packet.fields.size() >= 65535) scanner.fail("unexpected FIELD");
            // Saved for the duplicate name error, which is not found until finishFields runs.
            raw.at = scanner.tagStart();
            rawFields.push_back(raw);
            packet.fields.push_back(std::move(field));
            types.push_back(type);
        } else if (depth >= 4 && path[3] == "FIELD") {
            scanner.fail("nested fields are not supported");
        } else if (depth == 2 && parent == "METADATA" && tag.name == "PARAMS") {
            for (const auto& a : tag.attributes) {
                if (a.name == "LCID") {
                    int n = 0;
                    if (!parseDigits(a.raw, n)) scanner.fail("LCID is not a number");
                    packet.lcid = n;
                } else if (a.name == "CHANGE_LOG") {
                    // Parsed from the raw text, so the numbers must be written as plain digits.
                    // What they refer to is checked later, in applyChangeLog.
                    if (!parseNumberList(a.raw, changeLog))
                        scanner.fail("CHANGE_LOG is not a list of numbers");
                }
            }
        } else if (depth == 1 && tag.name == "ROWDATA") {
            // Rows cannot be read without the field list, so the order of the two sections
            // matters.
            if (!sawMetadata) scanner.fail("<ROWDATA> before <METADATA>");
            if (!fieldsReady) finishFields();
        } else if (depth == 2 && parent == "ROWDATA" && tag.name == "ROW") {
            const size_t columns = images.columns;
            // Index of the new row's first cell in the flat arrays. With 3 fields the third row
            // starts at 6, and its second field is cell 7.
            const size_t base = images.values.size();
            uint8_t rowState = 0;
            images.values.resize(base + columns);
            // An omitted attribute is a null, or in a modified row an unchanged value.
            images.fieldStatus.resize(base + columns, kBlankNotChanged);
            // Guessing the next column saves a string and a hash lookup per value in rows written
            // in field order.
            size_t expected = 0;  // attributes normally come in field order
            for (const auto& a : tag.attributes) {
                size_t column;
                if (expected < columns && a.name == attributeNames[expected]) {
                    column = expected;
                } else if (const auto found = columnByAttribute.find(std::string(a.name));
                           found != columnByAttribute.end()) {
                    column = found->second;
                } else if (a.name == "RowState") {
                    int n = 0;
                    // The state is kept in one byte, hence the limit of 255. A row without this
                    // attribute has state 0.
                    if (!parseDigits(a.raw, n) || n > 255) scanner.fail("RowState is not a number");
                    rowState = uint8_t(n);
                    continue;
                } else {
                    continue;
                }
                // Continues from the column just filled, so omitted fields cost one lookup. With
                // fields A, B and C and a row holding A and C, A sets this to 1, C misses the
                // guess and is found as column 2, and the next guess is 3, past the end.
                expected = column + 1;
                const PacketField& field = packet.fields[column];
                if (!decoder.decode(a.raw, text, why))
                    scanner.fail("row " + std::to_string(images.count() + 1) + " field \"" +
                                 field.name + "\": " + why);
                // Moving text away is fine because decode clears it before the next use. The row
                // number in the messages counts row images from 1, as this row is not in rowStatus
                // yet.
                if (!parseValue(field, types[column], std::move(text),
                                images.values[base + column]))
                    scanner.fail("row " + std::to_string(images.count() + 1) + " field \"" +
                                 field.name + "\": not a valid " + field.type + " value");
                images.fieldStatus[base + column] = kValuePresent;
            }
            // Added last, since count() is the size of rowStatus and the messages above rely on
            // it. It is needed even for a row without attributes.
            images.rowStatus.push_back(rowState);
        }
        // Just elements that will get a closing tag are pushed; a self-closing one would otherwise
        // stay in path and upset the matching.
        if (!tag.selfClosing) {
            if (path.size() >= kMaxDepth) scanner.fail("elements nested too deeply");
            path.push_back(tag.name);
        }
    }
    // These checks throw directly instead of using fail, because at the end of the document there
    // is no tag at fault to point to.
    if (!sawPacket) throw Error(source + ": no <DATAPACKET> element");
    if (!path.empty())
        throw Error(source + ": the document ends inside <" + std::string(path.back()) + ">");
    if (!sawMetadata) throw Error(source + ": no <METADATA> element");
    // A packet without <ROWDATA> still needs its field names decoded, and gives an empty row list.
    if (!fieldsReady) finishFields();
    packet.rows = applyChangeLog(images, changeLog, source);
    return packet;
}

namespace {

void appendEscaped(std::string& out, std::string_view text, bool wide) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '\'':
                out += "&apos;";
                break;
            // Line breaks and tabs go out as references because an XML parser turns literal ones
            // in an attribute value into spaces. The leading zero does not matter to ValueDecoder,
            // which reads the digits in base 10.
            case '\r':
                out += "&#013;";
                break;
            case '\n':
                out += "&#010;";
                break;
            case '\t':
                out += "&#009;";
                break;
            case '\\':
                out += "&#092;";
                break;
            default:
                if (wide && uint8_t(c) >= 0x80) {
                    // Wide text keeps only ASCII literal: other characters as references.
                    const uint8_t lead = uint8_t(c);
                    // The lead byte tells how many bytes follow: 1 for 0xC0 to 0xDF, 2 for 0xE0 to
                    // 0xEF, otherwise 3. This relies on text being valid UTF-8.
                    const int extra = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : 3;
                    // The mask keeps the payload bits of the lead byte, and each further byte adds
                    // six. For E4 B8 AD the value goes 0x4, 0x138, 0x4E2D, which is written as
                    // "&#20013;". The inner loop advances i over the bytes it uses and stops at
                    // the end of the text.
                    char32_t cp = lead & (0x3F >> extra);
                    for (int k = 1; k <= extra && i + 1 < text.size(); ++k)
                        cp = cp << 6 | (uint8_t(text[++i]) & 0x3F);
                    // Holds the longest possible result: ten digits, the three characters around
                    // them and the terminator make 14.
                    char digits[16];
                    std::snprintf(digits, sizeof digits, "&#%03u;", unsigned(cp));
                    out += digits;
                } else {
                    out += c;
                }
        }
    }
}

// Replaces bytes that may not stand in an XML name by '_', one for one. "Unit Price" becomes
// "Unit_Price" and "2nd" becomes "_nd", as a digit may not come first. Bytes from 0x80 up are
// kept, so non-ASCII letters survive. Two names can become equal this way, which writeXmlPacket
// checks.
std::string attributeName(const std::string& fieldName) {
    std::string name = fieldName;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || uint8_t(c) >= 0x80;
        const bool digit = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!letter && !(digit && i > 0)) name[i] = '_';
    }
    return name;
}

// Relies on checkDate having passed: a year of up to four digits gives the eight characters
// parseDate requires.
void appendDate(std::string& out, const Date& d) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", d.year, d.month, d.day);
    out += buffer;
}

void appendTime(std::string& out, const Time& t) {
    char buffer[24];
    // Seconds and milliseconds form one five-digit number: 5 seconds and 7 milliseconds give 5007,
    // padded to "05007". The padding keeps the text at the 11 characters by which parseTime knows
    // this form.
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%05d", t.hour, t.minute,
                  t.second * 1000 + t.millisecond);
    out += buffer;
}

template <typename T>
const T& valueAs(const PacketValue& v, const PacketField& field, size_t row) {
    // The result refers into v and must not outlive it. A value of another type ends in
    // throwValueMismatch, which does not return.
    if (const auto* t = std::get_if<T>(&v)) return *t;
    throwValueMismatch(field, row);
}

void appendNumber(std::string& out, double d) {
    out += formatPacketNumber(d);
}

// The shortest text that reads back to the same float, which is shorter than the double's.
void appendSingle(std::string& out, float f) {
    // A float of 0.1 is written as "0.1", where the same value as a double would need
    // "0.10000000149011612". The buffer is far larger than the shortest form of a float can need.
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, f);
    out.append(buffer, end);
}

// Called for values that are not null. Checks come before the text is appended, and errors count
// rows from 1 while row counts from 0.
void appendValue(std::string& out, const PacketValue& v, const PacketField& field,
                 const WriterField& type, size_t row) {
    switch (type.type.kind) {
        case Kind::Int:
        case Kind::UInt:
            out += std::to_string(integerForField(v, field, type.type, row));
            break;
        case Kind::Float:
        case Kind::Single:
        case Kind::Extended:
            if (const auto* d = std::get_if<double>(&v)) {
                if (!std::isfinite(*d))
                    throw Error("Field \"" + field.name + "\" in row " + std::to_string(row + 1) +
                                " holds a number XML cannot carry");
                if (type.type.kind == Kind::Single)
                    appendSingle(out, singleForField(*d, field, row));
                else
                    appendNumber(out, *d);
            } else {
                // Integers are accepted in floating-point fields and written digit by digit,
                // without passing through a double.
                out += std::to_string(valueAs<int64_t>(v, field, row));
            }
            break;
        case Kind::Bool:
            out += valueAs<bool>(v, field, row) ? "TRUE" : "FALSE";
            break;
        case Kind::Date: {
            const Date& d = valueAs<Date>(v, field, row);
            // Has to precede appendDate, whose fixed-width layout fits existing dates alone.
            checkDate(d, field, row);
            appendDate(out, d);
            break;
        }
        case Kind::Time: {
            const Time& t = valueAs<Time>(v, field, row);
            checkTime(t, field, row);
            appendTime(out, t);
            break;
        }
        case Kind::DateTime:
        case Kind::SqlDateTime: {
            const DateTime& dt = valueAs<DateTime>(v, field, row);
            checkDate(dt.date, field, row);
            checkTime(dt.time, field, row);
            appendDate(out, dt.date);
            // A plain DateTime at midnight is written as the date alone, "20240131", which
            // parseDateTime reads back as midnight. A SqlDateTime keeps its time part even then:
            // "20240131T00:00:00000".
            if (type.type.kind == Kind::SqlDateTime || dt.time != Time{}) {
                out += 'T';
                appendTime(out, dt.time);
            }
            break;
        }
        case Kind::String: {
            const std::string& text = valueAs<std::string>(v, field, row);
            // Called just for the errors it raises; the converted text is dropped, since the
            // document itself is UTF-8.
            cp950FieldText(field, type.width, text, row);  // the same limits as binary
            appendEscaped(out, text, false);
            break;
        }
        case Kind::WideString: {
            const std::string& text = valueAs<std::string>(v, field, row);
            // The width counts bytes of UTF-16, two for most characters and four for those beyond
            // U+FFFF. A width of 20 therefore holds at most ten characters.
            if (int64_t(utf8ToUtf16(text).size()) > type.width)
                throw Error("Field \"" + field.name + "\" in row " + std::to_string(row + 1) +
                            ": the text is longer than the field's width of " +
                            std::to_string(type.width) + " bytes");
            appendEscaped(out, text, true);
            break;
        }
        case Kind::Blob:
            if (const auto* b = std::get_if<Bytes>(&v)) {
                // parseValue would read a text memo back as plain text, so base64 written here
                // would come back as its own letters instead of the bytes.
                if (holdsText(field))
                    throw Error("Field \"" + field.name + "\" in row " + std::to_string(row + 1) +
                                " is a text memo but holds bytes");
                out += toBase64(b->data);
            } else if (isTextBlob(field)) {
                const std::string& text = valueAs<std::string>(v, field, row);
                // A memo has no width, so the largest int stands in and what remains is the check
                // that the text exists in CP950.
                cp950FieldText(field, INT32_MAX, text, row);
                appendEscaped(out, text, false);
            } else if (isWideTextBlob(field)) {
                // Wide memos are not bound to CP950: characters outside ASCII go out as
                // references.
                appendEscaped(out, valueAs<std::string>(v, field, row), true);
            } else {
                throwValueMismatch(field, row);
            }
            break;
        default:
            // Kinds without a case of their own, such as Bcd, FmtBcd, FixedString and FixedBytes,
            // end up here and stop the write.
            throwValueMismatch(field, row);
    }
}

}  // namespace

// Builds the whole document in memory and returns it at the end, so an error in a late row leaves
// the caller with no partial output. Types and names are checked before the first character is
// produced, values as their row is reached.
std::string writeXmlPacket(const DataPacket& packet) {
    const std::vector<WriterField> types = checkFieldsForWriting(packet);
    std::vector<std::string> attributes;
    for (const auto& field : packet.fields) {
        // Compared after the replacement, so "A B" and "A_B" clash here although the field names
        // differ. Written anyway, they would be refused by the duplicate check in finishFields.
        std::string name = attributeName(field.name);
        for (const auto& other : attributes)
            if (other == name)
                throw Error("Fields \"" + field.name + "\" and another share the XML name \"" +
                            name + "\"");
        attributes.push_back(std::move(name));
    }
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  "
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (size_t c = 0; c < packet.fields.size(); ++c) {
        const PacketField& field = packet.fields[c];
        out += "<FIELD attrname=\"";
        appendEscaped(out, attributes[c], false);
        out += '"';
        // Left out when nothing was replaced, because the reader falls back to attrname.
        if (attributes[c] != field.name) {
            out += " fieldname=\"";
            appendEscaped(out, field.name, false);
            out += '"';
        }
        out += " fieldtype=\"" + field.type + '"';
        if (field.readonly) out += " readonly=\"true\"";
        if (field.required) out += " required=\"true\"";
        if (field.hidden) out += " hidden=\"true\"";
        if (!field.subtype.empty()) {
            out += " SUBTYPE=\"";
            appendEscaped(out, field.subtype, false);
            out += '"';
        }
        // types[c].width has a meaning for strings alone, so other fields get no WIDTH.
        if (types[c].type.kind == Kind::String || types[c].type.kind == Kind::WideString)
            out += " WIDTH=\"" + std::to_string(types[c].width) + '"';
        out += "/>";
    }
    // The rows are written as they stand, so there is no CHANGE_LOG here and no RowState below.
    out += "</FIELDS><PARAMS LCID=\"1028\"/></METADATA><ROWDATA>";
    for (size_t r = 0; r < packet.rows.size(); ++r) {
        out += "<ROW";
        for (size_t c = 0; c < packet.fields.size(); ++c) {
            // Indexed by field number, so each row must hold one value per field.
            const PacketValue& v = packet.rows[r][c];
            // A null is expressed by leaving the attribute out. An empty string is still written,
            // as NAME="", and so stays distinct from null when read back.
            if (std::holds_alternative<std::monostate>(v)) continue;
            out += ' ';
            out += attributes[c];
            out += "=\"";
            appendValue(out, v, packet.fields[c], types[c], r);
            out += '"';
        }
        out += "/>";
    }
    out += "</ROWDATA></DATAPACKET>";
    return out;
}

}  // namespace kel::files::detail
