#include "ui/AccessibleFactory.h"

#include "ui/AccessibleRole.h"
#include "ui/LabelledComboBox.h"
#include "ui/SymbolView.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>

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

class LabelledComboBoxAccessible : public QAccessibleWidget
{
public:
    explicit LabelledComboBoxAccessible(LabelledComboBox *box)
        : QAccessibleWidget(box, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return box()->currentText();
        return QAccessibleWidget::text(t);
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
