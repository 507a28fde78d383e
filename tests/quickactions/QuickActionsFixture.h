/*
 * Shared base for the quick action tests: it builds clipboard items and runs actions against
 * in-memory services with a hand-driven clock. run() looks an action up by its title, calls it
 * with the item and then lets the scheduler do its pending work, after which a test can read the
 * clipboard, the workspace or the feedback message.
 */
#pragma once

#include "platform/PasteboardTypes.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWorkspace.h"
#include "quickactions/QuickActionAnalyzer.h"
#include "quickactions/QuickActionFeedback.h"
#include "quickactions/QuickActions.h"

#include <gtest/gtest.h>

namespace sw::test {

inline ClipboardItem
textItem(const QString &content,
         ClipboardItem::ClipboardType type = ClipboardItem::ClipboardType::Text)
{
    ClipboardItem item;
    item.content = content;
    item.type = type;
    return item;
}

// Quick actions over an in-memory clipboard and desktop, on virtual time.
class QuickActionsFixture : public ::testing::Test
{
protected:
    void SetUp() override { QuickActionAnalyzer::clearDetectionCache(); }
    void TearDown() override { QuickActionAnalyzer::clearDetectionCache(); }

    QStringList titles(const ClipboardItem &item)
    {
        QStringList list;
        for (const QuickAction &action : quickActions.actions(item))
            list.append(action.title);
        return list;
    }

    // Runs the action with that title; false when the item has none.
    bool run(const ClipboardItem &item, const QString &title)
    {
        // The list is built anew on each call, and the first action with the title is taken.
        for (const QuickAction &action : quickActions.actions(item)) {
            if (action.title == title) {
                action.action(item);
                scheduler.runPending();
                return true;
            }
        }
        return false;
    }

    QString clipboardText() const
    {
        // A clipboard without a string and one with an empty string both read as empty here; use
        // the pasteboard directly to tell them apart.
        return pasteboard.content().stringForType(PasteboardType::String).value_or(QString());
    }

    // The order matters: feedback refers to the scheduler, and quickActions to all four before it.
    // Members are destroyed in reverse, so those that hold references go first.
    ManualScheduler scheduler;
    MemoryPasteboard pasteboard;
    MemoryWorkspace workspace;
    QuickActionFeedback feedback{scheduler};
    QuickActions quickActions{QuickActionServices{pasteboard, workspace, feedback, scheduler}};
};

} // namespace sw::test
