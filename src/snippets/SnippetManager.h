#pragma once

#include "platform/GlobalEventMonitor.h"
#include "snippets/Snippet.h"
#include "snippets/SnippetExpansion.h"
#include "snippets/TypedBuffer.h"

#include <QList>
#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

namespace sw {

class Clock;
class KeystrokePoster;
class PasswordFieldProbe;
class Pasteboard;
class Scheduler;
class UserDefaults;

struct SnippetServices
{
    UserDefaults &defaults;
    Scheduler &scheduler;
    Pasteboard &pasteboard;
    // Null: nothing is typed (the trigger stays, the content is still put on the clipboard).
    KeystrokePoster *keystrokes = nullptr;
    // Null: snippets are kept but never expand.
    GlobalEventMonitor *monitor = nullptr;
    // Null: no field counts as a password field.
    PasswordFieldProbe *passwordFields = nullptr;
    // Null: a stop of the program is not told from a long wait.
    const Clock *clock = nullptr;
};

// The one owner of the snippet list and its stored form ("StashwellSnippets"), and the typing
// watch that expands triggers. Every assignment of the list applies the monitoring rule: keys
// are watched exactly while at least one snippet is enabled. A stored list that cannot be read
// loads as empty, and its raw value is kept under "StashwellSnippets.corrupt" before the first
// save replaces it. Main thread only.
class SnippetManager : public QObject
{
    Q_OBJECT
public:
    static inline const QString StorageKey = QStringLiteral("StashwellSnippets");
    static inline const QString CorruptKey = QStringLiteral("StashwellSnippets.corrupt");

    explicit SnippetManager(const SnippetServices &services, QObject *parent = nullptr);
    ~SnippetManager() override;

    const QList<Snippet> &snippets() const { return m_snippets; }
    // Replaces the list and applies the monitoring rule; does not save.
    void setSnippets(QList<Snippet> snippets);

    void loadSnippets();
    void saveSnippets();
    void updateSnippet(const Snippet &snippet);
    void deleteSnippet(const QUuid &id);
    void upsertRemoteSnippet(const Snippet &snippet);
    void removeSnippet(const QUuid &id);
    void toggleSnippet(const QUuid &id);
    // The archive import: adds the snippets whose id is new and whose trigger neither is taken
    // nor clashes; answers how many were added.
    int mergeImportedSnippets(const QList<Snippet> &imported);

    bool isTriggerTaken(const QString &trigger, std::optional<QUuid> excluding = {}) const;
    // The first trigger that starts with `trigger` or that `trigger` starts with (not equal).
    std::optional<QString> clashingTrigger(const QString &trigger,
                                           std::optional<QUuid> excluding = {}) const;
    int enabledSnippetCount() const;

    bool isMonitoring() const { return m_watch.isActive(); }
    // Where the expansion under way is (Idle: none).
    SnippetExpansion::State expansionState() const;

    std::function<void()> willSimulatePaste;
    std::function<void(const QList<QUuid> &)> onSnippetsDeleted;

    // Updates the typed buffer from one key and expands at most one snippet.
    void handleKeyEvent(const GlobalKeyEvent &event);

Q_SIGNALS:
    void snippetsChanged();

private:
    void applyMonitoringRule();
    void startMonitoring();
    void stopMonitoring();

    SnippetServices m_services;
    QList<Snippet> m_snippets;
    TypedBuffer m_buffer;
    SnippetExpansion *m_expansion;
    GlobalEventMonitor::Watch m_watch;
    QList<QMetaObject::Connection> m_monitorConnections;
    // The unreadable stored value, kept aside at the first save.
    std::optional<QVariant> m_unreadable;
};

} // namespace sw
