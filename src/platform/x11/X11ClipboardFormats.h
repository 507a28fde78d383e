#pragma once

#include "platform/PasteboardContent.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QUrl>

class QMimeData;

// How the X11 clipboard's targets (MIME names and a few X atoms) map onto the pasteboard's
// type names, both ways. Pure functions, safe from any thread.
namespace sw::X11ClipboardFormats {

struct TargetToRead
{
    QByteArray target;
    qsizetype maxBytes = 0;
};

struct UriList
{
    QList<QUrl> files;        // local file:// entries, in list order
    QList<QByteArray> others; // every other entry, as written
};

// The targets worth fetching from an owner that offers these, most valuable first.
QList<TargetToRead> targetsToRead(const QList<QByteArray> &offered);

// The targets a full copy keeps to put the clipboard back: every MIME-named target and the
// text, without the protocol's own (TARGETS, MULTIPLE, TIMESTAMP…) or text duplicates. Each with
// the size cap of its kind.
QList<TargetToRead> targetsToKeep(const QList<QByteArray> &offered);

// Builds a snapshot from the offer and the bytes fetched (a target missing from `fetched` could
// not be read). Types follow the owner's offer order, without repeats.
PasteboardContent contentFromTargets(const QList<QByteArray> &offered,
                                     const QHash<QByteArray, QByteArray> &fetched);

// text/uri-list (CRLF or LF lines, '#' comments) and x-special/gnome-copied-files (a first line
// "copy" or "cut", then one URI per line).
UriList parseUriList(const QByteArray &bytes);
UriList parseGnomeCopiedFiles(const QByteArray &bytes);

// The MIME data our own write offers to other applications. The caller owns the result.
QMimeData *mimeDataFromContent(const PasteboardContent &content);

// The same offer as X targets with their bytes, in offer order, as Qt's clipboard makes it of
// that MIME data (text also as UTF8_STRING, STRING, TEXT and text/plain), for answering a
// request ourselves. Without TARGETS and TIMESTAMP.
QList<std::pair<QByteArray, QByteArray>> targetsFromContent(const PasteboardContent &content);

} // namespace sw::X11ClipboardFormats
