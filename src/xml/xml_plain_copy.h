// Copying the plain stretches of a document straight from an XmlReader into
// an XmlWriter, without handing out tokens.
//
// copyPlainTokens() takes, from where the reader stands, every token whose
// input bytes give the writer's form (xml.h, source) directly or, for an
// empty-element tag, with "></name>" in place of its "/>": character data
// of printable ASCII and LF without ">", quotes or references; comments;
// start tags without prefix or namespace declaration whose attributes are
// plain (one space before each, name="value", nothing the writer escapes);
// end tags without whitespace that repeat the open element's name. It stops
// before the first token of any other kind, before a start or end tag whose
// name is one of `watched`, before a start tag whose element would need a
// namespace declaration from the writer, and at the end of the input. Both
// reader and writer are left as though every token taken had been read with
// next() and written with write(): the output, the open elements and the
// errors that follow are the same. It never fails: whatever it does not
// take is read and written token by token after it.
//
// Precondition: every token the reader handed out so far was written, in
// order, except whole elements left out (as the project-file rewrite does
// with the content of a Version element), so the writer's open elements are
// the reader's. The writer's copies view the reader's input (see XmlWriter).
#ifndef QBS_XML_XML_PLAIN_COPY_H_
#define QBS_XML_XML_PLAIN_COPY_H_

#include <span>
#include <string_view>

#include "xml/xml_reader.h"
#include "xml/xml_writer.h"

namespace xml {

void copyPlainTokens(XmlReader* reader, XmlWriter* writer,
                     std::span<const std::string_view> watched);

}  // namespace xml

#endif  // QBS_XML_XML_PLAIN_COPY_H_
