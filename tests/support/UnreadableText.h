#pragma once

#include "core/ItemText.h"
#include "core/LongTextFile.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

namespace sw::test {

// A long text whose whole cannot be read back any more: kept in the store of long texts of
// `folder` (a folder of its own), which is then cut to nothing, as a failing disk or another
// program would. Its head stays in memory, as a card shows it.
inline ItemText unreadableText(const QString &folder, QChar fill = u'x')
{
    QDir().mkpath(folder);
    ItemText text(QString(ItemText::LongUnits * 2, fill));
    text.head();
    text.keepIn(LongTextFile::openStore(folder));
    [[maybe_unused]] const int cut =
        ::truncate(QFile::encodeName(folder + u'/' + LongTextFile::StoreName).constData(), 0);
    return text;
}

} // namespace sw::test
