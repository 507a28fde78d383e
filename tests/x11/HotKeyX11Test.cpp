#include "platform/KeyCodes.h"
#include "platform/x11/X11EarlyHotKey.h"
#include "platform/x11/X11HotKeyService.h"
#include "platform/x11/X11KeyboardLayout.h"
#include "support/XvfbSession.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace sw {
namespace {

using test::xdotool;
using test::XvfbSession;

constexpr quint32 Cmd = CarbonModifier::Command;
constexpr quint32 Shift = CarbonModifier::Shift;

// Presses keys as a user would. xdotool has finished when it returns, and a round trip on our
// connection comes after the events those keys sent us; the short wait lets Qt hand them on.
void pressKeys(const QString &keys)
{
    ASSERT_TRUE(xdotool({QStringLiteral("key"), keys}));
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    QTest::qWait(100);
}

bool waitUntil(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 5000);
}

// A second X client, for combinations another program holds.
class OtherClient
{
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_connection); }

    bool grab(quint8 keycode, quint16 modifiers)
    {
        xcb_generic_error_t *error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 0, m_root, modifiers, keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
};

class HotKeyX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
        ASSERT_TRUE(layout.isValid());
        ASSERT_NE(layout.modifierMasks().super, 0);
    }

    HotKeyService::Handler counter(int &count, QThread **thread = nullptr)
    {
        return [&count, thread] {
            ++count;
            if (thread)
                *thread = QThread::currentThread();
        };
    }

    quint16 xModifiers(quint32 carbon) const
    {
        quint16 mask = 0;
        if (carbon & Shift)
            mask |= XCB_MOD_MASK_SHIFT;
        if (carbon & Cmd)
            mask |= layout.modifierMasks().super;
        return mask;
    }

    X11KeyboardLayout layout;
    X11HotKeyService service{layout};
};

TEST_F(HotKeyX11Test, ShiftSuperAReachesTheHandlerOnTheMainThread)
{
    int presses = 0;
    QThread *thread = nullptr;
    HotKeyHandle handle =
        service.registerHotKey(CarbonKey::A, Cmd | Shift, counter(presses, &thread));
    ASSERT_TRUE(handle.isRegistered());

    pressKeys(QStringLiteral("super+shift+a"));
    EXPECT_TRUE(waitUntil([&] { return presses == 1; }));
    EXPECT_EQ(thread, QCoreApplication::instance()->thread());

    // Other combinations of the same key do not count (events arrive in order, so the count
    // after the next real press shows it); Caps Lock does not get in the way.
    pressKeys(QStringLiteral("shift+a"));
    pressKeys(QStringLiteral("super+a"));
    pressKeys(QStringLiteral("Caps_Lock"));
    pressKeys(QStringLiteral("super+shift+a"));
    pressKeys(QStringLiteral("Caps_Lock"));
    EXPECT_TRUE(waitUntil([&] { return presses >= 2; }));
    EXPECT_EQ(presses, 2);

    handle.release();
    pressKeys(QStringLiteral("super+shift+a"));
    EXPECT_EQ(presses, 2);
}

TEST_F(HotKeyX11Test, RegisteringAgainThenReleasingTheOldKeepsTheShortcut)
{
    int oldPresses = 0;
    int newPresses = 0;
    HotKeyHandle handle = service.registerHotKey(CarbonKey::A, Cmd | Shift, counter(oldPresses));
    // What a shortcut setting that is sent again unchanged does: the new registration replaces
    // the old one in the same handle.
    handle = service.registerHotKey(CarbonKey::A, Cmd | Shift, counter(newPresses));
    ASSERT_TRUE(handle.isRegistered());

    pressKeys(QStringLiteral("super+shift+a"));
    EXPECT_TRUE(waitUntil([&] { return newPresses == 1; }));
    EXPECT_EQ(oldPresses, 0);

    // Once the last registration goes, the combination is free for other programs again.
    handle.release();
    OtherClient other;
    const quint8 keycode = quint8(*layout.nativeKeyCode(CarbonKey::A));
    EXPECT_TRUE(other.grab(keycode, xModifiers(Cmd | Shift)));
}

