// Feeds arbitrary bytes through the chain that reads another application's clip blobs:
// property list or JSON, else LZFSE, else raw deflate, then flattening and classification.
// Nothing may crash, hang or use more than the caps; a result is optional.
//   fuzz_paste_blob -max_len=65536 corpus/
#include "transfer/ImportBudget.h"
#include "transfer/LzfseDecoder.h"
#include "transfer/PasteBlobDecoder.h"
#include "transfer/PasteClassifier.h"
#include "transfer/PropertyList.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace sw;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    // The decoders on their own, and the whole chain, each with a small cap so that bombs are
    // cut short quickly (with the import's own 128 MiB a bomb costs a second per input).
    constexpr qint64 Cap = 1 << 20;
    (void)decodeLzfse(input, Cap);
    (void)PropertyList::read(input);
    ImportBudget budget({Cap, Cap});
    budget.beginItem();
    const auto value = PasteBlobDecoder::decodePasteboardItems(input, &budget);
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
