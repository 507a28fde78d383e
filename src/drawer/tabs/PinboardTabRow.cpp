#include "drawer/tabs/PinboardTabRow.h"

#include "drawer/tabs/HeaderTabAccessible.h"
#include "drawer/tabs/PinboardEditView.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace sw {

PinboardTabRow::PinboardTabRow(Scheduler &scheduler, DragState &dragState, QWidget *parent)
    : QScrollArea(parent)
    , m_scheduler(scheduler)
    , m_dragState(dragState)
    , m_content(new QWidget)
    , m_layout(new QHBoxLayout(m_content))
{
    installHeaderTabAccessibility();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    // The tabs take the keyboard, not the row around them.
    setFocusPolicy(Qt::NoFocus);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(16);
    setWidget(m_content);
    // setWidget() turns the fill on; the header's background shows through instead.
    m_content->setAutoFillBackground(false);
    editView();
}

void PinboardTabRow::setTabs(const QList<Tab> &tabs, bool compact, std::optional<QUuid> editedId)
{
    while (m_layout->count() > 0)
        delete m_layout->takeAt(0);
    IdHash<PinboardTabButton *> kept;
    m_order.clear();
    for (const Tab &tab : tabs) {
        const QUuid id = tab.pinboard.id;
        // Repeated ids (from a sync that misbehaved) keep one tab.
        if (kept.contains(id))
            continue;
        PinboardTabButton *button = m_buttons.take(id);
        if (!button) {
            button = new PinboardTabButton(m_scheduler, m_dragState, m_content);
            button->installEventFilter(this);
        }
        button->setPinboard(tab.pinboard);
        button->setSelected(tab.selected);
        button->setCompact(compact);
        button->setItemCount(tab.itemCount);
        button->setCallbacks(tab.callbacks);
        kept.insert(id, button);
        m_order.append(id);
        if (editedId == id) {
            button->hide();
            m_layout->addWidget(editView(), 0, Qt::AlignVCenter);
            m_editView->show();
        } else {
            m_layout->addWidget(button, 0, Qt::AlignVCenter);
            button->show();
        }
    }
    // The tab of a removed pinboard may be running the callback that removed it.
    for (PinboardTabButton *gone : std::as_const(m_buttons)) {
        gone->hide();
        gone->deleteLater();
    }
    m_buttons = kept;
    if (m_editView && (!editedId || !m_buttons.contains(*editedId)))
        m_editView->hide();
    m_layout->setSpacing(compact ? 8 : 16);
    m_content->adjustSize();
    // No pinboards: no room is taken in the header (nor the spacing around it).
    setVisible(!m_order.isEmpty());
    updateGeometry();

    // A newly chosen or edited tab is scrolled into sight once the header has laid it out;
    // other updates leave the scroll position to the user.
    std::optional<QUuid> focus = editedId;
    for (const Tab &tab : tabs) {
        if (!focus && tab.selected)
            focus = tab.pinboard.id;
    }
    if (focus != m_focusId) {
        m_focusId = focus;
        m_scheduler.post(this, [this] { revealFocus(); });
    }
    Q_EMIT tabsChanged();
}

QList<QWidget *> PinboardTabRow::focusChain() const
{
    QList<QWidget *> chain;
    for (const QUuid &id : m_order) {
        PinboardTabButton *button = m_buttons.value(id);
        if (button && !button->isHidden())
            chain.append(button);
        else if (m_editView && !m_editView->isHidden())
            chain.append(m_editView);
    }
    return chain;
}

bool PinboardTabRow::eventFilter(QObject *watched, QEvent *event)
{
    // A tab reached by Tab comes into sight, as the selected one does.
    if (event->type() == QEvent::FocusIn) {
        if (auto *button = qobject_cast<PinboardTabButton *>(watched))
            ensureWidgetVisible(button, 0, 0);
    }
    return QScrollArea::eventFilter(watched, event);
}

void PinboardTabRow::revealFocus()
{
    if (!m_focusId)
        return;
    QWidget *target = nullptr;
    if (isEditViewShown())
        target = m_editView;
    else
        target = m_buttons.value(*m_focusId);
    if (target && target->isVisible())
        ensureWidgetVisible(target, 0, 0);
}

QList<PinboardTabButton *> PinboardTabRow::tabButtons() const
{
    QList<PinboardTabButton *> buttons;
    for (const QUuid &id : m_order)
        buttons.append(m_buttons.value(id));
    return buttons;
}

PinboardTabButton *PinboardTabRow::tabButton(const QUuid &pinboardId) const
{
    return m_buttons.value(pinboardId);
}

PinboardEditView *PinboardTabRow::editView()
{
    if (!m_editView) {
        m_editView = new PinboardEditView(m_content);
        m_editView->hide();
    }
    return m_editView;
}

bool PinboardTabRow::isEditViewShown() const
{
    return m_editView && !m_editView->isHidden();
}

int PinboardTabRow::spacing() const
{
    return m_layout->spacing();
}

bool PinboardTabRow::isScrollable() const
{
    return m_content->sizeHint().width() > viewport()->width();
}

int PinboardTabRow::rowHeight() const
{
    // Always as tall as the name editor, which is taller than a tab: the header keeps its height
    // (and its controls their places) when an edit starts.
    return std::max(m_content->sizeHint().height(), m_editView->height());
}

QSize PinboardTabRow::sizeHint() const
{
    return {m_content->sizeHint().width(), rowHeight()};
}

QSize PinboardTabRow::minimumSizeHint() const
{
    // Narrower than its tabs when the header is short of room: it scrolls instead.
    return {0, rowHeight()};
}

void PinboardTabRow::wheelEvent(QWheelEvent *event)
{
    // Without a vertical range, an ordinary wheel scrolls the tabs sideways.
    const QPoint delta = event->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    QScrollBar *bar = horizontalScrollBar();
    if (step == 0 || bar->maximum() == 0) {
        event->ignore();
        return;
    }
    bar->setValue(bar->value() - step / 2);
    event->accept();
}

} // namespace sw
