#pragma once

#include "quickactions/ColorEditorState.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace sw {

class InlineColorEditor;
class Scheduler;

// The colour editor of the selected chip: the inline editor bound to the state, and the two
// forms kept in step. After a channel was assigned it calls syncFromRGB(), after hue,
// saturation or brightness syncFromHSB(), once per assigned value, on the turn after the
// assignment (never inside it), so the thresholds end the exchange. Nothing runs for the values
// the state held when the view was made. Main thread only.
class ColorEditorView : public QWidget
{
    Q_OBJECT
public:
    ColorEditorView(ColorEditorState &state, Scheduler &scheduler, QWidget *parent = nullptr);

    ColorEditorState *state() const { return m_state; }
    InlineColorEditor *editor() const { return m_editor; }

private:
    void valueAssigned(ColorEditorState::Value which);
    void runHandlers();

    QPointer<ColorEditorState> m_state;
    Scheduler &m_scheduler;
    InlineColorEditor *m_editor;
    QList<ColorEditorState::Value> m_pending;
};

} // namespace sw
