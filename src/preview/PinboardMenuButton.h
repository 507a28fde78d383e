#pragma once

#include "core/ClipboardItem.h"
#include "core/Pinboard.h"

#include <QImage>
#include <QPointer>
#include <QToolButton>

class QMenu;

namespace sw {

class PinboardManager;

// The preview header's pinboard menu: its label is a strip of coloured dots, one per pinboard
// that holds the item (a hollow circle when none does), and a chevron; the menu toggles the item
// on each pinboard and makes a new "Untitled" pinboard. Follows the manager's changes.
// Main thread only.
class PinboardMenuButton : public QToolButton
{
    Q_OBJECT
public:
    static constexpr int dotDiameter = 14;
    static constexpr int dotGap = 6;

    PinboardMenuButton(const ClipboardItem &item, PinboardManager &manager,
                       QWidget *parent = nullptr);

    // The pinboards holding the item, in the manager's order.
    QList<Pinboard> pinboardsHoldingItem() const;
    // n dots of diameter d with gap g: (n × d + (n − 1) × g) × d, each in its pinboard's colour.
    static QImage dotStrip(const QList<Pinboard> &pinboards, int diameter, int gap);
    static QColor colorOf(PinboardColor color);

    // Fills the menu anew from the current pinboards (done before each showing).
    void rebuildMenu();
    QMenu *pinboardMenu() const { return m_menu; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ClipboardItem m_item;
    QPointer<PinboardManager> m_manager;
    QMenu *m_menu;
};

} // namespace sw
