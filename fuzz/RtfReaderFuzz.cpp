// Feeds arbitrary bytes to the RTF reader. Whatever reads is written and read again, and the
// second reading must give the same text: the writer must be able to express anything the
// reader builds.
//   fuzz_rtf_reader -dict=fuzz/rtf.dict corpus/ tests/data/rtf/
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace sw::richtext;
    const QByteArrayView input(reinterpret_cast<const char *>(data), qsizetype(size));
    const RtfReadResult first = RtfReader::read(input);
    if (!first.ok())
        return 0;
    const QByteArray written = RtfWriter::write(*first.document);
    const RtfReadResult second = RtfReader::read(written);
    if (!second.ok() || second.document->toRawText() != first.document->toRawText()) {
        std::fprintf(stderr, "round trip changed the text:\n%s\n", written.constData());
        std::abort();
    }
    return 0;
}
