#include "QuickActionsFixture.h"

#include "core/HistoryStore.h"
#include "core/RTFStore.h"

#include <QTemporaryDir>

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
}

} // namespace
} // namespace sw
