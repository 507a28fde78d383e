/*
 * Drives a shown combo box with synthetic key and wheel events and checks which of them may change
 * its value. The fixture builds a fresh box for each test, so no test inherits an index or an open
 * list from another. Keys go to the box while the list is closed and to its view once it is open.
 * The tests compare the current index with the activated signal, so a value that moves without a
 * choice is noticed, and then read the chosen value back through the accessibility interfaces.
 */
#include "ui/LabelledComboBox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace sw {
namespace {

class LabelledComboBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The first entry added to an empty combo box becomes the current one, so a test starts at
        // index 0, "Unlimited".
        for (const char *entry : {"Unlimited", "25", "50", "100"})
            box.addItem(QString::fromLatin1(entry));
        box.setAccessibleName(QStringLiteral("Max history size"));
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    }

    // A failed assertion can leave the list open, so it is closed before the box is destroyed.
    void TearDown() override { box.hidePopup(); }

    bool popupShown() const { return box.view()->isVisible(); }

    LabelledComboBox box;
};

// Closed, no key or wheel step changes the value: the arrows and their kin open the list on the
// current entry, letters and the wheel do nothing.
TEST_F(LabelledComboBoxTest, ClosedItChangesByNoKeyNorWheel)
{
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool opens;
    } steps[] = {
        {Qt::Key_Down, Qt::NoModifier, true},     {Qt::Key_Up, Qt::NoModifier, true},
        {Qt::Key_PageDown, Qt::NoModifier, true}, {Qt::Key_End, Qt::NoModifier, true},
        {Qt::Key_Home, Qt::NoModifier, true},     {Qt::Key_Space, Qt::NoModifier, true},
        {Qt::Key_Down, Qt::AltModifier, true},    {Qt::Key_2, Qt::NoModifier, false},
        {Qt::Key_U, Qt::ShiftModifier, false},
    };
    // Index 1 has neighbours on both sides, so a step up or down, or a jump to either end, would
    // show as a changed index.
    box.setCurrentIndex(1);
    QSignalSpy activated(&box, &QComboBox::activated);
    for (const auto &step : steps) {
        SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
        QTest::keyClick(&box, step.key, step.modifiers);
        EXPECT_EQ(box.currentIndex(), 1);
        EXPECT_EQ(popupShown(), step.opens);
        // The list must be closed again before the next key, or that step would find the list of
        // this one still open.
        if (popupShown()) {
            // Escape in the list leaves the value as it was.
            QTest::keyClick(box.view(), Qt::Key_Escape);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !popupShown(); }));
            EXPECT_EQ(box.currentIndex(), 1);
        }
    }
    // One wheel notch is 120, so these are one notch down, one up and three down.
    for (const int delta : {-120, 120, -360}) {
        const QPointF at = QRectF(box.rect()).center();
        QWheelEvent wheel(at, box.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent delivers at once, so the accepted state can be read on the next line. An
        // ignored wheel event is passed on to the parent widget.
        QCoreApplication::sendEvent(&box, &wheel);
        EXPECT_FALSE(wheel.isAccepted()) << "the page around it scrolls";
        EXPECT_EQ(box.currentIndex(), 1) << delta;
    }
    EXPECT_EQ(activated.size(), 0);
}

// Return in the open list chooses; the value is then the combo box's accessible value and text,
// and each change of it is told.
TEST_F(LabelledComboBoxTest, ReturnInTheListChoosesAndTheValueIsRead)
{
    // The first Down opens the list on index 0, the next two move its highlight to 1 and then 2,
    // and Return commits index 2, "50".
    QSignalSpy activated(&box, &QComboBox::activated);
    QTest::keyClick(&box, Qt::Key_Down);
    ASSERT_TRUE(popupShown());
    QTest::keyClick(box.view(), Qt::Key_Down);
    QTest::keyClick(box.view(), Qt::Key_Down);
    EXPECT_EQ(box.currentIndex(), 0) << "moving in the list chooses nothing yet";
    QTest::keyClick(box.view(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popupShown(); }));
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 2);
    EXPECT_EQ(box.currentText(), QStringLiteral("50"));

    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&box);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Max history size"));
    EXPECT_EQ(face->text(QAccessible::Value), QStringLiteral("50"));
    QAccessibleTextInterface *text = face->textInterface();
    ASSERT_NE(text, nullptr) << "a screen reader reads a combo box's value from its text";
    EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("50"));
    // The interface fetched earlier is asked again, so it must read the live value and not a copy
    // taken when it was created.
    box.setCurrentIndex(3);
    EXPECT_EQ(text->text(0, -1), QStringLiteral("100"));
}

} // namespace
} // namespace sw
