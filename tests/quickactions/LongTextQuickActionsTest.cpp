#include "QuickActionsFixture.h"

#include "core/HistoryStore.h"
#include "core/LongTextFile.h"
#include "core/RTFStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace sw {
namespace {

class LongTextQuickActionsTest : public test::QuickActionsFixture
{
};

// An action on a long item that only the history file holds works on the whole text.
TEST_F(LongTextQuickActionsTest, ActionsReadTheWholeText)
{
    QString whole = QStringLiteral("    if (a) {\n");
    while (whole.size() < 120000)
        whole += QStringLiteral("        call(\"x\", \u00e9);\n");
    whole += QStringLiteral("    }\n");
    QString dedented = whole;
    dedented.replace(QStringLiteral("\n    "), QStringLiteral("\n"));
    dedented = dedented.mid(4).trimmed();

    QTemporaryDir dir;
    RTFStore rtf(dir.path());
    const QString path = dir.filePath(QStringLiteral("history.json"));
    ClipboardItem original = test::textItem(whole);
    original.timestamp = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    HistoryStore(path, rtf, scheduler, scheduler).saveNow({original});
    const QList<ClipboardItem> loaded = HistoryStore(path, rtf, scheduler, scheduler).load();
    ASSERT_EQ(loaded.size(), 1);
    ASSERT_FALSE(loaded.first().content.isHeld());

    ASSERT_TRUE(run(loaded.first(), QStringLiteral("Copy Without Indentation")));
    EXPECT_TRUE(clipboardText() == dedented);

    // Offered while the text could be read; chosen once it cannot: nothing is copied, and the
    // bar says why.
    const QList<QuickAction> offered = quickActions.actions(loaded.first());
    ASSERT_EQ(::truncate(QFile::encodeName(dir.filePath(LongTextFile::StoreName)).constData(), 0),
              0);
    pasteboard.simulateCopy(PasteboardContent());
    const qint64 before = pasteboard.changeCount();
    for (const QuickAction &action : offered) {
        if (action.title == QStringLiteral("Copy Without Indentation"))
            action.action(loaded.first());
    }
    scheduler.runPending();
    EXPECT_EQ(pasteboard.changeCount(), before);
    EXPECT_EQ(feedback.message(), WholeText::unreadableWhy());
    // Nor is any action offered on it now.
    QuickActionAnalyzer::clearDetectionCache();
    EXPECT_TRUE(quickActions.actions(loaded.first()).isEmpty());
}

} // namespace
} // namespace sw
