#include "platform/files/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/utf8.h"
#include "platform/files/regular_file.h"

namespace kel::files {
namespace {

// '\n' is not in the set because parse cuts lines there and content strips it. '\r' is, so a stray
// one at the end of a name or value is trimmed away.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Returns a copy, so the result outlives a temporary argument such as trimmed(decode(...)). Text
// made of blanks alone gives an empty string.
std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// Ignores the locale, unlike std::tolower, so names match the same way on every machine.
char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// UTF-8 bytes of non-ASCII characters are all >= 0x80, so folding ASCII letters byte by byte
// never touches part of another character.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

// The size test keeps a lone quote character, which is both front and back, from counting as a
// pair. Callers trim first, so blanks inside the quotes survive.
std::string unquoted(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// One line of the file: its original bytes, kept for rewriting, and what it means. A line is
// decoded piece by piece, so a byte that is not text spoils only the value that holds it.
struct Line {
    // Other covers blank lines, comments, lines without '=' and keys that are not text; they are
    // kept for rewriting and skipped by lookups.
    enum class Kind { Other, Section, Entry };
    std::string raw;  // as in the file, with its line end
    Kind kind = Kind::Other;
    bool readableName = true;  // false for a section header that is not text: matches nothing
    std::string name;          // section name or key, UTF-8
    // An offset rather than a view, because raw may move in memory when the vector of lines grows.
    size_t valueStart = 0;     // entry: where the value's bytes begin in raw, past the '='
    std::string value;         // entry value, UTF-8, blanks trimmed
    std::string valueError;    // why the value is not text; raised only when it is used
};

// A missing file yields this default state: no lines and no mark, so the first write creates CP950
// text with CRLF line ends.
struct Parsed {
    std::string byteOrderMark;  // a leading UTF-8 mark: the text is UTF-8, and the mark stays
    std::vector<Line> lines;
    std::string eol = "\r\n";  // what a new file gets; an existing file keeps its own
};

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// Settings files hold a few lines; this is far past any real one.
constexpr std::uintmax_t kLargestSettingsFile = 16u << 20;

std::string fileContext(const std::filesystem::path& file) {
    return file.string() + ": ";
}

// The byte-order mark alone chooses the encoding, so parse must set it before the first line is
// decoded. Bytes that do not decode raise an Error, which parseLine catches.
std::string decode(const Parsed& parsed, std::string_view bytes) {
    if (parsed.byteOrderMark.empty()) return toUtf8(bytes, CodePage::Cp950);
    if (!isValidUtf8(bytes)) throw Error("text that is not UTF-8");
    return std::string(bytes);
}

// Runs while the new content is still being assembled, so text that cannot be encoded stops a
// write before replaceFile touches the disk.
std::string encode(const std::filesystem::path& file, const Parsed& parsed,
                   const std::string& utf8) {
    if (!parsed.byteOrderMark.empty()) return utf8;
    try {
        return fromUtf8(utf8, CodePage::Cp950);
    } catch (const Error& e) {
        throw Error(fileContext(file) + e.what());
    }
}

// The line's bytes without its line end.
std::string_view content(const Line& line) {
    std::string_view text = line.raw;
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    return text;
}

Line parseLine(const std::filesystem::path& file, const Parsed& parsed, std::string raw,
               int number) {
    Line line;
    line.raw = std::move(raw);
    const std::string_view bytes = content(line);
    // A blank line makes the search return npos; min turns that into the size, since substr throws
    // for a start past the end.
    const std::string_view text = std::string_view(bytes).substr(
        std::min(bytes.size(), bytes.find_first_not_of(" \t\r\v\f")));
    // '[', ';' and '=' are never part of a CP950 or UTF-8 character, so the line's shape shows
    // before anything is decoded.
    if (text.starts_with('[')) {
        line.kind = Line::Kind::Section;
        try {
            // Decoded before looking for ']', because that byte can be the second half of a CP950
            // character. For "[ab] x" the bracket is at 3, so two characters from 1 give "ab";
            // without a bracket the rest of the line is the name.
            const std::string header = trimmed(decode(parsed, text));
            const size_t close = header.find(']');
            line.name = trimmed(std::string_view(header).substr(
                1, close == std::string::npos ? std::string::npos : close - 1));
        } catch (const Error&) {
            // The line stays a Section, so it still ends the section above and its entries are not
            // taken for that section's.
            line.readableName = false;
        }
        return line;
    }
    // Searched in bytes, not in text, so that the position also counts from the start of raw. The
    // first '=' splits the line: "a=b=c" has the key "a" and the value "b=c".
    const size_t eq = bytes.find('=');
    if (text.empty() || text.starts_with(';') || eq == std::string_view::npos) return line;
    try {
        line.name = trimmed(decode(parsed, bytes.substr(0, eq)));
    } catch (const Error&) {
        return line;  // a key that is not text is one no caller can ask for
    }
    line.kind = Line::Kind::Entry;
    // A new value goes where the old one began, after the blanks that follow the '='.
    line.valueStart = std::min(bytes.size(), bytes.find_first_not_of(" \t", eq + 1));
    try {
        // Decoded apart from the key, so a broken value leaves the entry findable and replaceable.
        // The error text is built now because the line number is not kept.
        line.value = trimmed(decode(parsed, bytes.substr(eq + 1)));
    } catch (const Error& e) {
        line.valueError = fileContext(file) + "line " + std::to_string(number) + ": " + e.what();
    }
    return line;
}

Parsed parse(const std::filesystem::path& file) {
    Parsed parsed;
    const auto read = readRegularFileIfPresent(file, kLargestSettingsFile);
    if (!read) return parsed;
    std::string_view text = *read;
    if (text.starts_with(kUtf8Mark)) {
        parsed.byteOrderMark = kUtf8Mark;
        text.remove_prefix(kUtf8Mark.size());
    }
    // A file with mixed line ends, or with none, counts as CRLF.
    if (text.find('\n') != std::string::npos && text.find("\r\n") == std::string::npos)
        parsed.eol = "\n";

    int number = 0;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        // The newline stays with its line and a last line without one is kept as it is, so joining
        // the raw pieces gives back the bytes after the mark.
        const size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        parsed.lines.push_back(parseLine(file, parsed, std::string(text.substr(0, end)), ++number));
        text.remove_prefix(end);
    }
    return parsed;
}

// Index of the first header of the section, or lines.size().
size_t findSection(const std::vector<Line>& lines, const std::string& section) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Line::Kind::Section && lines[i].readableName &&
            sameName(lines[i].name, section))
            return i;
    return lines.size();
}

