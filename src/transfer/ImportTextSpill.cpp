/*
 * Creates a file of long texts in a given folder and moves long texts still held in memory into
 * it, one ItemText at a time.
 */
#include "transfer/ImportTextSpill.h"

#include "core/ItemText.h"
#include "core/LongTextFile.h"

namespace sw {

ImportTextSpill::ImportTextSpill(std::shared_ptr<LongTextFile> file)
    : m_file(std::move(file))
{
}

std::unique_ptr<ImportTextSpill> ImportTextSpill::open(const QString &folder)
{
    auto file = LongTextFile::create(folder);
    if (!file)
        return nullptr;
    return std::unique_ptr<ImportTextSpill>(new ImportTextSpill(std::move(file)));
}

bool ImportTextSpill::place(const ItemText &text, QByteArrayView escaped)
{
    if (!text.isLong() || !text.isHeld())
        return false;
    text.keepIn(m_file, escaped);
    // Success is read from the text itself: one still held was not moved.
    return !text.isHeld();
}

} // namespace sw
