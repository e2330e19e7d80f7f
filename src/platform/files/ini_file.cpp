#include "platform/files/ini_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/core/codepage.h"
#include "platform/core/error.h"

namespace kel::files {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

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

std::string unquoted(std::string value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// One line of the file: its original bytes, kept for rewriting, and what it means.
struct Line {
    enum class Kind { Other, Section, Entry };
    std::string raw;
    Kind kind = Kind::Other;
    std::string name;   // section name or key, UTF-8
    std::string value;  // entry value, UTF-8, blanks trimmed
};

struct Parsed {
    std::vector<Line> lines;
    std::string eol = "\r\n";  // what a new file gets; an existing file keeps its own
};

std::string fileContext(const std::filesystem::path& file) {
    return file.string() + ": ";
}

Parsed parse(const std::filesystem::path& file) {
    Parsed parsed;
    std::ifstream in(file, std::ios::binary);
    if (!in) return parsed;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    if (text.find('\n') != std::string::npos && text.find("\r\n") == std::string::npos)
        parsed.eol = "\n";

    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        Line line;
        line.raw = text.substr(start, end - start);
        if (!line.raw.empty() && line.raw.back() == '\r') line.raw.pop_back();
        start = end + 1;
        ++number;

        std::string utf8;
        try {
            utf8 = toUtf8(line.raw, CodePage::Cp950);
        } catch (const Error& e) {
            throw Error(fileContext(file) + "line " + std::to_string(number) + ": " + e.what());
        }
        const std::string content = trimmed(utf8);
        if (!content.empty() && content.front() == '[') {
            const size_t close = content.find(']');
            line.kind = Line::Kind::Section;
            line.name = trimmed(std::string_view(content).substr(
                1, close == std::string::npos ? std::string::npos : close - 1));
        } else if (!content.empty() && content.front() != ';') {
            const size_t eq = content.find('=');
            if (eq != std::string::npos) {
                line.kind = Line::Kind::Entry;
                line.name = trimmed(std::string_view(content).substr(0, eq));
                line.value = trimmed(std::string_view(content).substr(eq + 1));
            }
        }
        parsed.lines.push_back(std::move(line));
    }
    return parsed;
}

// Index of the first header of the section, or lines.size().
size_t findSection(const std::vector<Line>& lines, const std::string& section) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].kind == Line::Kind::Section && sameName(lines[i].name, section)) return i;
    return lines.size();
}

size_t sectionEnd(const std::vector<Line>& lines, size_t header) {
    size_t i = header + 1;
    while (i < lines.size() && lines[i].kind != Line::Kind::Section) ++i;
    return i;
}

const Line* findEntry(const Parsed& parsed, const std::string& section, const std::string& key) {
    const size_t header = findSection(parsed.lines, section);
    if (header == parsed.lines.size()) return nullptr;
    const size_t end = sectionEnd(parsed.lines, header);
    for (size_t i = header + 1; i < end; ++i)
        if (parsed.lines[i].kind == Line::Kind::Entry && sameName(parsed.lines[i].name, key))
            return &parsed.lines[i];
    return nullptr;
}

void refuseLineBreaks(const std::filesystem::path& file, const std::string& what,
                      const std::string& text) {
    if (text.find_first_of("\r\n") != std::string::npos)
        throw Error(fileContext(file) + what + " must not contain a line break");
}

std::string encode(const std::filesystem::path& file, const std::string& utf8) {
    try {
        return fromUtf8(utf8, CodePage::Cp950);
    } catch (const Error& e) {
        throw Error(fileContext(file) + e.what());
    }
}

void replaceFile(const std::filesystem::path& file, const std::string& bytes) {
    auto fail = [&](const std::string& why) {
        throw Error("Cannot write settings file " + file.string() + ": " + why);
    };
    std::filesystem::path temp = file;
    temp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) fail(std::strerror(errno));
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            fail("write failed");
        }
    }
    std::error_code ec;
    // The connections file may be readable by its owner alone; the new file keeps that.
    const auto status = std::filesystem::status(file, ec);
    if (!ec && std::filesystem::exists(status))
        std::filesystem::permissions(temp, status.permissions(), ec);
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        fail(ec.message());
    }
}

}  // namespace

bool parseIniInteger(const std::string& text, int& out) {
    const std::string s = trimmed(text);
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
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
    return entry ? unquoted(entry->value) : defaultValue;
}

int IniFile::readInteger(const std::string& section, const std::string& key,
                         int defaultValue) const {
    int value = 0;
    const Parsed parsed = parse(file_);
    const Line* entry = findEntry(parsed, section, key);
    if (entry && parseIniInteger(unquoted(entry->value), value)) return value;
    return defaultValue;
}

bool IniFile::sectionExists(const std::string& section) const {
    const Parsed parsed = parse(file_);
    return findSection(parsed.lines, section) != parsed.lines.size();
}

bool IniFile::valueExists(const std::string& section, const std::string& key) const {
    return findEntry(parse(file_), section, key) != nullptr;
}

std::vector<std::string> IniFile::sectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : parse(file_).lines) {
        if (line.kind != Line::Kind::Section) continue;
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
        if (!seen) entries.emplace_back(line.name, unquoted(line.value));
    }
    return entries;
}

void IniFile::writeString(const std::string& section, const std::string& key,
                          const std::string& value) {
    refuseLineBreaks(file_, "A section name", section);
    refuseLineBreaks(file_, "A key", key);
    refuseLineBreaks(file_, "A value", value);
    if (section.find(']') != std::string::npos)
        throw Error(fileContext(file_) + "A section name must not contain ']'");
    if (key.find('=') != std::string::npos || trimmed(key).empty())
        throw Error(fileContext(file_) + "A key must be non-empty and must not contain '='");

    Parsed parsed = parse(file_);
    auto& lines = parsed.lines;
    const size_t header = findSection(lines, section);
    if (header == lines.size()) {
        lines.push_back({encode(file_, "[" + section + "]"), Line::Kind::Section, section, {}});
        lines.push_back({encode(file_, key + "=" + value), Line::Kind::Entry, key, value});
    } else {
        const size_t end = sectionEnd(lines, header);
        size_t insertAt = header + 1;
        bool replaced = false;
        for (size_t i = header + 1; i < end && !replaced; ++i) {
            if (lines[i].kind != Line::Kind::Entry) continue;
            if (sameName(lines[i].name, key)) {
                lines[i].raw = encode(file_, lines[i].name + "=" + value);
                replaced = true;
            }
            insertAt = i + 1;
        }
        if (!replaced)
            lines.insert(lines.begin() + std::ptrdiff_t(insertAt),
                         {encode(file_, key + "=" + value), Line::Kind::Entry, key, value});
    }

    std::string bytes;
    for (const Line& line : lines) bytes += line.raw + parsed.eol;
    replaceFile(file_, bytes);
}

void IniFile::writeInteger(const std::string& section, const std::string& key, int value) {
    writeString(section, key, std::to_string(value));
}

}  // namespace kel::files
