#pragma once

#include <QWidget>

namespace sw {

struct CardSettings;
struct ClipboardItem;

// The content area of an item card: one kind per item type (text, image, files, link), made by
// the card for its item. Main thread only.
class CardPreview : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Shows the item, or the same item under changed settings, in this preview when it can
    // (keeping what it has loaded where that still applies); false when the card must make a
    // new preview.
    virtual bool reuseFor(const ClipboardItem &item, const CardSettings &settings) = 0;
};

} // namespace sw
