// UTF-8 decoding shared by the quoting and the readers.
#ifndef QBS_TEXT_UTF8_H_
#define QBS_TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Decodes the character that starts at s[pos]. Returns its length in bytes
// (1 to 4) and sets *cp; returns 0 when the bytes there are not valid UTF-8
// (a stray continuation byte, a truncated sequence, an overlong form, an
// encoded surrogate or a value above U+10FFFF). pos must be < s.size().
size_t decodeUtf8(std::string_view s, size_t pos, char32_t* cp);

// Appends the UTF-8 encoding of cp (which must be a valid scalar value).
void appendUtf8(std::string* out, char32_t cp);

// True when cp is a letter, mark, number, punctuation, symbol or U+0020.
bool isPrintable(char32_t cp);

}  // namespace text

#endif  // QBS_TEXT_UTF8_H_
