// Feeds arbitrary bytes through the chain that reads another application's clip blobs:
// property list or JSON, else LZFSE, else raw deflate, then flattening and classification.
// Nothing may crash, hang or use more than the caps; a result is optional.
//   fuzz_paste_blob -max_len=65536 corpus/
#include "transfer/LzfseDecoder.h"
#include "transfer/PasteBlobDecoder.h"
#include "transfer/PasteClassifier.h"
#include "transfer/PropertyList.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace sw;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    // The decoders on their own, with a small cap so bombs are cut short quickly.
    (void)decodeLzfse(input, 1 << 20);
    (void)PropertyList::read(input);
    const auto value = PasteBlobDecoder::decodePasteboardItems(input);
    if (!value)
        return 0;
    const auto clip = PasteBlobDecoder::flattenPasteboardItems(*value);
    if (!clip)
        return 0;
    for (qint64 rawType : {-1, 1, 3, 4}) {
        PasteItem item;
        (void)PasteClassifier::classifyItem(item, rawType, *clip);
    }
    return 0;
}
