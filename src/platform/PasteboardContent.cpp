/*
 * Looks up and fills one clipboard reading, keeping the list of types in step with what is stored.
 */
#include "platform/PasteboardContent.h"

#include "platform/PasteboardTypes.h"

namespace sw {

std::optional<QByteArray> PasteboardContent::dataForType(const QString &type) const
{
    auto it = data.constFind(type);
    if (it == data.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> PasteboardContent::stringForType(const QString &type) const
{
    auto bytes = dataForType(type);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

void PasteboardContent::setData(const QString &type, const QByteArray &bytes)
{
    // Setting a type again replaces its bytes but keeps its place in the order.
    if (!types.contains(type))
        types.append(type);
    data.insert(type, bytes);
}

void PasteboardContent::setString(const QString &type, const QString &text)
{
    setData(type, text.toUtf8());
}

void PasteboardContent::setFileURLs(const QList<QUrl> &urls)
{
    // The URLs are kept apart from the bytes, so dataForType() does not find them under this type.
    if (!types.contains(PasteboardType::FileURL))
        types.append(PasteboardType::FileURL);
    fileURLs = urls;
}

} // namespace sw