// The header must be a real index; callers rule out lines.size() first. The result is one past the
// section's last line.
size_t sectionEnd(const std::vector<Line>& lines, size_t header) {
    size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != Line::Kind::Section) ++i;
    return i;
}

// The pointer leads into parsed.lines, so the caller must keep the Parsed object alive and its
// lines unchanged while using it.
const Line* findEntry(const Parsed& parsed, const std::string& section, const std::string& key) {
    const size_t header = findSection(parsed.lines, section);
    if (header == parsed.lines.size()) return nullptr;
    const size_t end = sectionEnd(parsed.lines, header);
    for (size_t i = header + 1; i < end; ++i)
        if (parsed.lines[i].kind == Line::Kind::Entry && sameName(parsed.lines[i].name, key))
            return &parsed.lines[i];
    return nullptr;
}

const std::string& valueOf(const Line& entry) {
    if (!entry.valueError.empty()) throw Error(entry.valueError);
    return entry.value;
}

// A line break would make the text parse as two lines next time, turning the remainder into a line
// of its own.
void refuseLineBreaks(const std::filesystem::path& file, const std::string& what,
                      const std::string& text) {
    if (text.find_first_of("\r\n") != std::string::npos)
        throw Error(fileContext(file) + what + " must not contain a line break");
}

// The file is replaced whole or not at all: the new text goes to a temporary file beside the
// file's target (a link beside the program points into a folder the clerks may write), is
// flushed to the disk, and only then takes the name; a write that fails (a full disk) leaves the
// old file as it was.
void replaceFile(const std::filesystem::path& file, const std::string& bytes) {
    auto fail = [&](const std::string& why) {
        throw Error("Cannot write settings file " + file.string() + ": " + why);
    };
    const std::filesystem::path target = writtenAt(file);
    std::filesystem::path temp = target;
    temp += ".tmp" + std::to_string(::getpid());
    // A file already there keeps its permissions (the connections file may be readable by its
    // owner alone); a new one is for the clerks of the group, whatever the umask.
    struct stat old;
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? old.st_mode & 07777 : 0660;
    const int fd =
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) fail(std::strerror(errno));
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    for (size_t done = 0; error == 0 && done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written > 0)
            done += size_t(written);
        else if (written == 0 || errno != EINTR)
            error = written == 0 ? ENOSPC : errno;
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        fail(std::strerror(error));
    }
}

}  // namespace

// Returns false and leaves out untouched when the text is not a whole number in range. Blanks
// around it are allowed; a sign is accepted for decimal but not before "0x".
bool parseIniInteger(const std::string& text, int& out) {
    const std::string s = trimmed(text);
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        // Two characters of prefix and at most eight digits, which is what 32 bits hold.
        if (s.size() > 10) return false;
        uint32_t v = 0;
        for (size_t i = 2; i < s.size(); ++i) {
            const char c = asciiLower(s[i]);
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else
                return false;
            v = v << 4 | uint32_t(digit);
        }
        // The bits are taken as a signed number: 0xFFFFFFFF gives -1.
        out = int(int32_t(v));
        return true;
    }
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        // Testing inside the loop keeps v from overflowing on long input. One more than INT32_MAX
        // passes here because "-2147483648" needs it; the test after the sign refuses it when
        // positive.
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    out = int(v);
    return true;
}

IniFile::IniFile(std::filesystem::path file) : file_(std::move(file)) {}

std::string IniFile::readString(const std::string& section, const std::string& key,
                                const std::string& defaultValue) const {
    const Parsed parsed = parse(file_);
    const Line* entry = findEntry(parsed, section, key);
    return entry ? unquoted(valueOf(*entry)) : defaultValue;
}

