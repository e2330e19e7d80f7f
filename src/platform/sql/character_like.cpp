#include "platform/sql/character_like.h"

#include <algorithm>

#include "platform/core/codepage.h"

namespace kel::sql {

namespace {

// Length in bytes of the CP950 character that starts with this byte: a lead byte (0x81-0xFE)
// takes the next byte with it.
size_t characterLength(std::string_view text, size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    return byte >= 0x81 && byte <= 0xFE && at + 1 < text.size() ? 2 : 1;
}

bool isWildcard(std::string_view token, char wildcard) {
    return token.size() == 1 && token[0] == wildcard;
}

}  // namespace

// In UTF-8 the bytes of "%" and "_" stand for those characters alone, never for part of one.
CharacterLike::CharacterLike(std::string_view utf8Pattern)
    : serverPattern_(utf8Pattern),
      literalPrefix_(utf8Pattern.substr(0, utf8Pattern.find_first_of("%_"))) {
    std::replace(serverPattern_.begin(), serverPattern_.end(), '_', '%');
    const std::string cp950 = fromUtf8(utf8Pattern);
    for (size_t at = 0; at < cp950.size();) {
        const size_t length = characterLength(cp950, at);
        tokens_.push_back(cp950.substr(at, length));
        at += length;
    }
}

bool CharacterLike::matches(std::string_view text) const {
    // Wildcard matching with one backtrack point: the last "%" seen and the text position it
    // has swallowed up to. Positions in the text always stand at a character's start.
    size_t p = 0, t = 0;
    size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        const size_t length = characterLength(text, t);
        if (p < tokens_.size() && isWildcard(tokens_[p], '%')) {
            starP = p++;
            starT = t;
        } else if (p < tokens_.size() &&
                   (isWildcard(tokens_[p], '_') || tokens_[p] == text.substr(t, length))) {
            ++p;
            t += length;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            starT += characterLength(text, starT);
            t = starT;
        } else {
            return false;
        }
    }
    while (p < tokens_.size() && isWildcard(tokens_[p], '%')) ++p;
    return p == tokens_.size();
}

}  // namespace kel::sql
