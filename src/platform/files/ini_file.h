#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kel::files {

// A settings file with the usual Windows semantics: "[section]" headers and "key=value" lines,
// sections and keys matched without regard to ASCII case, the first occurrence winning. The file
// is CP950 text, or UTF-8 when it starts with the UTF-8 byte-order mark that Windows editors add
// (the mark is skipped, and kept when writing); the API speaks UTF-8. Every call reads the file
// afresh, so readers always see the latest write. A missing file, section or key gives the
// default; anything but a regular file in its place is an Error. Each line is decoded on its own:
// a value that is not text is an Error only when it is read, and other keys read as usual.
class IniFile {
public:
    explicit IniFile(std::filesystem::path file);

    const std::filesystem::path& path() const { return file_; }

    // The value with surrounding blanks (and one pair of enclosing quotes) removed.
    std::string readString(const std::string& section, const std::string& key,
                           const std::string& defaultValue = {}) const;
    // Decimal, or hexadecimal with 0x/0X; anything else, or a value outside 32 bits, gives the
    // default.
    int readInteger(const std::string& section, const std::string& key, int defaultValue) const;
    // As readString, but enclosing quotes stay: the value as it was written.
    std::string readStringAsWritten(const std::string& section, const std::string& key,
                                    const std::string& defaultValue = {}) const;
    bool sectionExists(const std::string& section) const;
    bool valueExists(const std::string& section, const std::string& key) const;
    // Section names in file order, each once.
    std::vector<std::string> sectionNames() const;
    // The key/value pairs of a section in file order (values as readString gives them).
    std::vector<std::pair<std::string, std::string>> readSection(const std::string& section) const;

    // Sets one key, keeping every other byte of the file as it was; adds the section or key
    // when missing and creates the file. Text CP950 cannot hold, or a line break in any argument,
    // is an Error and nothing is written.
    void writeString(const std::string& section, const std::string& key, const std::string& value);
    void writeInteger(const std::string& section, const std::string& key, int value);

private:
    std::filesystem::path file_;
};

// Parses a settings-file integer as the reader does: decimal or 0x hexadecimal, whole text.
bool parseIniInteger(const std::string& text, int& out);

}  // namespace kel::files