std::string IniFile::readStringAsWritten(const std::string& section, const std::string& key,
                                         const std::string& defaultValue) const {
    const Parsed parsed = parse(file_);
    const Line* entry = findEntry(parsed, section, key);
    return entry ? valueOf(*entry) : defaultValue;
}

int IniFile::readInteger(const std::string& section, const std::string& key,
                         int defaultValue) const {
    int value = 0;
    const Parsed parsed = parse(file_);
    const Line* entry = findEntry(parsed, section, key);
    // Quotes are removed first, so "80" in quotes reads as 80. A value that is not text still
    // raises an Error instead of giving the default.
    if (entry && parseIniInteger(unquoted(valueOf(*entry)), value)) return value;
    return defaultValue;
}

bool IniFile::sectionExists(const std::string& section) const {
    const Parsed parsed = parse(file_);
    return findSection(parsed.lines, section) != parsed.lines.size();
}

bool IniFile::valueExists(const std::string& section, const std::string& key) const {
    // True also for a value that is not text, since valueOf is not called. The parsed temporary
    // lives until the comparison is done.
    return findEntry(parse(file_), section, key) != nullptr;
}

std::vector<std::string> IniFile::sectionNames() const {
    std::vector<std::string> names;
    // Binding the loop to a member of the temporary keeps the whole Parsed object alive for the
    // loop.
    for (const Line& line : parse(file_).lines) {
        if (line.kind != Line::Kind::Section || !line.readableName) continue;
        bool seen = false;
        for (const auto& name : names) seen = seen || sameName(name, line.name);
        if (!seen) names.push_back(line.name);
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> IniFile::readSection(
    const std::string& section) const {
    const Parsed parsed = parse(file_);
    std::vector<std::pair<std::string, std::string>> entries;
    const size_t header = findSection(parsed.lines, section);
    if (header == parsed.lines.size()) return entries;
    const size_t end = sectionEnd(parsed.lines, header);
    for (size_t i = header + 1; i < end; ++i) {
        const Line& line = parsed.lines[i];
        if (line.kind != Line::Kind::Entry) continue;
        bool seen = false;
        for (const auto& entry : entries) seen = seen || sameName(entry.first, line.name);
        // Decoding errors are raised for first occurrences alone; a repeated key is skipped before
        // its value is looked at.
        if (!seen) entries.emplace_back(line.name, unquoted(valueOf(line)));
    }
    return entries;
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
    // The arguments are checked before the file is read, so a refused call has no effect.
    refuseLineBreaks(file_, "A section name", section);
    refuseLineBreaks(file_, "A key", key);
    refuseLineBreaks(file_, "A value", value);
    if (section.find(']') != std::string::npos)
        throw Error(fileContext(file_) + "A section name must not contain ']'");
    if (key.find('=') != std::string::npos || trimmed(key).empty())
        throw Error(fileContext(file_) + "A key must be non-empty and must not contain '='");

    Parsed parsed = parse(file_);
    auto& lines = parsed.lines;
    // The new line carries raw bytes alone, without kind or name, which is enough because nothing
    // searches the list afterwards.
    auto added = [&](const std::string& text) {
        Line line;
        line.raw = encode(file_, parsed, text) + parsed.eol;
        return line;
    };
    const size_t header = findSection(lines, section);
    if (header == lines.size()) {
        lines.push_back(added("[" + section + "]"));
        lines.push_back(added(key + "=" + value));
    } else {
        const size_t end = sectionEnd(lines, header);
        // Ends up just past the section's last entry, so a new key lands before trailing blank
        // lines and comments; in a section without entries it follows the header.
        size_t insertAt = header + 1;
        bool replaced = false;
        for (size_t i = header + 1; i < end && !replaced; ++i) {
            if (lines[i].kind != Line::Kind::Entry) continue;
            if (sameName(lines[i].name, key)) {
                // Only the value's bytes change: the key, its blanks and the line end stay.
                Line& line = lines[i];
                // Taken before raw is reassigned, since it is a view into it. With "Port = 80\r\n"
                // valueStart is 7, and writing 443 gives "Port = 443\r\n".
                const std::string_view lineEnd =
                    std::string_view(line.raw).substr(content(line).size());
                line.raw = line.raw.substr(0, line.valueStart) + encode(file_, parsed, value) +
                           std::string(lineEnd);
                replaced = true;
            }
            insertAt = i + 1;
        }
        if (!replaced)
            lines.insert(lines.begin() + std::ptrdiff_t(insertAt), added(key + "=" + value));
    }

    std::string bytes = parsed.byteOrderMark;
    for (size_t i = 0; i < lines.size(); ++i) {
        bytes += lines[i].raw;
        // A last line without a line end gets one when something now follows it.
        if (!lines[i].raw.ends_with('\n') && i + 1 < lines.size()) bytes += parsed.eol;
    }
    replaceFile(file_, bytes);
}

void IniFile::writeInteger(const std::string& section, const std::string& key, int value) {
    writeString(section, key, std::to_string(value));
}

}  // namespace kel::files
