// The quoted form of a text used in messages: the text between quotes, taken
// as UTF-8 one character at a time, with backslash escapes for everything
// that would not print plainly.
//
//   \a \b \f \n \r \t \v    for those control characters
//   \\ and the enclosing quote character with a backslash
//   \xhh                     other characters below U+0020, U+007F, and every
//                            byte that is not part of valid UTF-8
//   \uhhhh, \Uhhhhhhhh       characters that are not printable (not a letter,
//                            mark, number, punctuation, symbol or U+0020)
// Hexadecimal digits are lower case. Every other character stands as it is.
#ifndef QBS_TEXT_QUOTE_H_
#define QBS_TEXT_QUOTE_H_

#include <string>
#include <string_view>

namespace text {

// The text in double quotes, e.g. quoteText("a\tb") gives "\"a\\tb\"".
std::string quoteText(std::string_view s);

// One character (or one invalid byte) in single quotes, e.g. 'x' or '\''.
// `oneChar` holds the bytes of that character.
std::string quoteChar(std::string_view oneChar);

// The bytes of the first character of `s` (one byte when it is not valid
// UTF-8); empty for an empty `s`.
std::string_view firstChar(std::string_view s);

}  // namespace text

// The names the rest of the code uses.
using text::quoteChar;
using text::quoteText;

#endif  // QBS_TEXT_QUOTE_H_
