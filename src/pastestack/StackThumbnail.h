#pragma once

#include "core/ClipboardItem.h"
#include "pastestack/StackItemContext.h"

#include <QImage>
#include <QObject>

#include <functional>

namespace sw {

// The thumbnail of an image item for one row or tile: a cached one at once, otherwise loaded on
// a worker and handed back while the owner lives. Main thread only.
class StackThumbnail : public QObject
{
    Q_OBJECT
public:
    StackThumbnail(const StackItemContext &context, QObject *parent);

    void load(const ClipboardItem &item);
    // A picture of a local image file, read on a worker.
    void loadFile(const QUrl &url);
    // Null until loaded, and when the item has no picture.
    const QImage &image() const { return m_image; }

Q_SIGNALS:
    void loaded();

private:
    StackItemContext m_context;
    QImage m_image;
};

} // namespace sw
