/*
 * Shows one information box without blocking, checks its state, text, accessible name and only
 * button, then clicks that button and waits for the box to be deleted.
 */
#include "ui/InformationBox.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QMessageBox>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace sw {
namespace {

// The message that does not take the keyboard: named by its headline, one default OK button,
// not modal, and gone once dismissed.
TEST(InformationBoxTest, AMessageShownWithoutActivatingIsNamedAndGoesWhenDismissed)
{
    const QString text = QStringLiteral("Stashwell is already running");
    // The QPointer turns null when the box is destroyed, so the test can tell a deleted box from
    // one that is merely hidden.
    QPointer<QMessageBox> box =
        InformationBox::showWithoutActivating(text, QStringLiteral("This one waits."));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->informativeText(), QStringLiteral("This one waits."));
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(box.data());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->text(QAccessible::Name), text);

    const QList<QAbstractButton *> buttons = box->buttons();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first()->text(), InformationBox::okButton());
    EXPECT_EQ(box->defaultButton(), buttons.first());
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    // Deletion may come after the click has returned; qWaitFor keeps processing events until it
    // has happened or the time runs out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }));
}

} // namespace
} // namespace sw
