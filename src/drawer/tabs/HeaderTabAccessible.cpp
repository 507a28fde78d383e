/*
 * Makes the Clipboard tab and the pinboard tabs, which have different parents in the widget tree,
 * read as one tab list. A factory installed with QAccessible chooses an interface by widget type,
 * or by a property for the header. The row's interface lists the tabs, each tab's interface looks
 * the row up as its parent, and the header's interface leaves the Clipboard tab out. These three
 * views have to agree, or walking down the tree and back up ends at another node. Child lists are
 * rebuilt on each call, so there is no cache to refresh when tabs change.
 */
#include "drawer/tabs/HeaderTabAccessible.h"

#include "drawer/tabs/ClipboardTabButton.h"
#include "drawer/tabs/PinboardTabRow.h"

#include <QAccessibleWidget>

namespace sw {

namespace {

// Set by markTabListHost and read by the factory, since the header comes in as a plain QWidget
// with no type of its own to test for.
const char *const TabListHostProperty = "stashwellTabListHost";

// The row beside the header's Clipboard tab, or around a pinboard tab.
PinboardTabRow *tabRowOf(QWidget *tab)
{
    // Only direct children of the shared parent are searched, so a row nested deeper is not found.
    if (qobject_cast<ClipboardTabButton *>(tab))
        return tab->parentWidget() ? tab->parentWidget()->findChild<PinboardTabRow *>(
                                         QString(), Qt::FindDirectChildrenOnly)
                                   : nullptr;
    for (QWidget *w = tab->parentWidget(); w; w = w->parentWidget()) {
        if (auto *row = qobject_cast<PinboardTabRow *>(w))
            return row;
    }
    return nullptr;
}

// The reverse of the Clipboard branch in tabRowOf. Both need the tab and the row to have the same
// direct parent; wrapping one of them in another widget breaks the link both ways.
ClipboardTabButton *clipboardTabOf(const PinboardTabRow *row)
{
    return row->parentWidget() ? row->parentWidget()->findChild<ClipboardTabButton *>(
                                     QString(), Qt::FindDirectChildrenOnly)
                               : nullptr;
}

// The list's tabs in order: Clipboard, then the row's shown tabs or editor.
QList<QWidget *> tabsOf(const PinboardTabRow *row)
{
    QList<QWidget *> tabs;
    if (ClipboardTabButton *clipboard = clipboardTabOf(row))
        tabs.append(clipboard);
    // The row's focus chain decides which tabs a screen reader counts and in what order, so a
    // change to it changes this list too.
    tabs.append(row->focusChain());
    return tabs;
}

class TabListAccessible : public QAccessibleWidget
{
public:
    explicit TabListAccessible(PinboardTabRow *row)
        : QAccessibleWidget(row, QAccessible::PageTabList)
    {
    }

    // Count, child and index all go through tabsOf and so agree on positions: with a Clipboard tab
    // it is child 0 and the focus chain starts at 1, without one the chain starts at 0.
    int childCount() const override { return int(tabsOf(row()).size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> tabs = tabsOf(row());
        return index >= 0 && index < tabs.size()
                   ? QAccessible::queryAccessibleInterface(tabs[index])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        return int(tabsOf(row()).indexOf(qobject_cast<QWidget *>(child->object())));
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // x and y are screen coordinates. Each tab is tested by its own global rectangle because
        // the Clipboard tab lies outside the row; hidden tabs are skipped since they can still
        // have a geometry.
        for (QWidget *tab : tabsOf(row())) {
            if (tab->isVisible() &&
                QRect(tab->mapToGlobal(QPoint(0, 0)), tab->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(tab);
        }
        return nullptr;
    }

private:
    PinboardTabRow *row() const { return static_cast<PinboardTabRow *>(widget()); }
};

// Serves both tab classes and needs only isSelected() and activate() from them.
template <typename Tab> class TabAccessible : public QAccessibleWidget
{
public:
    explicit TabAccessible(Tab *tab)
        : QAccessibleWidget(tab, QAccessible::PageTab)
    {
    }

    QAccessibleInterface *parent() const override
    {
        // The row stands in for the real parent widget, to match the row's child list. A tab for
        // which no row is found keeps its ordinary parent.
        if (PinboardTabRow *row = tabRowOf(widget()))
            return QAccessible::queryAccessibleInterface(row);
        return QAccessibleWidget::parent();
    }
    QAccessible::State state() const override
    {
        // Starting from the base state keeps what Qt reports about focus, visibility and enabling.
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = tab()->isSelected();
        return s;
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        // Names other than press came from the base class in actionNames, so they go back to it.
        if (name == pressAction())
            tab()->activate();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    Tab *tab() const { return static_cast<Tab *>(widget()); }
};

// The header without its Clipboard tab, which the tab list holds.
class TabListHostAccessible : public QAccessibleWidget
{
public:
    explicit TabListHostAccessible(QWidget *header)
        : QAccessibleWidget(header)
    {
    }

    // Indexes close up over the omitted tab: if the base children are the Clipboard tab and then
    // the row, the row is child 0 here.
    int childCount() const override { return int(children().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> list = children();
        return index >= 0 && index < list.size() ? list[index] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Comparing pointers works because QAccessible caches one interface for each object.
        return int(children().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    QList<QAccessibleInterface *> children() const
    {
        QList<QAccessibleInterface *> list;
        // The base versions are named explicitly; the overrides call children() themselves and
        // would recurse without end.
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface *face = QAccessibleWidget::child(i);
            if (face && !qobject_cast<ClipboardTabButton *>(face->object()))
                list.append(face);
        }
        return list;
    }
};

QAccessibleInterface *headerTabFactory(const QString &key, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    // Qt asks with the object's own class name first and then with those of its base classes.
    // Answering only the first leaves later rounds to other factories, and null means not handled
    // here.
    if (!widget || key != QLatin1String(widget->metaObject()->className()))
        return nullptr;
    if (auto *clipboard = qobject_cast<ClipboardTabButton *>(widget))
        return new TabAccessible<ClipboardTabButton>(clipboard);
    if (auto *pinboard = qobject_cast<PinboardTabButton *>(widget))
        return new TabAccessible<PinboardTabButton>(pinboard);
    if (auto *row = qobject_cast<PinboardTabRow *>(widget))
        return new TabListAccessible(row);
    if (widget->property(TabListHostProperty).toBool())
        return new TabListHostAccessible(widget);
    return nullptr;
}

} // namespace

void installHeaderTabAccessibility()
{
    // The static initialiser runs once, so repeated calls do not add the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(headerTabFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void markTabListHost(QWidget *header)
{
    // The factory and the property must both be in place before the query below, which creates an
    // interface if there is none yet and would otherwise get a different one.
    installHeaderTabAccessibility();
    header->setProperty(TabListHostProperty, true);
    // An interface made before (with Qt's own) is made again, this one, when next asked for.
    if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(header);
        face && !dynamic_cast<TabListHostAccessible *>(face))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
}

} // namespace sw
