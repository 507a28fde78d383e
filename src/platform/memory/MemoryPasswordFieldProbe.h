#pragma once

#include "platform/PasswordFieldProbe.h"
#include "platform/memory/TestingOnly.h"

#include <QList>
#include <QPointer>

#include <utility>

namespace sw {

// Answers at once with what the test set, or, once holdAnswers() was called, only when the test
// calls answer().
class MemoryPasswordFieldProbe : public PasswordFieldProbe
{
public:
    void askFocusedField(QObject *context, std::function<void(FieldKind)> answer) override
    {
        ++m_questions;
        if (m_holding)
            m_pending.append({QPointer<QObject>(context), std::move(answer)});
        else
            answer(m_kind);
    }

    void setPasswordField(bool password)
    {
        m_kind = password ? FieldKind::Password : FieldKind::Ordinary;
    }
    void setFieldKind(FieldKind kind) { m_kind = kind; }
    int questions() const { return m_questions; }
    void holdAnswers() { m_holding = true; }
    // Answers every question held so far.
    void answer(FieldKind kind)
    {
        for (auto &[context, answer] : std::exchange(m_pending, {})) {
            if (context)
                answer(kind);
        }
    }

private:
    FieldKind m_kind = FieldKind::Ordinary;
    int m_questions = 0;
    bool m_holding = false;
    QList<std::pair<QPointer<QObject>, std::function<void(FieldKind)>>> m_pending;
};

} // namespace sw
