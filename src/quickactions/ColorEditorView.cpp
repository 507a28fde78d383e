/*
 * Hosts the inline editor and keeps the state's two colour forms in step. valueAssigned() gathers
 * the assigned values in m_pending, and runHandlers() empties that list on a posted turn and calls
 * the matching sync. The scheduler is held by reference and has to outlive the view.
 */
#include "quickactions/ColorEditorView.h"

#include "platform/Scheduler.h"
#include "quickactions/InlineColorEditor.h"

#include <QVBoxLayout>

#include <utility>

namespace sw {

ColorEditorView::ColorEditorView(ColorEditorState &state, Scheduler &scheduler, QWidget *parent)
    : QWidget(parent)
    , m_state(&state)
    , m_scheduler(scheduler)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_editor = new InlineColorEditor(state, this);
    layout->addWidget(m_editor);
    connect(&state, &ColorEditorState::assigned, this, &ColorEditorView::valueAssigned);
}

void ColorEditorView::valueAssigned(ColorEditorState::Value which)
{
    // Repeated assignments of one value need a single sync, as it reads the value current when it
    // runs.
    if (m_pending.contains(which))
        return;
    // Only the first entry posts a turn, so this test must come before the append.
    if (m_pending.isEmpty())
        m_scheduler.post(this, [this] { runHandlers(); });
    m_pending.append(which);
}

void ColorEditorView::runHandlers()
{
    // Assignments made by these handlers are answered on the next turn.
    const QList<ColorEditorState::Value> changed = std::exchange(m_pending, {});
    for (ColorEditorState::Value which : changed) {
        // Checked for each value, because slots triggered by a sync could destroy the state.
        if (!m_state)
            return;
        switch (which) {
        case ColorEditorState::Value::Red:
        case ColorEditorState::Value::Green:
        case ColorEditorState::Value::Blue:
            m_state->syncFromRGB();
            break;
        case ColorEditorState::Value::Hue:
        case ColorEditorState::Value::Saturation:
        case ColorEditorState::Value::Brightness:
            m_state->syncFromHSB();
            break;
        }
    }
}

} // namespace sw
