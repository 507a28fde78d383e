#include "ui/LabelledComboBox.h"

#include "ui/AccessibleFactory.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWheelEvent>

namespace sw {

LabelledComboBox::LabelledComboBox(QWidget *parent)
    : QComboBox(parent)
{
    installAccessibleFactory();
}

void LabelledComboBox::showPopup()
{
    QComboBox::showPopup();
    // Qt tells the list as focused, not the entry it opens on: that entry is told after it.
    QPointer<QAbstractItemView> list(view());
    QMetaObject::invokeMethod(
        this,
        [list] {
            if (!list || !list->isVisible() || !QAccessible::isActive())
                return;
            const QModelIndex current = list->currentIndex();
            if (!current.isValid())
                return;
            QAccessibleEvent focus(list, QAccessible::Focus);
            focus.setChild(current.row());
            QAccessible::updateAccessibility(&focus);
        },
        Qt::QueuedConnection);
}

void LabelledComboBox::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    // Back from its list, chosen or not: Qt tells the focus of the list's entries but not its
    // return here, so a screen reader would stay on an entry that is gone, the value unsaid.
    if (event->reason() == Qt::PopupFocusReason && QAccessible::isActive()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void LabelledComboBox::keyPressEvent(QKeyEvent *event)
{
    if (isEditable()) {
        QComboBox::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F4:
        if (mods == Qt::NoModifier || mods == Qt::AltModifier) {
            showPopup();
            event->accept();
            return;
        }
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        break;
    default:
        // A typed letter would pick the first entry it starts; a choice is made in the list.
        if (!event->text().isEmpty() && !(mods & (Qt::ControlModifier | Qt::MetaModifier))) {
            event->accept();
            return;
        }
        break;
    }
    QComboBox::keyPressEvent(event);
}

void LabelledComboBox::wheelEvent(QWheelEvent *event)
{
    // The page around it scrolls instead.
    event->ignore();
}

} // namespace sw
