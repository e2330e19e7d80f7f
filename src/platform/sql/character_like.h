#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kel::sql {

// A LIKE pattern applied by whole CP950 characters: "%" stands for any run of characters and
// "_" for exactly one, whatever its width in bytes. The server's LIKE on text without a
// character set compares bytes, so a pattern can match across the halves of two characters and
// "_" matches half of one; serverPattern() widens the pattern so that the server returns at
// least every row that matches by characters, and matches() keeps only those rows.
class CharacterLike {
public:
    // Text CP950 cannot hold is an Error.
    explicit CharacterLike(std::string_view utf8Pattern);

    // The pattern to bind for the server's LIKE (UTF-8): each "_" becomes "%", since one
    // character may take two bytes.
    const std::string& serverPattern() const { return serverPattern_; }

    // The pattern's characters before its first wildcard (UTF-8): every text the pattern
    // matches starts with their bytes, so a STARTING WITH on them, which an index can serve,
    // loses no row. Empty when the pattern starts with a wildcard.
    const std::string& literalPrefix() const { return literalPrefix_; }

    // Whether text as stored (CP950 bytes, blank-padded as the server gives CHAR) matches the
    // pattern character by character, as the whole value.
    bool matches(std::string_view cp950Text) const;

private:
    std::string serverPattern_;
    std::string literalPrefix_;
    std::vector<std::string> tokens_;  // the pattern's characters as CP950 bytes
};

}  // namespace kel::sql
