#pragma once

#include "transfer/PasteItem.h"
#include "transfer/PasteList.h"

#include <QList>
#include <QStringList>

namespace sw {

// What reading the other application's store gives: clips newest first and lists in query
// order, plus how many clips had nothing that could be imported and which were too large.
struct PasteStoreContents
{
    QList<PasteItem> items;
    QList<PasteList> lists;
    qsizetype nothingToImport = 0;
    // Clips skipped because they were too large to import: their identifiers (or row numbers).
    QStringList tooLarge;
};

} // namespace sw
