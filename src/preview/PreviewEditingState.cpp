/*
 * Each setter stores its flag and emits changed() only when the value differs, so setting the same
 * value twice signals once.
 */
#include "preview/PreviewEditingState.h"

namespace sw {

void PreviewEditingState::setEditing(bool editing)
{
    if (m_isEditing == editing)
        return;
    m_isEditing = editing;
    Q_EMIT changed();
}

void PreviewEditingState::setShouldCancelEditing(bool cancel)
{
    if (m_shouldCancelEditing == cancel)
        return;
    m_shouldCancelEditing = cancel;
    Q_EMIT changed();
}

} // namespace sw
