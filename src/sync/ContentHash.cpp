/*
 * Builds the string that identifies an item's content, so equal texts of the same kind get equal
 * hashes.
 */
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
    // Without the separator, "link" + "s" and "links" + "" would give the same digest.
    return sha256Hex((typeName + QChar(0x1F) + content).toUtf8());
}

std::optional<QString> computeContentHash(const ClipboardItem &item)
{
    // An image without a hash falls back to its own id, so equal pictures then differ.
    if (item.type == ClipboardItem::ClipboardType::Image)
        return QStringLiteral("image-") + item.imageHash.value_or(uuidString(item.id));
    const WholeText text = item.content.whole();
    if (!text)
        return std::nullopt;
    return typedContentHash(item.type == ClipboardItem::ClipboardType::Url ? QStringLiteral("link")
                                                                           : QStringLiteral("text"),
                            text.text());
}

} // namespace sw
