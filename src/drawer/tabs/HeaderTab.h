#pragma once

#include "drawer/tabs/TabFonts.h"
#include "ui/FocusRing.h"
#include "ui/Palette.h"

#include <QAccessible>
#include <QColor>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace sw {

// What the drawer header's tabs (Clipboard and pinboards) share: the selected, compact and
// count states, the hover highlight, the fill behind the tab and the drawing of the count.
// `Base` is the tab's widget class: a button, or a plain widget that reads its own clicks.
// A change of form or count resizes the tab to its size hint. Main thread only.
template <typename Base> class HeaderTab : public Base
{
public:
    explicit HeaderTab(QWidget *parent = nullptr)
        : Base(parent)
    {
        // Reached by Tab only: a click leaves the keyboard with the drawer's cards.
        this->setFocusPolicy(Qt::TabFocus);
        this->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected)
    {
        if (selected == m_selected)
            return;
        m_selected = selected;
        selectedChanged();
        this->update();
        // Read as the tab list's selected tab (HeaderTabAccessible).
        if (QAccessible::isActive()) {
            QAccessibleEvent event(this, selected ? QAccessible::SelectionAdd
                                                  : QAccessible::SelectionRemove);
            QAccessible::updateAccessibility(&event);
        }
    }
    // What a click, Space or Return does: a screen reader's press.
    void activate() { activatedByKey(); }
    bool isCompact() const { return m_compact; }
    void setCompact(bool compact)
    {
        if (compact != m_compact) {
            m_compact = compact;
            changed();
        }
    }
    std::optional<int> itemCount() const { return m_itemCount; }
    void setItemCount(std::optional<int> count)
    {
        if (count != m_itemCount) {
            m_itemCount = count;
            changed();
        }
    }
    bool isHovered() const { return m_hovered; }

    // The texts drawn, in order: the title (full form only), then the count when given.
    QStringList shownTexts() const
    {
        QStringList texts;
        if (!m_compact)
            texts.append(shownTitle());
        if (m_itemCount)
            texts.append(countText());
        return texts;
    }

    // The fill behind the tab; invalid (clear) when none applies.
    virtual QColor backgroundColor() const
    {
        if (m_selected)
            return Palette::surfaceElevated(this->palette());
        if (m_hovered)
            return Palette::surfaceRaised(this->palette());
        return {};
    }

    QSize minimumSizeHint() const override { return this->sizeHint(); }

protected:
    // The title as drawn in the full form.
    virtual QString shownTitle() const = 0;
    // Called when the selection changes, before the tab is redrawn.
    virtual void selectedChanged() {}
    // Space or Return while the tab has the keyboard: what a click does.
    virtual void activatedByKey() = 0;
    // The tab's size may have changed: it takes its size hint and is redrawn.
    void changed()
    {
        this->updateGeometry();
        this->resize(this->sizeHint());
        this->update();
    }

    QString countText() const { return m_itemCount ? QString::number(*m_itemCount) : QString(); }

    // The count in its box (a badge in the full form); nothing for an empty box.
    void paintCount(QPainter &painter, const QRect &box) const
    {
        if (box.isEmpty())
            return;
        const QPalette &pal = this->palette();
        if (!m_compact)
            painter.fillRect(box, Palette::surfaceRaised(pal));
        painter.setFont(tabCountFont(this->font()));
        painter.setPen(Palette::textSecondary(pal));
        painter.drawText(box, Qt::AlignCenter, countText());
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
            event->modifiers() == Qt::NoModifier) {
            if (!event->isAutoRepeat())
                activatedByKey();
            event->accept();
            return;
        }
        // The tab's menu from the keyboard, as a secondary click opens it.
        if (key == Qt::Key_Menu ||
            (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
            const QPoint centre = this->rect().center();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, centre, this->mapToGlobal(centre));
            QCoreApplication::sendEvent(this, &menu);
            event->accept();
            return;
        }
        Base::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent *event) override
    {
        this->update();
        Base::focusInEvent(event);
    }

    void focusOutEvent(QFocusEvent *event) override
    {
        this->update();
        Base::focusOutEvent(event);
    }

    void enterEvent(QEnterEvent *event) override
    {
        m_hovered = true;
        this->update();
        Base::enterEvent(event);
    }

    void leaveEvent(QEvent *event) override
    {
        m_hovered = false;
        this->update();
        Base::leaveEvent(event);
    }

private:
    bool m_selected = false;
    bool m_compact = false;
    std::optional<int> m_itemCount;
    bool m_hovered = false;
};

} // namespace sw
