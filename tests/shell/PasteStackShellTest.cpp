#include "core/ClipboardManager.h"
#include "pastestack/PasteStackManager.h"
#include "pastestack/PasteStackPanel.h"
#include "pastestack/PasteStackView.h"
#include "platform/KeyCodes.h"
#include "platform/PasteboardTypes.h"
#include "platform/UserDefaults.h"
#include "platform/memory/ManualScheduler.h"
#include "platform/memory/MemoryDisplayInstanceClaim.h"
#include "platform/memory/MemoryGlobalEventMonitor.h"
#include "platform/memory/MemoryHotKeyService.h"
#include "platform/memory/MemoryKeystrokePoster.h"
#include "platform/memory/MemoryPasteboard.h"
#include "platform/memory/MemoryWindowServices.h"
#include "platform/memory/MemoryWorkspace.h"
#include "shell/AppDelegate.h"
#include "shell/OtherInstanceNotice.h"
#include "shell/PasteStackController.h"
#include "snippets/SnippetManager.h"
#include "support/FakeActiveWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace sw {
namespace {

using namespace std::chrono_literals;

// The window is the focused one (a tool window counts as active before it is).
bool stackWindowFocused(const QWidget *window)
{
    return QTest::qWaitFor(
        [window] { return QGuiApplication::focusWindow() == window->windowHandle(); });
}

// The delegate with in-memory platform objects, the global monitor included.
class PasteStackShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        defaults =
            std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("config/defaults.json")));
        defaults->setValue(AppDelegate::HasSeenWelcomeKey, true);
    }
    void TearDown() override
    {
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void launch()
    {
        PlatformServices services{
            scheduler, scheduler, pasteboard, workspace,
            *defaults, nullptr,   nullptr,    dir.filePath(QStringLiteral("data"))};
        services.hotKeys = &hotKeys;
        services.keystrokes = &keystrokes;
        services.windows = &windows;
        services.globalEvents = &monitor;
        services.activeWindow = &active;
        services.displayClaim = &displayClaim;
        delegate = std::make_unique<AppDelegate>(services);
        delegate->applicationDidFinishLaunching();
        scheduler.runPending();
    }

    void pressPasteStackHotKey()
    {
        ASSERT_EQ(hotKeys.press(CarbonKey::C, CarbonModifier::Command | CarbonModifier::Shift), 1);
        scheduler.runPending();
    }
    void copyText(const QString &text)
    {
        PasteboardContent c;
        c.setString(PasteboardType::String, text);
        pasteboard.simulateCopy(c);
        scheduler.advance(120ms);
    }
    void pressCtrl(quint32 key)
    {
        monitor.press(key, QString(QChar(key == CarbonKey::V ? 0x16 : 0x03)), Qt::ControlModifier);
    }
    QString clipboardText() const
    {
        return pasteboard.content().stringForType(PasteboardType::String).value_or(QString());
    }
    PasteStackController &stack() { return *delegate->pasteStack(); }

    QTemporaryDir dir;
    ManualScheduler scheduler;
    MemoryPasteboard pasteboard;
    MemoryWorkspace workspace;
    MemoryHotKeyService hotKeys;
    MemoryKeystrokePoster keystrokes;
    MemoryWindowServices windows;
    MemoryGlobalEventMonitor monitor;
    test::FakeActiveWindow active;
    MemoryDisplayInstanceClaim displayClaim;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(PasteStackShellTest, HotKeyOpensAndClosesTheStackAndItsKeyWatch)
{
    launch();
    EXPECT_FALSE(monitor.isListening());
    pressPasteStackHotKey();
    ASSERT_TRUE(stack().isOpen());
    EXPECT_TRUE(stack().manager().isActive());
    EXPECT_TRUE(monitor.isListening());
    EXPECT_EQ(stack().panel()->width(), PasteStackPanel::PanelWidth);

    pressPasteStackHotKey();
    EXPECT_FALSE(stack().isOpen());
    EXPECT_FALSE(stack().manager().isActive());
    EXPECT_FALSE(monitor.isListening());
}

// Each row is a script: "^v" Ctrl+V (into program 1, stamped with the time), "^+v"
// Ctrl+Shift+V, "!v" Alt+V, "v" a plain V, "r" the target reads our clipboard with no time,
// "rN" with the N-th paste key's time, "o" another program reads it, "+N" N ms pass, "=X" the
// clipboard holds X, "sN=X" a request of the target for the text with the N-th key's time (s0:
// no time, s-: before the first key) gets X, "tN=X" the same for the list of formats (or a
// format we lack), which hands nothing out, "o=X" and "ot=X" another program's request for the
// text or the list gets X. A held key repeats unseen: "u" the V key goes up, "s@N=X" and "t@N=X"
// requests of the target stamped N ms after the first key, "r@N" the target reads with that
// stamp.
TEST_F(PasteStackShellTest, CtrlVElsewhereMovesOnOnceTheTargetHasTakenThePaste)
{
    const struct
    {
        const char *name;
        const char *script;
        int items = 3;
    } cases[] = {
        {"read at once", "^v +40 r +49 =A +1 =B +5000 =B"},
        {"read late by a busy target", "^v +1500 =A r +49 =A +1 =B +5000 =B"},
        {"never read: pasted from a cache", "^v +1999 =A +1 =B +5000 =B"},
        {"a read before the paste key is someone else's", "r +10 ^v +1999 =A +1 =B"},
        {"two formats read for one paste", "^v +10 r +30 r +49 =A +1 =B +5000 =B"},
        {"two pastes before their reads", "^v +100 ^v +100 =A r +50 =B r +50 =C"},
        {"a paste taken late, the next one at once", "^v +1000 r +50 =B ^v +10 r +50 =C"},
        {"ctrl+shift+v", "^+v +10 r +50 =B"},
        {"v without ctrl, or with alt", "v +10 r +3000 =A !v +10 r +3000 =A"},
        {"another program's reads never move it on", "^v +10 o +49 o +49 =A r1 +50 =B o +3000 =B"},
        {"keys 20 ms apart: each paste its own copy",
         "^v +20 ^v +20 ^v s1=A s2=B s3=C o=A r1 r2 r3 +50 =C"},
        {"a second format read late by a taken paste",
         "^v +10 r1 +50 =B ^v s1=A s2=B r1 +50 =B r2 +50 =C"},
        {"a read after the deadline still gets its own copy", "^v +2000 =B s1=A r1 +50 =B"},
        {"requests with no time: the oldest paste not taken", "^v +20 ^v s0=A r +50 =B s0=B"},
        {"a request stamped before every paste belongs to none", "+10 ^v +10 r1 +50 =B s-=B"},
        {"a held key: a repeat asking before the first paste is read gets the next item",
         "^v +300 s@300=B s1=A +40 s@340=C r1 r@300 +50 =C"},
        {"a held key: a repeat after the first paste was taken", "^v +10 r1 +50 =B +240 s@300=B "
                                                                 "r@300 +50 =C"},
        {"a repeat's read that comes after the key went up", "^v +310 u +10 s@300=B r1 r@300 "
                                                             "+50 =C"},
        {"a read stamped after the key went up is no repeat", "^v +10 r1 +50 =B u +250 s@300=A "
                                                              "r@300 +3000 =B"},
        {"another key stops the repeat", "^v +100 v +200 s@300=A r@300 +50 =B"},
        {"another program's later read is no repeat", "^v +300 o=A s@300=B"},
        {"a stamp sooner than the repeat delay is the program's own", "^v s1=A +5 s@5=A r1 r@5 "
                                                                      "+50 =B"},
        {"and one sooner than the interval after a repeat", "^v +300 s@300=B +10 s@310=B r1 "
                                                            "r@300 r@310 +50 =C"},
        // A busy program asks for each paste in three steps (a format of its own, the list, the
        // text), stamping each with the newest key it has handled: a repeat's first step comes
        // before the reads of the paste before it, stamped later than them all.
        {"a busy text view: a repeat asks before the paste before it reads",
         "^v t1=A +300 t@300=B t@300=A s@300=A t@300=B s@300=B +40 t@340=C t@340=C s@340=C "
         "+40 t@380=D +40 t@420=E t@420=D s@420=D t@420=E s@420=E u r@300 r@300 r@340 r@420 "
         "r@420 +50 =F",
         6},
        {"and two repeats ahead of it",
         "^v t1=A +300 t@300=B +40 t@340=C t@340=A s@340=A "
         "t@340=B s@340=B t@340=C s@340=C +50 =A",
         4},
        {"separate keys of a busy program",
         "^v t1=A +100 ^v t2=B t2=A s2=A t2=B s2=B r2 r2 +50 =C"},
        // A loaded Qt program stamps each request with the newest event it has seen: a repeat's
        // with a later one's time, two repeats' alike, a paste's second request later than the
        // next repeat. A paste's requests starting again (the list, then the text) tell them.
        {"a repeat stamped with a newer event's time",
         "^v t1=A s1=A +340 t@340=B s@340=B +10 t@350=C s@350=C +30 t@380=D s@380=D +60 u r1 "
         "r@340 r@350 r@380 +50 =E",
         5},
        {"two repeats stamped alike",
         "^v t1=A s1=A +340 t@340=B s@340=B t@340=C s@340=C +100 u r1 r@340 r@340 +50 =D", 4},
        {"and two stamped alike after the key went up",
         "^v t1=A s1=A +300 t@300=B s@300=B +40 t@340=C s@340=C +100 u t@440=D s@440=D t@440=E "
         "s@440=E r1 r@300 r@340 r@440 r@440 +50 =F",
         6},
        {"a paste's text asked after the next repeat is still its own",
         "^v t1=A s1=A +300 t@300=B +45 s@345=B t@345=C s@345=C +60 u r1 r@300 r@345 r@345 +50 "
         "=D",
         4},
        // No more pastes than the hold made keys, and others' requests are none of them.
        {"the list asked again within one key is no repeat",
         "^v t1=A s1=A +5 t@5=A s@5=A r1 r@5 +50 =B"},
        {"another program's list and text between repeats are no repeat",
         "^v t1=A s1=A +340 t@340=B s@340=B ot=A o=A t@340=C s@340=C ot=A o=A u r1 r@340 r@340 "
         "+50 =D",
         4},
        {"a program that drops repeats: the next item for each it handles",
         "^v s1=A +300 s@300=B +80 s@380=C +120 s@500=D u r1 r@300 r@380 r@500 +50 =E", 5},
        // A busy program handles the hold's last repeat after the key went up, and stamps it
        // with the release or later.
        {"the last repeat handled after the key went up",
         "^v s1=A +300 s@300=B +40 s@340=C +40 s@380=D +40 s@420=E +50 u s@470=F s@470=F r1 "
         "r@300 r@340 r@380 r@420 r@470 +50 =G",
         7},
        {"and stamped with the newest event, the release",
         "^v s1=A +300 s@300=B +40 s@340=C +40 s@380=D +60 u s@440=E s@440=E r1 r@300 r@340 "
         "r@380 r@440 +50 =F",
         6},
        // Broken assumptions: items swap or come late, none twice.
        {"a program that asks and then reads nothing: the next paste takes its item",
         "^v t1=A +100 ^v t2=B s2=A +100 ^v t3=C s3=B", 4},
        {"a program that asks for an earlier paste before the newer key's own request",
         "^v t1=A +100 ^v s2=B s2=A", 4},
        {"a program that reads a paste again after handling a newer key",
         "^v t1=A s1=A +100 ^v t2=B s2=B s2=B", 4},
    };
    constexpr quint32 Target = 1;
    constexpr quint32 Other = 2;
    launch();
    monitor.setKeyRepeat(300, 40);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pressPasteStackHotKey();
        const QString row = QString::fromLatin1(c.name) + u' ';
        for (char text = 'A'; text < 'A' + c.items; ++text)
            copyText(row + QLatin1Char(text));
        // The window system's clock, and the time of each paste key of the row.
        quint32 now = 1000;
        QList<quint32> keyTimes;
        const auto servedText = [&](quint32 client, quint32 time, bool formats = false) {
            return (formats ? pasteboard.formatsFor({client, time, "TARGETS"})
                            : pasteboard.contentFor({client, time, "UTF8_STRING"}))
                .stringForType(PasteboardType::String)
                .value_or(QString());
        };
        for (const QString &step : QString::fromLatin1(c.script).split(u' ')) {
            SCOPED_TRACE(step.toStdString());
            if (step == QLatin1String("^v")) {
                keyTimes.append(now);
                monitor.press(CarbonKey::V, QStringLiteral("\x16"), Qt::ControlModifier, now,
                              Target);
            } else if (step == QLatin1String("^+v")) {
                monitor.press(CarbonKey::V, QStringLiteral("\x16"),
                              Qt::ControlModifier | Qt::ShiftModifier);
            } else if (step == QLatin1String("!v")) {
                monitor.press(CarbonKey::V, QStringLiteral("v"), Qt::AltModifier);
            } else if (step == QLatin1String("v")) {
                monitor.press(CarbonKey::V, QStringLiteral("v"));
            } else if (step == QLatin1String("u")) {
                monitor.release(CarbonKey::V, now);
            } else if (step.startsWith(QLatin1String("r@"))) {
                monitor.readClipboard({Target, keyTimes.value(0) + step.mid(2).toUInt()});
            } else if (step.startsWith(QLatin1String("s@")) ||
                       step.startsWith(QLatin1String("t@"))) {
                const qsizetype equals = step.indexOf(u'=');
                EXPECT_EQ(servedText(Target, keyTimes.value(0) + step.mid(2, equals - 2).toUInt(),
                                     step.startsWith(u't'))
                              .toStdString(),
                          (row + step.mid(equals + 1)).toStdString());
            } else if (step == QLatin1String("r")) {
                monitor.readClipboard({Target, 0});
            } else if (step.startsWith(u'r')) {
                monitor.readClipboard({Target, keyTimes.value(step.mid(1).toInt() - 1)});
            } else if (step == QLatin1String("o")) {
                monitor.readClipboard({Other, 0});
            } else if (step.startsWith(QLatin1String("o=")) ||
                       step.startsWith(QLatin1String("ot="))) {
                EXPECT_EQ(
                    servedText(Other, now, step.startsWith(QLatin1String("ot"))).toStdString(),
                    (row + step.mid(step.indexOf(u'=') + 1)).toStdString());
            } else if (step.startsWith(u's') || step.startsWith(u't')) {
                // "s-": stamped before the row's first paste key.
                const int key = step.mid(1, step.indexOf(u'=') - 1).toInt();
                const quint32 time = step.mid(1).startsWith(u'-') ? keyTimes.value(0) - 5
                                     : key == 0                   ? 0
                                                                  : keyTimes.value(key - 1);
                EXPECT_EQ(servedText(Target, time, step.startsWith(u't')).toStdString(),
                          (row + step.mid(step.indexOf(u'=') + 1)).toStdString());
            } else if (step.startsWith(u'+')) {
                scheduler.advance(std::chrono::milliseconds(step.mid(1).toInt()));
                now += quint32(step.mid(1).toInt());
            } else {
                ASSERT_TRUE(step.startsWith(u'='));
                EXPECT_EQ(clipboardText().toStdString(), (row + step.mid(1)).toStdString());
            }
        }
        pressPasteStackHotKey();
        ASSERT_FALSE(stack().isOpen());
    }
}

