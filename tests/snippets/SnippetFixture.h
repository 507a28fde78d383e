/*
 * Gives each snippet test a fresh SnippetManager over in-memory platform parts, with its defaults
 * kept in a temporary directory. A test puts any stored list in place with store(), then calls
 * startManager(), then sends keys through type() and moves time by advancing the scheduler. The
 * manager is handed the other members, so it has to be gone before they are.
 */
#pragma once

#include "platform/KeyCodes.h"
#include "platform/PasteboardTypes.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryGlobalEventMonitor.h"
#include "platform/memory/MemoryKeystrokePoster.h"
#include "platform/memory/MemoryPasswordFieldProbe.h"
#include "platform/memory/MemoryPasteboard.h"
#include "snippets/SnippetManager.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace sw::test {

// A snippet manager over in-memory defaults, clipboard, keys and monitor, on virtual time.
class SnippetFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
    }
    // A derived TearDown must destroy whatever uses the manager before it calls this one.
    void TearDown() override { manager.reset(); }

    SnippetManager &startManager()
    {
        // On a second call the new manager is built before the old one is destroyed, so both
        // briefly share the monitor.
        manager = std::make_unique<SnippetManager>(SnippetServices{
            *defaults, scheduler, pasteboard, &keystrokes, &monitor, &passwordFields, &scheduler});
        return *manager;
    }
    static Snippet snippet(const QString &trigger, const QString &content = QStringLiteral("x"),
                           bool enabled = true)
    {
        Snippet s;
        s.name = trigger;
        s.trigger = trigger;
        s.content = content;
        s.isEnabled = enabled;
        return s;
    }
    void store(const QList<Snippet> &snippets)
    {
        defaults->setValue(SnippetManager::StorageKey, encodeSnippets(snippets));
    }
    // Types text in another application, one key per character.
    // Keys typed into program `targetClient` (0: one the monitor cannot tell).
    void type(const QString &text, quint32 targetClient = 0)
    {
        // The loop goes by UTF-16 code unit, so a character outside the basic plane arrives as two
        // presses.
        for (const QChar c : text)
            monitor.press(std::nullopt, QString(c), {}, 0, targetClient);
    }
    QString clipboardText() const
    {
        return pasteboard.content().stringForType(PasteboardType::String).value_or(QString());
    }

    // Declared before defaults and manager, so the directory outlives both.
    QTemporaryDir dir;
    ManualScheduler scheduler;
    MemoryPasteboard pasteboard;
    MemoryKeystrokePoster keystrokes;
    MemoryGlobalEventMonitor monitor;
    MemoryPasswordFieldProbe passwordFields;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<SnippetManager> manager;
};

} // namespace sw::test
