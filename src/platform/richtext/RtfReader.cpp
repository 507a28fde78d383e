/*
 * Runs one RtfParser over the given bytes and returns its result.
 */
#include "platform/richtext/RtfReader.h"

#include "platform/richtext/RtfParser.h"

namespace sw::richtext {

RtfReadResult RtfReader::read(QByteArrayView rtf)
{
    RtfParser parser(rtf);
    return parser.parse();
}

} // namespace sw::richtext
