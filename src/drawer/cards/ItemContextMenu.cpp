#include "drawer/cards/ItemContextMenu.h"

#include "drawer/cards/CardTexts.h"
#include "drawer/cards/MenuKeyEquivalents.h"
#include "ui/PeopleText.h"
#include "ui/SymbolIcon.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

namespace sw {

namespace {

// Menu icons are drawn at twice their size so they stay sharp on scaled screens.
constexpr qreal iconScale = 2.0;

QPixmap blankPixmap(int side)
{
    QPixmap pixmap(int(side * iconScale), int(side * iconScale));
    pixmap.setDevicePixelRatio(iconScale);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QIcon symbolIcon(const QString &name, const QColor &color)
{
    QPixmap pixmap = blankPixmap(16);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    SymbolIcon::paint(painter, name, QRectF(0, 0, 16, 16), color);
    painter.end();
    return QIcon(pixmap);
}

QPixmap dotPixmap(PinboardColor color, bool checked)
{
    QPixmap pixmap = blankPixmap(12);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor fill = CardTexts::pinboardColor(color);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(0, 0, 12, 12));
    if (checked) {
        // A check mark across the dot, dark on the light colours and white on the others.
        const QColor mark = fill.lightnessF() > 0.6 ? QColor(0, 0, 0, 220) : QColor(Qt::white);
        QPen pen(mark, 1.8);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF{{3.2, 6.2}, {5.2, 8.3}, {8.9, 3.9}});
    }
    painter.end();
    return pixmap;
}

// A filled dot in the pinboard's colour, with a check mark when the item is on the pinboard
// (the icon's "on" state: the menu's own check mark gives way to an icon). The same pictures
// serve every mode, so the menu never tints them when the row is highlighted or disabled.
QIcon dotIcon(PinboardColor color)
{
    const QPixmap off = dotPixmap(color, false);
    const QPixmap on = dotPixmap(color, true);
    QIcon icon;
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        icon.addPixmap(off, mode, QIcon::Off);
        icon.addPixmap(on, mode, QIcon::On);
    }
    return icon;
}

template <typename Callback>
QAction *addEntry(QMenu &menu, const QString &text, const QString &symbol, Callback callback)
{
    QAction *action =
        menu.addAction(symbolIcon(symbol, menu.palette().color(QPalette::Text)), text);
    action->setProperty("symbolName", symbol);
    QObject::connect(action, &QAction::triggered, &menu, [callback = std::move(callback)] {
        if (callback)
            callback();
    });
    return action;
}

// The key works while the menu is open (MenuKeyEquivalents); the text after the tab is what the
// menu shows beside the entry, in the words used everywhere else for keys.
void setKey(QAction *action, const QList<QKeySequence> &keys, const QString &shown)
{
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setText(action->text() + QLatin1Char('\t') + shown);
}

bool offersText(const ClipboardItem &item)
{
    return item.type == ClipboardItem::ClipboardType::Text ||
           item.type == ClipboardItem::ClipboardType::Url;
}

} // namespace

QString ItemContextMenu::noPinboardsText()
{
    return textForPeople(QStringLiteral("No pinboards yet. Use + in the drawer header."));
}

void ItemContextMenu::fill(QMenu &menu) const
{
    const QString pasteText = currentAppName.isEmpty()
                                  ? textForPeople(QStringLiteral("Paste"))
                                  : textForPeople(QStringLiteral("Paste to ")) + currentAppName;
    setKey(addEntry(menu, pasteText, QStringLiteral("arrow.down.doc"), onSelect),
           {QKeySequence(Qt::Key_Return)}, textForPeople(QStringLiteral("Return")));
    if (offersText(item))
        setKey(addEntry(menu, textForPeople(QStringLiteral("Paste as Plain Text")),
                        QStringLiteral("doc.plaintext"), onPasteAsPlainText),
               {QKeySequence(Qt::SHIFT | Qt::Key_Return)},
               textForPeople(QStringLiteral("Shift+Return")));
    setKey(
        addEntry(menu, textForPeople(QStringLiteral("Copy")), QStringLiteral("doc.on.doc"), onCopy),
        {QKeySequence(Qt::CTRL | Qt::Key_C)}, textForPeople(QStringLiteral("⌘C")));
    menu.addSeparator();

    setKey(
        addEntry(menu, textForPeople(QStringLiteral("Preview")), QStringLiteral("eye"), onPreview),
        {QKeySequence(Qt::Key_Space)}, textForPeople(QStringLiteral("Space")));
    if (offersText(item))
        addEntry(menu, textForPeople(QStringLiteral("Edit (hold Space)")), QStringLiteral("pencil"),
                 onEdit);
    addQuickActions(menu);
    menu.addSeparator();

    addPinMenu(menu);
    menu.addSeparator();

    QAction *remove =
        addEntry(menu, textForPeople(QStringLiteral("Delete")), QStringLiteral("trash"), onDelete);
    remove->setProperty("destructive", true);
    // The Linux Delete key stands for the Backspace-position Delete as well.
    setKey(remove, {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)},
           textForPeople(QStringLiteral("Delete")));
    MenuKeyEquivalents::install(menu);
}

void ItemContextMenu::addPinMenu(QMenu &menu) const
{
    QMenu *pin =
        menu.addMenu(symbolIcon(QStringLiteral("pin"), menu.palette().color(QPalette::Text)),
                     textForPeople(QStringLiteral("Pin")));
    pin->menuAction()->setProperty("symbolName", QStringLiteral("pin"));
    if (pinboards.isEmpty()) {
        pin->addAction(noPinboardsText())->setEnabled(false);
        return;
    }
    for (const Pinboard &pinboard : pinboards) {
        QAction *toggle = pin->addAction(dotIcon(pinboard.color), pinboard.name);
        toggle->setCheckable(true);
        toggle->setChecked(pinboard.itemIds.contains(item.id));
        QObject::connect(toggle, &QAction::triggered, pin,
                         [pinboard, onPinTo = onPinTo, onUnpinFrom = onUnpinFrom](bool on) {
                             const auto &callback = on ? onPinTo : onUnpinFrom;
                             if (callback)
                                 callback(pinboard);
                         });
    }
}

void ItemContextMenu::addQuickActions(QMenu &menu) const
{
    const QList<QuickActionEntry> actions =
        quickActions ? quickActions(item) : QList<QuickActionEntry>();
    if (actions.isEmpty())
        return;
    const QColor color = menu.palette().color(QPalette::Text);
    QMenu *sub = menu.addMenu(symbolIcon(QStringLiteral("bolt.fill"), color),
                              textForPeople(QStringLiteral("Quick Actions")));
    sub->menuAction()->setProperty("symbolName", QStringLiteral("bolt.fill"));
    for (const QuickActionEntry &entry : actions)
        addEntry(*sub, entry.title, entry.symbol, entry.perform);
}

} // namespace sw
