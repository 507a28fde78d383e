#pragma once

#include "platform/KeystrokePoster.h"
#include "platform/memory/TestingOnly.h"

#include <QList>

#include <functional>
#include <utility>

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
    void postPaste() override
    {
        ++m_pastes;
        m_watched = false;
    }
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
    // Without setAnswersPings, "cannot tell" at once; with it, the answer waits for
    // answerPing().
    void whenPasteHandled(QObject *context, std::function<void(bool)> handled) override
    {
        Q_UNUSED(context);
        if (!m_answersPings) {
            handled(false);
            return;
        }
        m_pings.append(std::move(handled));
    }
    void watchPasteTarget() override
    {
        ++m_watches;
        m_watched = true;
    }
    // As on X11: nothing is known of the target until it is watched.
    bool pasteTargetRan() override { return m_watched && m_targetRuns; }
    // The text of the keys to be typed again first.
    QString retyped() const { return m_retyped; }

    void setTrusted(bool trusted) { m_trusted = trusted; }
    void setPasteKeys(PasteKeys keys) { m_pasteKeys = keys; }
    void setCanHold(bool canHold) { m_canHold = canHold; }
    void setAnswersPings(bool answers) { m_answersPings = answers; }
    // Whether the paste's target is given processor time from now on.
    void setTargetRuns(bool runs) { m_targetRuns = runs; }
    // Pings asked and not answered yet.
    qsizetype pendingPings() const { return m_pings.size(); }
    // The target has handled the paste: every waiting ping is answered.
    void answerPings()
    {
        const QList<std::function<void(bool)>> pings = std::exchange(m_pings, {});
        for (const auto &handled : pings)
            handled(true);
    }
    int pastes() const { return m_pastes; }
    // How often the last pastes' targets were looked up (watchPasteTarget).
    int watches() const { return m_watches; }
    // What was last offered to terminals' own paste keys.
    PasteboardContent offered() const { return m_offered; }
    int releases() const { return m_releases; }
    QList<quint32> keys() const { return m_keys; }

private:
    bool m_trusted = true;
    bool m_canHold = true;
    bool m_holding = false;
    bool m_targetRuns = false;
    bool m_watched = false;
    int m_watches = 0;
    PasteKeys m_pasteKeys = PasteKeys::ControlV;
    int m_pastes = 0;
    PasteboardContent m_offered;
    int m_releases = 0;
    QList<quint32> m_keys;
    QString m_retyped;
    bool m_answersPings = false;
    QList<std::function<void(bool)>> m_pings;
};

} // namespace sw