TEST_F(PasteStackShellTest, ClickedEntryPastesWithoutAdvancing)
{
    launch();
    pressPasteStackHotKey();
    copyText(QStringLiteral("A"));
    copyText(QStringLiteral("B"));
    copyText(QStringLiteral("C"));
    PasteStackView *view = stack().panel()->view();
    ASSERT_EQ(view->entries().size(), 3);
    qobject_cast<QAbstractButton *>(view->entries().at(1))->click();
    EXPECT_EQ(clipboardText(), QStringLiteral("B"));
    scheduler.advance(100ms);
    scheduler.runPending();
    EXPECT_EQ(keystrokes.pastes(), 1);
    // Our own Ctrl+V comes back through the monitor and is ignored.
    pressCtrl(CarbonKey::V);
    scheduler.advance(450ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("A"));
    scheduler.advance(1s);
    EXPECT_EQ(stack().manager().stackItems().size(), 2);
    EXPECT_TRUE(stack().isOpen());
}

// The stack shows without the keyboard. Alt with its shortcut moves the keyboard into it: Tab
// walks the entries, Return pastes the focused one into the application the user was in once
// that has the focus again, and Escape hands the keyboard back without pasting.
TEST_F(PasteStackShellTest, AltWithTheShortcutGivesTheStackTheKeyboardAndAPickPastesBack)
{
    constexpr ActiveWindow::WindowId Editor = 0x4a00007;
    constexpr quint32 Alt =
        CarbonModifier::Command | CarbonModifier::Shift | CarbonModifier::Option;
    active.active = Editor;
    launch();
    EXPECT_EQ(hotKeys.press(CarbonKey::C, Alt), 0) << "no such key while the stack is closed";
    pressPasteStackHotKey();
    for (const char *text : {"A", "B", "C"})
        copyText(QString::fromLatin1(text));
    PasteStackPanel *panel = stack().panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isActiveWindow());
    EXPECT_TRUE(panel->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

    ASSERT_EQ(hotKeys.press(CarbonKey::C, Alt), 1);
    scheduler.runPending();
    ASSERT_TRUE(stackWindowFocused(panel));
    EXPECT_TRUE(panel->hasKeyboard());
    const QList<QWidget *> entries = panel->view()->entries();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(QApplication::focusWidget(), entries.at(0))
        << QApplication::focusWidget()->accessibleName().toStdString();
    // The selected entry's delete button comes next, then the next entry.
    QTest::keyClick(panel->windowHandle(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Delete item 1"));
    QTest::keyClick(panel->windowHandle(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), entries.at(1));
    EXPECT_TRUE(entries.at(1)->accessibleName().startsWith(QStringLiteral("Paste item 2: ")));

    // The user's application is not active yet while the panel has the keyboard.
    active.active = 0x100;
    QTest::keyClick(panel->windowHandle(), Qt::Key_Return);
    EXPECT_EQ(clipboardText(), QStringLiteral("B"));
    scheduler.advance(100ms);
    scheduler.runPending();
    EXPECT_FALSE(panel->hasKeyboard());
    EXPECT_EQ(active.activations, QList<ActiveWindow::WindowId>{Editor});
    scheduler.advance(40ms);
    EXPECT_EQ(keystrokes.pastes(), 0) << "the paste waits for the application";
    active.active = Editor;
    scheduler.advance(20ms);
    EXPECT_EQ(keystrokes.pastes(), 1);

    ASSERT_EQ(hotKeys.press(CarbonKey::C, Alt), 1);
    scheduler.runPending();
    ASSERT_TRUE(stackWindowFocused(panel));
    QTest::keyClick(panel->windowHandle(), Qt::Key_Escape);
    scheduler.runPending();
    EXPECT_FALSE(panel->hasKeyboard());
    EXPECT_EQ(active.activations.size(), 2);
    EXPECT_EQ(keystrokes.pastes(), 1);
    EXPECT_TRUE(stack().isOpen());

    pressPasteStackHotKey();
    EXPECT_EQ(hotKeys.press(CarbonKey::C, Alt), 0) << "the key goes with the stack";
}

TEST_F(PasteStackShellTest, InATerminalCtrlVTypesItsPasteAndItsOwnPasteKeysAdvance)
{
    using PasteKeys = KeystrokePoster::PasteKeys;
    constexpr quint32 Insert = 114;
    struct Key
    {
        quint32 code;
        Qt::KeyboardModifiers modifiers;
    };
    const Key ctrlV{CarbonKey::V, Qt::ControlModifier};
    const Key shiftInsert{Insert, Qt::ShiftModifier};
    const struct
    {
        const char *name;
        PasteKeys window;
        QList<Key> keys; // 0.4 s apart
        int posted;
        QString next;
    } cases[] = {
        // Our own Shift+Insert comes back through the monitor and is not counted again.
        {"ctrl+v, then our paste", PasteKeys::ShiftInsert, {ctrlV, shiftInsert}, 1, "B"},
        {"ctrl+v twice", PasteKeys::ShiftInsert, {ctrlV, ctrlV}, 2, "C"},
        {"ctrl+shift+v",
         PasteKeys::ShiftInsert,
         {{CarbonKey::V, Qt::ControlModifier | Qt::ShiftModifier}},
         0,
         "B"},
        {"shift+insert", PasteKeys::ShiftInsert, {shiftInsert}, 0, "B"},
        {"shift+insert elsewhere", PasteKeys::ControlV, {shiftInsert}, 0, "B"},
        {"insert", PasteKeys::ShiftInsert, {{Insert, Qt::NoModifier}}, 0, "A"},
    };
    launch();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        keystrokes.setPasteKeys(c.window);
        pressPasteStackHotKey();
        const QString row = QString::fromLatin1(c.name) + u' ';
        for (const char *text : {"A", "B", "C"})
            copyText(row + QLatin1String(text));
        // What the stack loads is what a terminal's own paste keys paste too.
        EXPECT_EQ(keystrokes.offered().stringForType(PasteboardType::String), row + u'A');
        const int pastes = keystrokes.pastes();
        for (const Key &key : c.keys) {
            monitor.press(key.code, QString(), key.modifiers);
            // The terminal reads what it pastes (our own paste keys make it read only once).
            scheduler.advance(100ms);
            monitor.readClipboard();
            scheduler.advance(300ms);
        }
        scheduler.advance(1s);
        EXPECT_EQ(keystrokes.pastes() - pastes, c.posted);
        EXPECT_EQ(clipboardText(), row + c.next);
        EXPECT_EQ(keystrokes.offered().stringForType(PasteboardType::String), row + c.next);
        pressPasteStackHotKey();
    }
}

TEST_F(PasteStackShellTest, SnippetExpansionIsNeitherCapturedNorTakenForTheUsersPaste)
{
    Snippet mail;
    mail.trigger = QStringLiteral(";;em");
    mail.content = QStringLiteral("me@example.com");
    defaults->setValue(SnippetManager::StorageKey, encodeSnippets({mail}));
    launch();
    ASSERT_TRUE(monitor.isListening());
    pressPasteStackHotKey();
    copyText(QStringLiteral("A"));
    copyText(QStringLiteral("B"));
    const qsizetype history = delegate->clipboardManager().history().size();

    for (const QChar c : QStringLiteral(";;em"))
        monitor.press(std::nullopt, QString(c));
    scheduler.advance(50ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("me@example.com"));
    EXPECT_EQ(keystrokes.pastes(), 1);
    // One notion of "our paste in flight", whoever posted it.
    EXPECT_TRUE(delegate->isSimulatingPaste());
    pressCtrl(CarbonKey::V); // the expansion's own paste, seen by the monitor
    monitor.readClipboard();
    scheduler.advance(2s);
    EXPECT_EQ(clipboardText(), QStringLiteral("A"));
    EXPECT_EQ(delegate->clipboardManager().history().size(), history);
    EXPECT_EQ(stack().manager().stackItems().size(), 2);
}

// Another instance on the same display watches the keys: this one says so and watches none,
// until that one quits.
TEST_F(PasteStackShellTest, WhileAnotherInstanceHoldsTheDisplayNoKeyIsWatched)
{
    displayClaim.setOtherHolds(true);
    launch();
    const auto notices = [] {
        int shown = 0;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            const auto *box = qobject_cast<QMessageBox *>(widget);
            if (box && box->isVisible() && box->text() == OtherInstanceNotice::messageText())
                ++shown;
        }
        return shown;
    };
    EXPECT_EQ(notices(), 1);
    pressPasteStackHotKey();
    ASSERT_TRUE(stack().isOpen());
    EXPECT_FALSE(monitor.isListening());
    copyText(QStringLiteral("A"));
    copyText(QStringLiteral("B"));
    copyText(QStringLiteral("C"));
    pressCtrl(CarbonKey::V);
    monitor.readClipboard();
    scheduler.advance(3s);
    EXPECT_EQ(clipboardText(), QStringLiteral("A"));

    displayClaim.setOtherHolds(false);
    EXPECT_TRUE(monitor.isListening());
    pressCtrl(CarbonKey::V);
    monitor.readClipboard();
    scheduler.advance(100ms);
    EXPECT_EQ(clipboardText(), QStringLiteral("B"));
    EXPECT_EQ(notices(), 1) << "told once";
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox *>(widget))
            widget->close();
    }
}

} // namespace
} // namespace sw
