// Formatting a user's template with one text argument (the version), for the
// text-line and template-file writers. The template is interpreted here, by
// our own code, never handed to the C library's printf family, so no
// template can read memory or write through a pointer.
//
// Grammar (bytes outside placeholders are copied as they are):
//
//   placeholder = "%" {flag} [index] [width] ["." [index] [precision]]
//                 [index] verb
//   flag        = "-" | "+" | "#" | " " | "0"
//   index       = "[" digits "]"        argument number, counting from 1
//   width       = digits | "*"
//   precision   = digits | "*"          "." alone is precision 0
//   verb        = one character (UTF-8)
//
// Verbs for the text argument, with widths and precisions counted in
// characters (a byte that is not valid UTF-8 counts as one):
//   s, v   the argument; "#v" gives the quoted form, as q does
//   q      the argument in double quotes with backslash escapes
//   x, X   every byte as two hexadecimal digits, lower or upper case; the
//          " " flag puts a blank between bytes, "#" adds 0x (0X) in front
//          (of every byte when " " is given too)
//   %      one "%"; takes no argument, flags and width are ignored
// A precision cuts the argument to that many characters before it is quoted
// or written in hexadecimal. A width pads the result with blanks on the left,
// on the right with "-", or with zeros on the left with "0". Other flags
// change nothing for text.
//
// Errors are written into the output, never reported otherwise:
//   %!d(string=1.2.3)    a verb that does not apply to text (the argument
//                        in its s form, with the placeholder's width and
//                        precision)
//   %!s(MISSING)         the argument was already used
//   %!s(BADINDEX)        an index other than [1], or a malformed one
//   %!(BADWIDTH)         "*" (the argument is text, not a number; the "*"
//                        uses it up) or a width above kMaxTemplateWidth;
//                        the placeholder is then formatted without width
//   %!(BADPREC)          the same for the precision
//   %!(NOVERB)           the template ends inside a placeholder
//   %!(EXTRA string=1.2.3)  appended when no placeholder used the argument
//                        and no index was written
#ifndef QBS_TARGETS_TEMPLATE_FORMAT_H_
#define QBS_TARGETS_TEMPLATE_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace targets {

// Widths and precisions above this are refused, so that a template cannot
// make the tool allocate without bound: each placeholder adds at most this
// many characters of padding.
inline constexpr int64_t kMaxTemplateWidth = 1000000;

// The whole output of one template is at most this long (64 MiB).
inline constexpr size_t kMaxTemplateOutput = size_t{64} << 20;

// `tmpl` formatted with the one text argument `arg` into `*out`. False when
// the output would be longer than kMaxTemplateOutput; `*out` then holds a
// part of it, to be dropped.
bool formatTemplate(std::string_view tmpl, std::string_view arg, std::string* out);

// What the template writers print when formatTemplate refuses.
inline constexpr std::string_view kTemplateTooLarge =
    "the template's output is larger than 64 MiB: the file is not written\n";

}  // namespace targets

#endif  // QBS_TARGETS_TEMPLATE_FORMAT_H_
