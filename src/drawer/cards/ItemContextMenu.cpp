#include "drawer/cards/ItemContextMenu.h"

#include "drawer/cards/CardTexts.h"
#include "drawer/cards/MenuKeyEquivalents.h"
#include "ui/KeyNames.h"
#include "ui/SymbolIcon.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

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

// A filled dot in the pinboard's colour. The same picture serves every mode, so the menu never
// tints it when the row is highlighted or disabled.
QIcon dotIcon(PinboardColor color)
{
    QPixmap pixmap = blankPixmap(12);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CardTexts::pinboardColor(color));
    painter.drawEllipse(QRectF(0, 0, 12, 12));
    painter.end();
    QIcon icon;
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
        for (QIcon::State state : {QIcon::Off, QIcon::On})
            icon.addPixmap(pixmap, mode, state);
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

// The key works while the menu is open (MenuKeyEquivalents); the text after the tab is what the menu shows beside
// the entry, in the words used everywhere else for keys.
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
    return QStringLiteral("No pinboards yet. Use + in the drawer header.");
}

void ItemContextMenu::fill(QMenu &menu) const
{
    const QString pasteText = currentAppName.isEmpty()
                                  ? QStringLiteral("Paste")
                                  : QStringLiteral("Paste to ") + currentAppName;
    setKey(addEntry(menu, pasteText, QStringLiteral("arrow.down.doc"), onSelect),
           {QKeySequence(Qt::Key_Return)}, QStringLiteral("Return"));
    if (offersText(item))
        setKey(addEntry(menu, QStringLiteral("Paste as Plain Text"),
                        QStringLiteral("doc.plaintext"), onPasteAsPlainText),
               {QKeySequence(Qt::SHIFT | Qt::Key_Return)}, QStringLiteral("Shift+Return"));
    setKey(addEntry(menu, QStringLiteral("Copy"), QStringLiteral("doc.on.doc"), onCopy),
           {QKeySequence(Qt::CTRL | Qt::Key_C)},
           keyNamesForPeople(QStringLiteral("⌘C"), CommandKeyRole::InApplication));
    menu.addSeparator();

    setKey(addEntry(menu, QStringLiteral("Preview"), QStringLiteral("eye"), onPreview),
           {QKeySequence(Qt::Key_Space)}, QStringLiteral("Space"));
    if (offersText(item))
        addEntry(menu, QStringLiteral("Edit (hold Space)"), QStringLiteral("pencil"), onEdit);
    addQuickActions(menu);
    menu.addSeparator();

    addPinMenu(menu);
    menu.addSeparator();

    QAction *remove = addEntry(menu, QStringLiteral("Delete"), QStringLiteral("trash"), onDelete);
    remove->setProperty("destructive", true);
    // The Linux Delete key stands for the Backspace-position Delete as well.
    setKey(remove, {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)},
           QStringLiteral("Delete"));
    MenuKeyEquivalents::install(menu);
}

void ItemContextMenu::addPinMenu(QMenu &menu) const
{
    QMenu *pin =
        menu.addMenu(symbolIcon(QStringLiteral("pin"), menu.palette().color(QPalette::Text)),
                     QStringLiteral("Pin"));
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
                              QStringLiteral("Quick Actions"));
    sub->menuAction()->setProperty("symbolName", QStringLiteral("bolt.fill"));
    for (const QuickActionEntry &entry : actions)
        addEntry(*sub, entry.title, entry.symbol, entry.perform);
}

} // namespace sw
