#pragma once

#include "core/ClipboardItem.h"

#include <QMimeData>
#include <QUuid>

namespace sw {

class ImageStore;
class RTFStore;

// What a dragged history card carries: first the item's id in the program's private format
// (what the drawer's own drop targets read), then the item's content in the public forms other
// applications take. Stored files are read when the payload is made, at the start of the drag;
// later requests, possibly from other applications long after, only hand out the bytes captured
// then. The id bytes are made when a target asks for them. Main thread only.
class CardDragPayload : public QMimeData
{
    Q_OBJECT
public:
    // Both stores may be null: the item's stored image or rich text is then taken as unreadable.
    CardDragPayload(const ClipboardItem &item, const ImageStore *images, const RTFStore *richText);

    QUuid itemId() const { return m_itemId; }
    // False when the item's text could not be read whole: the payload then holds no public
    // format, never a shorter text.
    bool isWhole() const { return m_whole; }
    // The private format's bytes for an id: its upper-case canonical UUID text in UTF-8.
    static QByteArray itemIdBytes(const QUuid &id);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    void addText(const ClipboardItem &item, const RTFStore *richText);
    void addLink(const ClipboardItem &item);
    void addImage(const ClipboardItem &item, const ImageStore *images);
    void addFiles(const ClipboardItem &item);

    QUuid m_itemId;
    bool m_whole = true;
};

} // namespace sw
