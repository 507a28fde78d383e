#pragma once

#include "transfer/PasteItem.h"
#include "transfer/PasteList.h"

#include <QList>

namespace sw {

// What reading the other application's store gives: clips newest first and lists in query
// order, plus how many clips had nothing that could be imported.
struct PasteStoreContents
{
    QList<PasteItem> items;
    QList<PasteList> lists;
    qsizetype nothingToImport = 0;
};

} // namespace sw
