#pragma once

#include "core/ClipboardItem.h"
#include "quickactions/QuickAction.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace sw {

class Pasteboard;
class QuickActionFeedback;
class Scheduler;
class Workspace;

// What the quick actions reach; all outlive the QuickActions object.
struct QuickActionServices
{
    // Quick actions write here and never hand the change count to the history, so the monitor
    // records what they copy as a new clip.
    Pasteboard &pasteboard;
    // Opens mail and call links and reveals files.
    Workspace &workspace;
    QuickActionFeedback &feedback;
    // Runs the views' deferred work (the colour editor's synchronisation, animations).
    Scheduler &scheduler;
};

// Turns what QuickActionAnalyzer::detect() finds in an item into actions, and carries out their
// effects: copying a text, opening a mail or call link, showing a file in the file manager.
// The program keeps one. Main thread only.
class QuickActions : public QObject
{
    Q_OBJECT
public:
    explicit QuickActions(const QuickActionServices &services, QObject *parent = nullptr);

    // Two or three actions per detected kind, in the order of detection; empty when nothing was
    // found. Actions hold this object weakly: once it is gone they do nothing.
    QList<QuickAction> actions(const ClipboardItem &item);

    // Replaces the clipboard with the text as plain text and shows "Copied!".
    void copyToPasteboard(const QString &text);
    // Copies a JSON action's result; without one, leaves the clipboard alone and shows
    // "Invalid JSON".
    void copyJsonResult(const std::optional<QString> &text);
    // Opens prefix + value ("mailto:", "facetime:") with the desktop's handler; nothing happens
    // when that is no valid address or nothing handles it.
    void openURL(const QString &prefix, const QString &value);
    // Shows the path in the file manager without opening it.
    void revealInFinder(const QString &path);

    QuickActionFeedback &feedback() const { return m_services.feedback; }
    Scheduler &scheduler() const { return m_services.scheduler; }

private:
    QuickActionServices m_services;
};

} // namespace sw
