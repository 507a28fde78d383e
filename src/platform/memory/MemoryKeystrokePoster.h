#pragma once

#include "platform/KeystrokePoster.h"
#include "platform/memory/TestingOnly.h"

#include <QList>

namespace sw {

// Records posted keystrokes for tests.
class MemoryKeystrokePoster : public KeystrokePoster
{
public:
    bool isTrusted() const override { return m_trusted; }
    void postPaste() override { ++m_pastes; }
    void postKey(quint32 carbonKeyCode) override { m_keys.append(carbonKeyCode); }

    void setTrusted(bool trusted) { m_trusted = trusted; }
    int pastes() const { return m_pastes; }
    QList<quint32> keys() const { return m_keys; }

private:
    bool m_trusted = true;
    int m_pastes = 0;
    QList<quint32> m_keys;
};

} // namespace sw
