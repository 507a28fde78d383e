#pragma once

#include "platform/IdKey.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace sw {

// What the history files kept aside as unreadable ("history.json.corrupt-*") still name. The
// user may repair such a file and bring it back, so the files it names are not orphans while it
// exists. The files are read without trusting their shape: every identifier in the canonical
// form and every quoted text that parses as a link counts, wherever it stands.
struct KeptAsideReferences
{
    IdSet ids;
    QList<QUrl> links;
};

// Nothing when a kept-aside file exists that cannot be read whole: then no file may be swept.
// Reads files; run it off the main thread.
std::optional<KeptAsideReferences> keptAsideReferences(const QString &historyFilePath);

// The references in the bytes of one such file.
void addKeptAsideReferences(const QByteArray &bytes, KeptAsideReferences &references);

} // namespace sw
