#include "ui/AccessibleFactory.h"

#include "ui/SymbolView.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace sw {
namespace {

class PlainWindow : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// A window announces itself as one, not as a filler a screen reader passes over.
TEST(AccessibleFactoryTest, APlainWindowTakesTheRoleItIsGiven)
{
    PlainWindow window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    window.setAccessibleName(QStringLiteral("Preview"));
    giveAccessibleRole(&window, QAccessible::Window);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Window);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Preview"));
}

// A symbol is never read by its symbol's name: a named clickable one is a button that a
// screen reader can press, a decoration an unnamed picture.
TEST(AccessibleFactoryTest, SymbolsAreButtonsOnlyWhenNamedAndClickable)
{
    SymbolView decoration(QStringLiteral("bolt.fill"), 10, PaletteColor::textSecondary);
    QAccessibleInterface *picture = QAccessible::queryAccessibleInterface(&decoration);
    EXPECT_EQ(picture->role(), QAccessible::Graphic);
    EXPECT_EQ(picture->text(QAccessible::Name), QString());

    SymbolView magnifier(QStringLiteral("magnifyingglass"), 13, PaletteColor::textPrimary);
    magnifier.setAttribute(Qt::WA_TransparentForMouseEvents);
    magnifier.setAccessibleName(QStringLiteral("Search"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&magnifier)->role(), QAccessible::Graphic);

    SymbolView close(QStringLiteral("xmark.circle.fill"), 16, PaletteColor::textPrimary);
    close.setAccessibleName(QStringLiteral("Close preview"));
    QSignalSpy clicked(&close, &QAbstractButton::clicked);
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(&close);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Close preview"));
    ASSERT_NE(button->actionInterface(), nullptr);
    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked.size(), 1);
}

} // namespace
} // namespace sw

#include "AccessibleFactoryTest.moc"
