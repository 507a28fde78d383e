#include "platform/KeyCodes.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/qt/QtScheduler.h"
#include "platform/x11/X11KeyboardLayout.h"
#include "platform/x11/XTestKeystrokePoster.h"
#include "support/ScopedEnvironment.h"
#include "support/XvfbSession.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

namespace sw {
namespace {

using test::xdotool;

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// A focused text field in a window of ours, and text on the clipboard.
class PasteKeystrokeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(layout.isValid());
        field.resize(300, 40);
        field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field, 30000));
        field.activateWindow();
        const auto focused = [this] { return field.hasFocus() && field.isActiveWindow(); };
        // On a busy machine the window manager may not hand focus over at once: ask it again.
        if (!waitFor(focused, 2000))
            xdotool({QStringLiteral("windowactivate"), QString::number(field.winId())});
        ASSERT_TRUE(waitFor(focused, 10000));
        QGuiApplication::clipboard()->setText(Pasted);
        ASSERT_TRUE(waitFor([] { return QGuiApplication::clipboard()->text() == Pasted; }));
    }

    void TearDown() override { field.close(); }

    // Events are handled in order: once a key typed after the paste has arrived, any second
    // paste would have arrived too.
    void typeMarker()
    {
        ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("!")}));
        ASSERT_TRUE(waitFor([this] { return field.text().endsWith(u'!'); }));
    }

    bool anyModifierDown() const
    {
        xcb_connection_t *c = layout.connection();
        xcb_query_keymap_reply_t *keys = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
        xcb_get_modifier_mapping_reply_t *mapping =
            xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
        bool down = false;
        if (keys && mapping) {
            const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping);
            for (int i = 0; i < 8 * mapping->keycodes_per_modifier; ++i) {
                const xcb_keycode_t k = codes[i];
                down = down || (k && (keys->keys[k / 8] & (1u << (k % 8))));
            }
        }
        std::free(keys);
        std::free(mapping);
        return down;
    }

    inline static const QString Pasted = QStringLiteral("Stashwell paste 42");
    X11KeyboardLayout layout;
    QtScheduler scheduler;
    XTestKeystrokePoster poster{layout, scheduler};
    QLineEdit field;
};

TEST_F(PasteKeystrokeTest, FocusedFieldReceivesExactlyOnePaste)
{
    ASSERT_TRUE(poster.isTrusted());
    poster.postPaste();
    EXPECT_TRUE(waitFor([this] { return field.text() == Pasted; }));
    typeMarker();
    EXPECT_EQ(field.text(), Pasted + QStringLiteral("!"));
}

TEST_F(PasteKeystrokeTest, HeldModifiersStayHeldAndThePasteStillArrives)
{
    // Ctrl+Shift+V would not paste in a text field: with Shift held the paste is Shift+Insert.
    for (const char *modifier : {"shift", "ctrl", "alt"}) {
        SCOPED_TRACE(modifier);
        field.clear();
        const QString name = QString::fromLatin1(modifier);
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), name}));
        poster.postPaste();
        EXPECT_TRUE(waitFor([this] { return field.text() == Pasted; }))
            << field.text().toStdString();
        EXPECT_TRUE(anyModifierDown()) << "the user's key was let go";
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), name}));
        ASSERT_TRUE(waitFor([this] { return !anyModifierDown(); }));
        typeMarker();
        EXPECT_EQ(field.text(), Pasted + QStringLiteral("!"));
    }
}

// Another program lets go of a modifier just as the paste reads it (xdotool's "key ctrl+v" does
// so a few milliseconds after the V): the paste must not press it again for good.
TEST_F(PasteKeystrokeTest, AModifierLetGoDuringThePasteDoesNotStayDown)
{
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt")}));
    ASSERT_TRUE(waitFor([this] { return anyModifierDown(); }));
    QProcess release;
    poster.setAfterReadingModifiersForTesting([&release] {
        release.start(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("alt")});
        ASSERT_TRUE(release.waitForStarted(5000));
        // Done at once unless the paste holds the server, when it waits for the paste's keys.
        release.waitForFinished(300);
    });
    poster.postPaste();
    poster.setAfterReadingModifiersForTesting({});
    ASSERT_TRUE(waitFor([&release] { return release.state() == QProcess::NotRunning; }, 10000));
    EXPECT_TRUE(waitFor([this] { return field.text() == Pasted; })) << field.text().toStdString();
    EXPECT_TRUE(waitFor([this] { return !anyModifierDown(); })) << "a modifier stayed down";
    typeMarker();
    EXPECT_EQ(field.text(), Pasted + QStringLiteral("!"));
}

