#pragma once

#include <QString>
#include <QUuid>

namespace sw {

// A snippet as the archive holds it: the snippet store's record, seen from the archive.
struct ArchiveSnippet
{
    QUuid id;
    QString name;
    QString trigger;
    QString content;
    bool isEnabled = true;

    friend bool operator==(const ArchiveSnippet &, const ArchiveSnippet &) = default;
};

} // namespace sw
