/*
 * Gives each painted colour cell an accessibility node of its own, although the cells are not
 * widgets. The list node creates a cell node when its index is first asked for, registers it with
 * QAccessible and keeps the id, so later requests get the same node; its destructor deletes them
 * again. A cell node stores only the picker and an index and reads colour, place and state from
 * the picker on each call, so it has nothing to keep in step.
 */
#include "drawer/tabs/PinboardColorPickerAccessible.h"

#include "drawer/tabs/PinboardColorPicker.h"

#include <QPointer>

namespace sw {

namespace {

// The colour in cell `index` of the picker.
class ColorCellAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    ColorCellAccessible(PinboardColorPicker *picker, int index)
        : m_picker(picker)
        , m_index(index)
    {
    }

    // No value means that the picker is gone or the cell is empty. QList::value also gives an
    // empty optional for an index out of range, so no bounds check is needed.
    std::optional<PinboardColor> color() const
    {
        if (!m_picker)
            return std::nullopt;
        return m_picker->cells().value(m_index);
    }

    bool isValid() const override { return color().has_value(); }
    // There is no QObject behind a cell, which is why child() registers the node by hand and does
    // not query it by object.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override
    {
        return m_picker ? m_picker->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *parent() const override
    {
        return m_picker ? QAccessible::queryAccessibleInterface(m_picker.data()) : nullptr;
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const auto shown = color();
        if (t != QAccessible::Name || !shown)
            return {};
        QString name = pinboardColorName(*shown);
        // Only the first letter is raised. The test is needed because an empty string has no
        // character 0.
        if (!name.isEmpty())
            name[0] = name.at(0).toUpper();
        return name;
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!m_picker)
            return {};
        // cellRect is in the picker's coordinates, while a screen reader expects screen
        // coordinates.
        const QRect local = m_picker->cellRect(m_index);
        return QRect(m_picker->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::RadioButton; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const auto shown = color();
        // Past this return the picker is known to be alive, since color() has a value only then;
        // the lines below use it unchecked.
        if (!shown) {
            state.invalid = true;
            return state;
        }
        state.checkable = true;
        state.checked = *shown == m_picker->currentColor();
        state.focusable = true;
        state.focused = m_picker->hasFocus() && m_picker->cursorCell() == m_index;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // QAccessible finds the action interface through this cast. The static_cast is needed
        // before the conversion to void *, because the second base class lies at another address
        // than the object itself.
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction() && m_picker)
            m_picker->chooseCell(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // Becomes null by itself when the picker is destroyed, so a node that outlives it reports
    // itself invalid.
    QPointer<PinboardColorPicker> m_picker;
    int m_index;
};

} // namespace

PinboardColorPickerAccessible::PinboardColorPickerAccessible(PinboardColorPicker *picker)
    : QAccessibleWidget(picker, QAccessible::List)
{
}

PinboardColorPickerAccessible::~PinboardColorPickerAccessible()
{
    // An id of 0 marks a cell that was never asked for and has no node to delete.
    for (const QAccessible::Id id : std::as_const(m_cells)) {
        if (id)
            QAccessible::deleteAccessibleInterface(id);
    }
}

PinboardColorPicker *PinboardColorPickerAccessible::picker() const
{
    return static_cast<PinboardColorPicker *>(widget());
}

int PinboardColorPickerAccessible::childCount() const
{
    // Counts filled cells only: 7 colours in a grid of 8 give 7 children.
    int count = 0;
    for (const auto &cell : picker()->cells())
        count += cell ? 1 : 0;
    return count;
}

QAccessibleInterface *PinboardColorPickerAccessible::child(int index) const
{
    // The filled cells come first, in order: the empty ones are only at the end.
    if (index < 0 || index >= childCount())
        return nullptr;
    // The list grows on demand: asking for index 5 first makes 6 entries, with 0 in the five
    // before it.
    if (m_cells.size() <= index)
        m_cells.resize(index + 1, 0);
    if (!m_cells.at(index)) {
        // Registering hands the node to QAccessible's cache, which owns it from then on; only its
        // id is kept here.
        m_cells[index] =
            QAccessible::registerAccessibleInterface(new ColorCellAccessible(picker(), index));
    }
    return QAccessible::accessibleInterface(m_cells.at(index));
}

int PinboardColorPickerAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const QAccessible::Id id = QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child));
    // Only cells already made can match, and another interface gives -1.
    return int(m_cells.indexOf(id));
}

QAccessibleInterface *PinboardColorPickerAccessible::focusChild() const
{
    // The widget itself holds the keyboard focus; this passes it on to the cell under the cursor.
    return picker()->hasFocus() ? child(picker()->cursorCell()) : nullptr;
}

} // namespace sw