TEST_F(PasteKeystrokeTest, HeldKeysComeAfterThePostedOnesInTheOrderTyped)
{
    field.setText(QStringLiteral("x"));
    field.end(false);
    ASSERT_TRUE(poster.holdTypedKeys());
    // A capital typed with Shift, then a key after the user let go of it.
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("a"), QStringLiteral("shift+b"),
                         QStringLiteral("c")}));
    QTest::qWait(0);
    EXPECT_EQ(field.text(), QStringLiteral("x")) << "held keys reached the field";
    poster.postKey(CarbonKey::Delete);
    poster.postPaste();
    poster.releaseHeldKeys();
    EXPECT_FALSE(poster.isHoldingKeys());
    EXPECT_TRUE(waitFor([this] { return field.text() == Pasted + QStringLiteral("aBc"); }))
        << field.text().toStdString();
    EXPECT_FALSE(anyModifierDown());
}

// The keyboard is never taken for good: a hold nobody ends ends by itself, and only its own
// bound ends it, never that of a hold before it (virtual time).
TEST_F(PasteKeystrokeTest, AHoldEndsAtItsOwnBoundOnly)
{
    using namespace std::chrono_literals;
    constexpr auto bound = 32s;
    ManualScheduler time;
    XTestKeystrokePoster holder{layout, time};
    field.setText(QStringLiteral("x"));
    field.end(false);
    ASSERT_TRUE(holder.holdTypedKeys());
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("a")}));
    time.advance(20s);
    ASSERT_TRUE(holder.isHoldingKeys());
    holder.releaseHeldKeys();
    ASSERT_TRUE(waitFor([this] { return field.text() == QStringLiteral("xa"); }))
        << field.text().toStdString();

    ASSERT_TRUE(holder.holdTypedKeys());
    ASSERT_TRUE(xdotool({QStringLiteral("type"), QStringLiteral("b")}));
    // The first hold's bound passes.
    time.advance(bound - 20s + 1s);
    EXPECT_TRUE(holder.isHoldingKeys()) << "an earlier hold's bound ended this one";
    QTest::qWait(0);
    EXPECT_EQ(field.text(), QStringLiteral("xa")) << "held keys reached the field";
    time.advance(20s - 2s);
    EXPECT_TRUE(holder.isHoldingKeys());
    time.advance(1s);
    EXPECT_FALSE(holder.isHoldingKeys());
    EXPECT_TRUE(waitFor([this] { return field.text() == QStringLiteral("xab"); }))
        << field.text().toStdString();
}

// The paste's target is looked up only when watched, through the X server's own record of the
// window's client where the window names no process; a program given processor time since
// (this one, working) ran.
TEST_F(PasteKeystrokeTest, AWatchedPasteTargetIsFoundWithOrWithoutItsProcessProperty)
{
    for (const bool namesItsProcess : {true, false}) {
        SCOPED_TRACE(namesItsProcess);
        if (!namesItsProcess) {
            xcb_connection_t *c = layout.connection();
            const QByteArray name("_NET_WM_PID");
            auto *atom = xcb_intern_atom_reply(
                c, xcb_intern_atom(c, 1, uint16_t(name.size()), name.constData()), nullptr);
            ASSERT_NE(atom, nullptr);
            xcb_delete_property(c, xcb_window_t(field.winId()), atom->atom);
            std::free(atom);
            xcb_flush(c);
        }
        poster.postPaste();
        ASSERT_TRUE(waitFor([this] { return field.text().endsWith(Pasted); }));
        EXPECT_FALSE(poster.pasteTargetRan()) << "looked up before it was watched";
        poster.watchPasteTarget();
        EXPECT_TRUE(waitFor([this] {
            QElapsedTimer work;
            work.start();
            while (work.elapsed() < 30) {
            }
            return poster.pasteTargetRan();
        })) << "the target's process was not found";
    }
}

TEST_F(PasteKeystrokeTest, PostedKeyIsTypedAtItsPosition)
{
    field.setText(QStringLiteral("ab"));
    field.end(false);
    poster.postKey(CarbonKey::Delete);
    EXPECT_TRUE(waitFor([this] { return field.text() == QStringLiteral("a"); }));
}

TEST_F(PasteKeystrokeTest, WaylandSessionIsNotTrusted)
{
    {
        test::ScopedEnvironment env;
        env.set("XDG_SESSION_TYPE", "wayland");
        env.set("WAYLAND_DISPLAY", "wayland-0");
        EXPECT_FALSE(poster.isTrusted());
    }
    {
        // A Wayland display left over in an X session does not make it one.
        test::ScopedEnvironment env;
        env.set("XDG_SESSION_TYPE", "x11");
        env.set("WAYLAND_DISPLAY", "wayland-0");
        EXPECT_TRUE(poster.isTrusted());
    }
}

} // namespace
} // namespace sw
