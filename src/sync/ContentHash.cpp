#include "sync/ContentHash.h"

#include "core/ClipboardItem.h"
#include "core/Uuid.h"

#include <QCryptographicHash>

namespace sw {

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString typedContentHash(const QString &typeName, const QString &content)
{
    return sha256Hex((typeName + QChar(0x1F) + content).toUtf8());
}

QString computeContentHash(const ClipboardItem &item)
{
    switch (item.type) {
    case ClipboardItem::ClipboardType::Url:
        return typedContentHash(QStringLiteral("link"), item.content);
    case ClipboardItem::ClipboardType::Image:
        return QStringLiteral("image-") + item.imageHash.value_or(uuidString(item.id));
    case ClipboardItem::ClipboardType::Text:
    case ClipboardItem::ClipboardType::File:
        break;
    }
    return typedContentHash(QStringLiteral("text"), item.content);
}

} // namespace sw
