/*
 * Keeps one inline edit between the row's editor and the pinboard store. Keystrokes and colours
 * arrive through the editor's callbacks and stay in this object until save() hands them to the
 * manager. Starting and ending change the state first, then emit tabsChanged so a listener can
 * rebuild the row, and emit editingChanged last. recolor() writes at once and needs no edit.
 */
#include "drawer/tabs/PinboardEditing.h"

#include "core/PinboardManager.h"
#include "drawer/tabs/PinboardEditView.h"
#include "drawer/tabs/PinboardTabRow.h"

#include <QLineEdit>

#include <algorithm>

namespace sw {

PinboardEditing::PinboardEditing(PinboardManager *pinboards, PinboardTabRow &tabs,
                                 QWidget &focusHome)
    : m_pinboards(pinboards)
    , m_tabs(tabs)
    , m_focusHome(focusHome)
{
    // The order follows the fields of Callbacks. A typed name is only recorded, as the field
    // already shows it; a colour goes back to the editor through setColor(). A focus report
    // outside an edit counts as false.
    m_tabs.editView()->setCallbacks(
        {[this](const QString &name) { m_name = name; },
         [this](PinboardColor color) { setColor(color); },
         [this](bool focused) { m_nameFocused = focused && m_pinboard.has_value(); },
         [this] { save(); }, [this] { cancel(); }});
}

PinboardEditing::~PinboardEditing()
{
    // The editor's field loses its focus as the window goes; nobody is left to hear it.
    m_tabs.editView()->setCallbacks({});
}

void PinboardEditing::setName(const QString &name)
{
    m_name = name;
    m_tabs.editView()->setName(name);
}

void PinboardEditing::setColor(PinboardColor color)
{
    m_color = color;
    m_tabs.editView()->setColor(color);
}

void PinboardEditing::start(const Pinboard &pinboard)
{
    m_pinboard = pinboard;
    m_name = pinboard.name;
    m_color = pinboard.color;
    m_nameFocused = true;
    // The check below needs the rebuild to happen inside this emit, since it is setTabs() that
    // shows the editor.
    Q_EMIT tabsChanged();
    if (m_tabs.isEditViewShown()) {
        m_tabs.editView()->setFocused(true);
        // Typing replaces the name ("Untitled" for a new pinboard) rather than adding to it.
        m_tabs.editView()->nameField()->selectAll();
    }
    Q_EMIT editingChanged(true);
}

void PinboardEditing::end()
{
    // Read before the rebuild, which hides the editor and so takes the focus from its field.
    const bool focused = m_tabs.editView()->nameField()->hasFocus();
    m_pinboard.reset();
    m_nameFocused = false;
    Q_EMIT tabsChanged();
    // The hidden field's focus goes back to the drawer, whose key handling takes over again.
    if (focused)
        m_focusHome.setFocus(Qt::OtherFocusReason);
    Q_EMIT editingChanged(false);
}

void PinboardEditing::save()
{
    if (!m_pinboard)
        return;
    Pinboard updated = currentRecord(*m_pinboard);
    // Only an empty name falls back; a name of blanks is kept as typed.
    updated.name = m_name.isEmpty() ? QStringLiteral("Untitled") : m_name;
    updated.color = m_color;
    if (m_pinboards)
        m_pinboards->update(updated);
    // updated is a separate copy, so it outlives the reset of m_pinboard.
    end();
    Q_EMIT stored(updated);
}

void PinboardEditing::cancel()
{
    if (m_pinboard)
        end();
}

bool PinboardEditing::endIfMissing(const QList<Pinboard> &pinboards)
{
    // Only ids are compared, so a pinboard renamed elsewhere keeps its edit open.
    if (!m_pinboard || std::any_of(pinboards.cbegin(), pinboards.cend(),
                                   [this](const Pinboard &b) { return b.id == m_pinboard->id; }))
        return false;
    end();
    return true;
}

std::optional<QUuid> PinboardEditing::editedTab(bool searching) const
{
    if (!m_pinboard || searching)
        return std::nullopt;
    return m_pinboard->id;
}

void PinboardEditing::fillEditor()
{
    m_tabs.editView()->setName(m_name);
    m_tabs.editView()->setColor(m_color);
}

void PinboardEditing::recolor(const Pinboard &pinboard, PinboardColor color)
{
    Pinboard updated = currentRecord(pinboard);
    updated.color = color;
    if (m_pinboards)
        m_pinboards->update(updated);
    Q_EMIT stored(updated);
}

// Falls back to the caller's copy when there is no manager or it does not list the id.
Pinboard PinboardEditing::currentRecord(const Pinboard &pinboard) const
{
    if (m_pinboards) {
        for (const Pinboard &board : m_pinboards->pinboards()) {
            if (board.id == pinboard.id)
                return board;
        }
    }
    return pinboard;
}

} // namespace sw
