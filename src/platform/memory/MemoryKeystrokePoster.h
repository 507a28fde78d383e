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
    PasteKeys pasteKeysForFocusedWindow() const override
    {
        return m_trusted ? m_pasteKeys : PasteKeys::None;
    }
    void postPaste() override { ++m_pastes; }
    void offerToTerminals(const PasteboardContent &content) override { m_offered = content; }
    void postKey(quint32 carbonKeyCode) override { m_keys.append(carbonKeyCode); }
    bool holdTypedKeys() override
    {
        m_holding = m_canHold;
        return m_holding;
    }
    void releaseHeldKeys() override
    {
        if (m_holding)
            ++m_releases;
        m_holding = false;
    }
    bool isHoldingKeys() const override { return m_holding; }
    void retypeFirst(const QList<GlobalKeyEvent> &keys) override
    {
        for (const GlobalKeyEvent &key : keys)
            m_retyped += key.text;
    }
    // The text of the keys to be typed again first.
    QString retyped() const { return m_retyped; }

    void setTrusted(bool trusted) { m_trusted = trusted; }
    void setPasteKeys(PasteKeys keys) { m_pasteKeys = keys; }
    void setCanHold(bool canHold) { m_canHold = canHold; }
    int pastes() const { return m_pastes; }
    // What was last offered to terminals' own paste keys.
    PasteboardContent offered() const { return m_offered; }
    int releases() const { return m_releases; }
    QList<quint32> keys() const { return m_keys; }

private:
    bool m_trusted = true;
    bool m_canHold = true;
    bool m_holding = false;
    PasteKeys m_pasteKeys = PasteKeys::ControlV;
    int m_pastes = 0;
    PasteboardContent m_offered;
    int m_releases = 0;
    QList<quint32> m_keys;
    QString m_retyped;
};

} // namespace sw