TEST_F(HotKeyX11Test, CombinationHeldByAnotherProgramIsRefusedSilently)
{
    OtherClient other;
    const quint8 keycode = quint8(*layout.nativeKeyCode(CarbonKey::C));
    ASSERT_TRUE(other.grab(keycode, xModifiers(Cmd | Shift)));

    int presses = 0;
    HotKeyHandle refused = service.registerHotKey(CarbonKey::C, Cmd | Shift, counter(presses));
    EXPECT_FALSE(refused.isRegistered());
    HotKeyHandle free = service.registerHotKey(CarbonKey::Digit4, Cmd | Shift, counter(presses));
    EXPECT_TRUE(free.isRegistered());
    pressKeys(QStringLiteral("super+shift+4"));
    EXPECT_TRUE(waitUntil([&] { return presses == 1; }));
}

TEST_F(HotKeyX11Test, GrabsFollowAKeymapWithOtherKeyCodes)
{
    int presses = 0;
    HotKeyHandle handle = service.registerHotKey(CarbonKey::LeftArrow, Cmd, counter(presses));
    ASSERT_TRUE(handle.isRegistered());
    const quint32 before = *layout.nativeKeyCode(CarbonKey::LeftArrow);

    // The older XFree86 key codes put the arrow keys elsewhere. The session's other tests need
    // the evdev key codes back, whatever happens here.
    struct RestoreKeyCodes
    {
        ~RestoreKeyCodes()
        {
            XvfbSession::run(QStringLiteral("setxkbmap"),
                             {QStringLiteral("-keycodes"), QStringLiteral("evdev")});
        }
    } restore;
    int rc = -1;
    XvfbSession::run(QStringLiteral("setxkbmap"),
                     {QStringLiteral("-keycodes"), QStringLiteral("xfree86")}, 5000, {}, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_TRUE(waitUntil([&] { return *layout.nativeKeyCode(CarbonKey::LeftArrow) != before; }));
    pressKeys(QStringLiteral("super+Left"));
    EXPECT_TRUE(waitUntil([&] { return presses == 1; }));

    XvfbSession::run(QStringLiteral("setxkbmap"),
                     {QStringLiteral("-keycodes"), QStringLiteral("evdev")}, 5000, {}, &rc);
    ASSERT_TRUE(waitUntil([&] { return *layout.nativeKeyCode(CarbonKey::LeftArrow) == before; }));
    pressKeys(QStringLiteral("super+Left"));
    EXPECT_TRUE(waitUntil([&] { return presses == 2; }));
}

// The shortcut held on a connection of its own before the program's hot keys exist: presses made
// meanwhile reach no window and are told at the hand-over, after which the service holds the
// combination and has its later presses; one another program holds is simply not held.
TEST_F(HotKeyX11Test, AnEarlyGrabHandsItsPressesAndTheCombinationToTheService)
{
    const struct
    {
        const char *what;
        int pressesBefore;
        bool heldByAnother;
    } cases[] = {
        {"pressed while held", 1, false},
        {"pressed twice while held", 2, false},
        {"not pressed", 0, false},
        {"held by another program", 1, true},
    };
    const quint8 keycode = quint8(*layout.nativeKeyCode(CarbonKey::A));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<OtherClient> other;
        if (c.heldByAnother) {
            other.emplace();
            ASSERT_TRUE(other->grab(keycode, xModifiers(Cmd | Shift)));
        }
        X11EarlyHotKey early(CarbonKey::A, Cmd | Shift);
        EXPECT_EQ(early.isHeld(), !c.heldByAnother);
        for (int i = 0; i < c.pressesBefore; ++i)
            pressKeys(QStringLiteral("super+shift+a"));

        int presses = 0;
        HotKeyHandle handle;
        const bool pressed = early.handOver(
            [&] { handle = service.registerHotKey(CarbonKey::A, Cmd | Shift, counter(presses)); });
        EXPECT_FALSE(early.isHeld());
        EXPECT_EQ(pressed, c.pressesBefore > 0 && !c.heldByAnother);
        EXPECT_EQ(handle.isRegistered(), !c.heldByAnother) << "the service got the combination";
        QTest::qWait(100);
        EXPECT_EQ(presses, 0) << "a press before the hand-over reached the service too";
        if (c.heldByAnother)
            continue;
        pressKeys(QStringLiteral("super+shift+a"));
        EXPECT_TRUE(waitUntil([&] { return presses == 1; }));
        QTest::qWait(100);
        EXPECT_EQ(presses, 1);
    }
}

} // namespace
} // namespace sw
