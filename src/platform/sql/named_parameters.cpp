/*
 * Rewrites SQL text in one left-to-right pass, turning each :NAME into "?" and noting its name,
 * while quoted runs and comments are copied whole so that colons in them stay text. The position
 * moves forward at every step, and unterminated runs end at the end of the input.
 */
#include "platform/sql/named_parameters.h"

namespace kel::sql {
namespace {

bool startsName(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Digits and '$' continue a name but cannot start one, so the colon in ":1" stays in the text.
bool continuesName(char c) {
    return startsName(c) || (c >= '0' && c <= '9') || c == '$';
}

// Copies a quoted run ('...' or "...", a doubled quote standing for itself) and returns the
// position after it; an unterminated run extends to the end.
size_t copyQuoted(std::string_view in, size_t pos, std::string& out) {
    char quote = in[pos];
    size_t end = pos + 1;
    while (end < in.size()) {
        if (in[end] == quote) {
            // In 'a''b' the pair at 2 is skipped and the run ends at position 6.
            if (end + 1 < in.size() && in[end + 1] == quote) {
                end += 2;
                continue;
            }
            ++end;
            break;
        }
        ++end;
    }
    out.append(in.substr(pos, end - pos));
    return end;
}

}  // namespace

// Bytes outside a-z pass unchanged, whatever the locale.
std::string upperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

NamedParameters parseNamedParameters(std::string_view in) {
    NamedParameters result;
    result.text.reserve(in.size());
    size_t pos = 0;
    while (pos < in.size()) {
        char c = in[pos];
        if (c == '\'' || c == '"') {
            pos = copyQuoted(in, pos, result.text);
        } else if (c == '-' && pos + 1 < in.size() && in[pos + 1] == '-') {
            // The line break is left for the next pass, which copies it and so ends the comment
            // for the server too.
            size_t end = in.find('\n', pos);
            end = end == std::string_view::npos ? in.size() : end;
            result.text.append(in.substr(pos, end - pos));
            pos = end;
        } else if (c == '/' && pos + 1 < in.size() && in[pos + 1] == '*') {
            size_t end = in.find("*/", pos + 2);
            end = end == std::string_view::npos ? in.size() : end + 2;
            result.text.append(in.substr(pos, end - pos));
            pos = end;
        } else if (c == ':' && pos + 1 < in.size() && startsName(in[pos + 1])) {
            size_t end = pos + 1;
            while (end < in.size() && continuesName(in[end])) ++end;
            // Repeats are kept: ":id OR :ID" gives "? OR ?" with ID twice.
            result.names.push_back(upperAscii(in.substr(pos + 1, end - pos - 1)));
            result.text += '?';
            pos = end;
        } else {
            result.text += c;
            ++pos;
        }
    }
    return result;
}

}  // namespace kel::sql
