#include "ui/AccessibleFactory.h"

#include "ui/AccessibleRole.h"
#include "ui/LabelledComboBox.h"
#include "ui/SymbolView.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>

#include <algorithm>

namespace sw {

namespace {

// A symbol is a button when its owner named it and it takes clicks; otherwise a picture, named
// (a magnifier beside a field) or not (decoration), never a button called by its symbol's name.
class SymbolViewAccessible : public QAccessibleWidget
{
public:
    explicit SymbolViewAccessible(SymbolView *view)
        : QAccessibleWidget(view)
    {
    }

    QAccessible::Role role() const override
    {
        return isButton() ? QAccessible::Button : QAccessible::Graphic;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (isButton())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &name) override
    {
        if (name == pressAction() && isButton())
            view()->click();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    SymbolView *view() const { return static_cast<SymbolView *>(widget()); }
    bool isButton() const
    {
        return !view()->accessibleName().isEmpty() &&
               !view()->testAttribute(Qt::WA_TransparentForMouseEvents);
    }
};

// Named by what it sets; the chosen entry is its value and also its text, read-only: Qt 6.4's
// bridge has no selection interface, and a screen reader then reads a combo box's value from its
// text (Orca: the selected child, else the text, never the name).
class LabelledComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit LabelledComboBoxAccessible(LabelledComboBox *box)
        : QAccessibleWidget(box, QAccessible::ComboBox)
    {
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface: the current entry, read-only, without a caret.
    void selection(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        const QString value = box()->currentText();
        if (endOffset < 0 || endOffset > value.size())
            endOffset = int(value.size());
        startOffset = std::clamp(startOffset, 0, endOffset);
        return value.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(box()->currentText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // The popup list, as Qt's own combo box shows it.
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == box()->view() ? 0 : -1;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = box()->view()->isVisible();
        s.collapsed = !s.expanded;
        return s;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &name) override
    {
        if (name == showMenuAction() || name == pressAction())
            box()->view()->isVisible() ? box()->hidePopup() : box()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    LabelledComboBox *box() const { return static_cast<LabelledComboBox *>(widget()); }
};

QAccessibleInterface *accessibleFactory(const QString &, QObject *object)
{
    // Asked once per class of the object's hierarchy, most derived first; answering at the
    // first question decides for the object.
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto *symbol = qobject_cast<SymbolView *>(object))
        return new SymbolViewAccessible(symbol);
    if (auto *box = qobject_cast<LabelledComboBox *>(object))
        return new LabelledComboBoxAccessible(box);
    return nullptr;
}

} // namespace

void installAccessibleFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void giveAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    setAccessibleRole(widget, role);
    // Setting a name or a description made the object already (with Qt's role): it is made
    // again, with this one, when next asked for.
    if (QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget)) {
        if (face->role() != role)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(face));
    }
}

} // namespace sw
