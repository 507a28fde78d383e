#pragma once

#include "core/ClipboardItem.h"
#include "core/ContentDetector.h"
#include "core/Pinboard.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace sw {

// The texts and colours of an item card, as pure functions of the item, so the card's widgets
// only draw them. Safe from any thread unless a line says otherwise.
namespace CardTexts {

// Longest text, in UTF-16 units, that a card looks at before cutting it to characters.
constexpr qsizetype textCut = 1500;

// The accent of the item's type: text orange, image pink, file purple, link blue.
QColor accentColor(ClipboardItem::ClipboardType type);
// The dot colour of a pinboard.
QColor pinboardColor(PinboardColor color);

// The colour a text item stands for: tagged as a colour and parsed by ContentDetector.
std::optional<ContentDetector::RGB> itemColor(const ClipboardItem &item);
// Black at 0.85 on light colours (luminance above 0.6), white at 0.95 otherwise.
QColor textColorOn(const ContentDetector::RGB &rgb);

// The text that the card previews and summarises: its first 1,500 characters when it is longer
// than 1,500 UTF-16 units, trimmed of white space and line breaks at both ends.
QString previewText(const QString &content);

// " · " and the age, the part of the title that shows with timestamps.
QString ageSuffix(const QDateTime &timestamp, const QDateTime &now);

// The badge in the content area's corner: image dimensions, "N files" from two files up, the
// character count of a text that is not a colour; none for links.
std::optional<QString> cornerBadgeText(const ClipboardItem &item,
                                       const std::optional<QString> &dimensions);

// The pinboards holding the item, in the given order, and the dots' tooltip.
QList<Pinboard> pinboardsHolding(const ClipboardItem &item, const QList<Pinboard> &pinboards);
QString pinnedTooltip(const QList<Pinboard> &holding);

// Tags shown as badges, in the order of their names (address, code, color, email, json, phone).
QList<ContentTag> badgeTags(ContentTags tags);
QString tagTooltip(ContentTag tag);
// The tag's symbol name ("paintpalette.fill", "mappin"...), and a short glyph standing in for
// it where no drawing of the symbol exists.
QString tagSymbol(ContentTag tag);
QString tagGlyph(ContentTag tag);

// The screen reader's description: type label, "from <app>", and a summary. Reads at most the
// first 1,500 characters of a text.
QString accessibilityDescription(const ClipboardItem &item,
                                 const std::optional<QString> &dimensions);
// What activating the card does, for the screen reader.
QString accessibilityHint();
// What a screen reader says of a card in the list: the description above, then what the card
// shows besides: the kinds detected in a text ("Color", "JSON"...), the age when timestamps are
// shown ("3 min. ago"), and the count of the corner badge ("7 characters", "3 files").
QString accessibilityLabel(const ClipboardItem &item, const std::optional<QString> &dimensions,
                           const QDateTime &now, bool showTimestamps);
// A detected kind as spoken: the badge's tooltip, with "Address" in full.
QString tagSpokenName(ContentTag tag);

enum class FileKind { Image, Video, Audio, Other };
// By the lower-cased path extension.
FileKind fileKind(const QUrl &url);
// The file list's last line for five files or more: "+ 2 more..." for six.
QString moreFilesText(qsizetype fileCount);

} // namespace CardTexts
} // namespace sw
