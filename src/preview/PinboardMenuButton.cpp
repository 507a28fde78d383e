/*
 * Draws a tool button whose face shows the pinboards that hold one item, and fills its drop-down
 * with a checkable entry per pinboard. The face and the menu keep no list of their own: sizeHint,
 * paintEvent and rebuildMenu each read the manager again. A toggled entry changes only the
 * manager, and the button is measured and painted anew when the manager signals pinboardsChanged.
 * The manager is held by a guarded pointer, so once it is gone the lists come out empty and the
 * entries do nothing.
 */
#include "preview/PinboardMenuButton.h"

#include "core/PinboardManager.h"
#include "ui/FocusRing.h"
#include "ui/MenuFocus.h"
#include "ui/Palette.h"
#include "ui/SymbolIcon.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace sw {

namespace {

QIcon dotIcon(PinboardColor color)
{
    QPixmap pixmap(12, 12);
    // A new pixmap's pixels are undefined, so without this the corners around the dot could show
    // garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PinboardMenuButton::colorOf(color));
    painter.drawEllipse(QRectF(0, 0, 12, 12));
    return QIcon(pixmap);
}

} // namespace

PinboardMenuButton::PinboardMenuButton(const ClipboardItem &item, PinboardManager &manager,
                                       QWidget *parent)
    : QToolButton(parent)
    , m_item(item)
    , m_manager(&manager)
    , m_menu(new QMenu(this))
{
    setAccessibleName(QStringLiteral("Pinboards"));
    setToolTip(QStringLiteral("Pinboards"));
    setPopupMode(QToolButton::InstantPopup);
    setMenu(m_menu);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The menu is not refilled on pinboardsChanged; filling it just before it shows is what keeps
    // its names and check marks current.
    connect(m_menu, &QMenu::aboutToShow, this, &PinboardMenuButton::rebuildMenu);
    activateFirstEntryWhenShown(m_menu);
    // One more or one less dot changes the width, so the layout must ask for sizeHint again;
    // update() covers changes that leave the width alone, such as a new colour.
    connect(&manager, &PinboardManager::pinboardsChanged, this, [this] {
        updateGeometry();
        update();
    });
    rebuildMenu();
}

QList<Pinboard> PinboardMenuButton::pinboardsHoldingItem() const
{
    QList<Pinboard> out;
    if (!m_manager)
        return out;
    for (const Pinboard &board : m_manager->pinboards()) {
        if (board.itemIds.contains(m_item.id))
            out.append(board);
    }
    return out;
}

QColor PinboardMenuButton::colorOf(PinboardColor color)
{
    switch (color) {
    case PinboardColor::Red:
        return QColor(255, 59, 48);
    case PinboardColor::Yellow:
        return QColor(255, 204, 0);
    case PinboardColor::Green:
        return QColor(40, 205, 65);
    case PinboardColor::Blue:
        return QColor(0, 122, 255);
    case PinboardColor::Purple:
        return QColor(175, 82, 222);
    case PinboardColor::Orange:
        return QColor(255, 149, 0);
    case PinboardColor::Pink:
        return QColor(255, 45, 85);
    case PinboardColor::Cyan:
        return QColor(50, 173, 230);
    }
    // Reached only by a value outside the enumerators. With no default label, the compiler can
    // warn when a new colour lacks a case.
    return Qt::gray;
}

QImage PinboardMenuButton::dotStrip(const QList<Pinboard> &pinboards, int diameter, int gap)
{
    const int n = int(pinboards.size());
    // An empty list would give a width of −gap, so it yields a null image instead.
    if (n == 0)
        return {};
    QImage image(n * diameter + (n - 1) * gap, diameter, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // With diameter 14 and gap 6, three dots start at 0, 20 and 40, and the last ends at 54, the
    // image's full width.
    for (int i = 0; i < n; ++i) {
        painter.setBrush(colorOf(pinboards.at(i).color));
        painter.drawEllipse(QRectF(i * (diameter + gap), 0, diameter, diameter));
    }
    return image;
}

void PinboardMenuButton::rebuildMenu()
{
    // Deletes the entries made by addAction and their connections with them, so repeated fills do
    // not pile up.
    m_menu->clear();
    if (!m_manager)
        return;
    const QList<Pinboard> boards = m_manager->pinboards();
    for (const Pinboard &board : boards) {
        QAction *toggle = m_menu->addAction(dotIcon(board.color), board.name);
        toggle->setCheckable(true);
        // Set before toggled is connected; the other way round, filling the menu would itself call
        // addItem for each pinboard that holds the item.
        toggle->setChecked(board.itemIds.contains(m_item.id));
        const QUuid boardId = board.id;
        const QUuid itemId = m_item.id;
        QPointer<PinboardManager> manager = m_manager;
        connect(toggle, &QAction::toggled, this, [manager, boardId, itemId](bool on) {
            if (!manager)
                return;
            if (on)
                manager->addItem(itemId, boardId);
            else
                manager->removeItem(itemId, boardId);
        });
    }
    if (!boards.isEmpty())
        m_menu->addSeparator();
    QAction *add = m_menu->addAction(QStringLiteral("New Pinboard"));
    connect(add, &QAction::triggered, this, [manager = m_manager] {
        if (!manager)
            return;
        // The item is not put on the new pinboard here; that takes a toggle of its entry later.
        Pinboard board;
        board.name = QStringLiteral("Untitled");
        board.color = PinboardColor::Red;
        manager->appendPinboard(board);
    });
}

// Must add up to the same steps as paintEvent. Two pinboards: lead is 6 + 28 + 6 + 6 = 46, so the
// width is 8 + 46 + 4 + 8 + 8 = 74; with none it is 36. The height is 22 either way.
QSize PinboardMenuButton::sizeHint() const
{
    const int n = int(pinboardsHoldingItem().size());
    const int lead = n > 0 ? 6 + n * dotDiameter + (n - 1) * dotGap + 6 : 8;
    return {8 + lead + 4 + 8 + 8, 4 + dotDiameter + 4};
}

void PinboardMenuButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = palette().color(QPalette::WindowText);
    QColor back = tint;
    back.setAlphaF(0.1);
    painter.fillRect(rect(), back);
    tint.setAlphaF(0.6);
    const double midY = height() / 2.0;
    // x walks from left to right. With two pinboards the strip starts at 14 and ends at 48, the
    // chevron runs from 58 to 66, and 8 pixels stay free on the right.
    double x = 8;
    const QList<Pinboard> holding = pinboardsHoldingItem();
    if (!holding.isEmpty()) {
        x += 6;
        const QImage strip = dotStrip(holding, dotDiameter, dotGap);
        painter.drawImage(QPointF(x, midY - strip.height() / 2.0), strip);
        x += strip.width() + 6;
    } else {
        painter.setPen(QPen(tint, 1.2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(x, midY - 4, 8, 8));
        x += 8;
    }
    x += 4;
    painter.setPen(QPen(tint, 1.5));
    painter.drawPolyline(
        QPolygonF{QPointF(x, midY - 2), QPointF(x + 4, midY + 2), QPointF(x + 8, midY - 2)});
    paintFocusRing(painter, *this);
}

} // namespace sw
