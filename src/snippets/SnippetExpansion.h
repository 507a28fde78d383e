#pragma once

#include "snippets/Snippet.h"

#include <QObject>

#include <chrono>
#include <functional>

namespace sw {

class GlobalEventMonitor;
class KeystrokePoster;
class Pasteboard;
class Scheduler;

// Replaces a just-typed trigger by a snippet's content: erases the trigger with one Backspace per
// character, puts the content on the clipboard (marked transient), posts Ctrl+V, then gives the
// clipboard back what it held before. The earlier content comes back only while our own write is
// still on the clipboard, once the target has read it (or after MaxRestoreDelay), never before
// MinRestoreDelay. Expansions are independent of each other. Main thread only.
class SnippetExpansion : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds PasteDelay{50};
    static constexpr std::chrono::milliseconds MinRestoreDelay{200};
    static constexpr std::chrono::milliseconds MaxRestoreDelay{1000};

    struct Callbacks
    {
        // After each clipboard write (the content, the restore).
        std::function<void()> didWritePasteboard;
        // Right before Ctrl+V is posted.
        std::function<void()> willSimulatePaste;
    };

    // `monitor` may be null: the earlier content then comes back after MinRestoreDelay.
    SnippetExpansion(Scheduler &scheduler, Pasteboard &pasteboard, KeystrokePoster *keystrokes,
                     GlobalEventMonitor *monitor, QObject *parent = nullptr);

    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    void expand(const Snippet &snippet);

private:
    struct Run;
    void erase(qsizetype characters);
    void paste(const std::shared_ptr<Run> &run, const QString &content);
    void restore(const std::shared_ptr<Run> &run);
    void notifyWrite();

    Scheduler &m_scheduler;
    Pasteboard &m_pasteboard;
    KeystrokePoster *m_keystrokes;
    GlobalEventMonitor *m_monitor;
    Callbacks m_callbacks;
};

} // namespace sw
