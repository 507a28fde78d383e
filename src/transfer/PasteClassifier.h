#pragma once

#include "core/Pinboard.h"
#include "transfer/PasteItem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace sw {

// Decides what a clip of the other application is from its values by pasteboard type, and
// what colour one of its lists gets. Pure functions; safe from any thread.
class PasteClassifier
{
public:
    PasteClassifier() = delete;

    static const QStringList &textTypes();
    static const QStringList &imageTypes();

    // Fills in kind and content; false when the clip has nothing this program can import.
    static bool classifyItem(PasteItem &item, qint64 rawType, const QVariantMap &clip);
    // The first of the types whose value is non-empty text (or UTF-8 data).
    static std::optional<QString> stringValue(const QStringList &types, const QVariantMap &clip);
    // The first of the types whose value is non-empty data (or base64 text).
    static std::optional<QByteArray> dataValue(const QStringList &types, const QVariantMap &clip);
    // The file addresses, in order; values that are not file addresses are left out.
    static QList<QUrl> extractFileURLs(const QVariantMap &clip);
    // Nearest colour to the attributes' "colorCode", else by position.
    static PinboardColor listColor(const std::optional<QVariantMap> &attributes, qint64 position);
};

} // namespace sw
