#pragma once

#include <QObject>

namespace sw {

// The preview's pair of editing flags, shared by the panel, its view and the shell's key
// handling. The preview has no in-place editing, so isEditing stays false unless a caller sets
// it; shouldCancelEditing is the shell's request to leave such editing. Main thread only.
class PreviewEditingState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool isEditing() const { return m_isEditing; }
    void setEditing(bool editing);
    bool shouldCancelEditing() const { return m_shouldCancelEditing; }
    void setShouldCancelEditing(bool cancel);

Q_SIGNALS:
    void changed();

private:
    bool m_isEditing = false;
    bool m_shouldCancelEditing = false;
};

} // namespace sw
