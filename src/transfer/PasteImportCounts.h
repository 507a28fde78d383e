#pragma once

#include <QtGlobal>

namespace sw {

// The outcome of bringing the other application's clips and lists in.
struct PasteImportCounts
{
    qsizetype clipsImported = 0;   // how much the history grew
    qsizetype alreadyPresent = 0;  // converted clips the history already had (by id or content)
    qsizetype newPinboards = 0;    // pinboards made for lists
    qsizetype pins = 0;            // clip ids added to pinboards, new or found by name
    qsizetype nothingToImport = 0; // clips the reading found nothing usable in
    qsizetype tooLarge = 0;        // clips skipped because they were too large to import

    friend bool operator==(const PasteImportCounts &, const PasteImportCounts &) = default;
};

} // namespace sw
