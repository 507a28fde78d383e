#pragma once

#include "core/CodableClipboardItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace sw::test {

// The history file's first writer and reader (QString::toUtf8 and a QJsonDocument per load),
// kept as the reference the streaming ones must match byte for byte and decision for decision.
QByteArray referenceEncode(const QList<CodableClipboardItem> &items);
std::optional<QList<CodableClipboardItem>>
referenceDecode(const QByteArray &bytes, const CodableClipboardItem::RtfExists &rtfExists,
                QString *error = nullptr);

} // namespace sw::test
