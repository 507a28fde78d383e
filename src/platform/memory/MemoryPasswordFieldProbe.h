#pragma once

#include "platform/PasswordFieldProbe.h"
#include "platform/memory/TestingOnly.h"

namespace sw {

// Answers at once with what the test set.
class MemoryPasswordFieldProbe : public PasswordFieldProbe
{
public:
    void askFocusedField(QObject *, std::function<void(bool)> answer) override
    {
        ++m_questions;
        answer(m_password);
    }

    void setPasswordField(bool password) { m_password = password; }
    int questions() const { return m_questions; }

private:
    bool m_password = false;
    int m_questions = 0;
};

} // namespace sw
