#include "shell/PasteStackController.h"

#include "core/ClipboardManager.h"
#include "pastestack/PasteStackManager.h"
#include "pastestack/PasteStackPanel.h"
#include "pastestack/PasteStackView.h"
#include "platform/KeyCodes.h"
#include "platform/KeystrokePoster.h"
#include "platform/Pasteboard.h"
#include "platform/Scheduler.h"
#include "ui/Announcer.h"

#include <QLoggingCategory>

#include <algorithm>
#include <memory>
#include <utility>

namespace sw {
namespace {

using namespace std::chrono_literals;

// Which paste each request and read of a target went to, for runs that paste out of order:
// QT_LOGGING_RULES="stashwell.pastestack.matching.debug=true".
Q_LOGGING_CATEGORY(lcMatching, "stashwell.pastestack.matching", QtWarningMsg)

constexpr std::chrono::milliseconds FirstCheckDelay{60};
constexpr std::chrono::milliseconds SecondCheckDelay{200};
constexpr quint32 CarbonX = 7;
constexpr quint32 CarbonInsert = 114;
// Command, Shift, Caps Lock, Option, Control (left and right) and Function.
constexpr quint32 FirstModifierKey = 54;
constexpr quint32 LastModifierKey = 63;

} // namespace

PasteStackController::PasteStackController(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

PasteStackController::~PasteStackController()
{
    removeKeyMonitor();
    delete m_panel.data();
}

PasteStackManager &PasteStackController::manager()
{
    if (!m_manager) {
        m_manager =
            std::make_unique<PasteStackManager>(m_services.clipboardManager, m_services.scheduler);
        connect(m_manager.get(), &PasteStackManager::clipboardLoaded, this,
                &PasteStackController::offerToTerminals);
        // Spoken, and shown on the panel while it is open.
        connect(m_manager.get(), &PasteStackManager::textUnreadable, this,
                [this](const QString &why) {
                    if (m_panel && m_panel->view()) {
                        m_panel->view()->announcer()->announce(why);
                        m_panel->view()->setToolTip(why);
                    }
                });
    }
    return *m_manager;
}

PasteStackPanel *PasteStackController::panel() const
{
    return m_panel.data();
}

bool PasteStackController::isOpen() const
{
    return m_panel && m_panel->isVisible();
}

void PasteStackController::togglePasteStack()
{
    if (isOpen())
        closePasteStack();
    else
        showPasteStack();
}

void PasteStackController::showPasteStack()
{
    if (m_services.hideDrawer)
        m_services.hideDrawer();
    if (isOpen()) {
        m_panel->raise();
        return;
    }
    manager().start();
    QPointer<PasteStackController> self(this);
    PasteStackPanel::Callbacks callbacks;
    callbacks.onClose = [self] {
        if (self)
            self->closePasteStack();
    };
    callbacks.simulatePaste = [self] {
        if (!self)
            return;
        // The clicked item is the clipboard's: no earlier paste's late read may take this one.
        self->forgetTakenPastes();
        // A pick made with the keyboard pastes where the user was, once that has the focus.
        if (self->m_panel && self->m_panel->hasKeyboard())
            self->returnKeyboard(true);
        else if (self->m_services.simulatePaste)
            self->m_services.simulatePaste();
    };
    callbacks.onKeyboardDone = [self] {
        if (self)
            self->returnKeyboard(false);
    };
    delete m_panel.data();
    m_panel = new PasteStackPanel(manager(),
                                  {m_services.scheduler, m_services.images, m_services.videoFrames},
                                  m_services.windows, std::move(callbacks));
    m_panel->show();
    installKeyMonitor();
    if (m_services.grabKeyboardKey)
        // The key is this object's (m_keyboardKey lets go of it with this object); the post is
        // guarded by it. On a later turn, as the other shortcuts act.
        m_keyboardKey = m_services.grabKeyboardKey(
            [this] { m_services.scheduler.post(this, [this] { focusPanel(); }); });
}

void PasteStackController::focusPanel()
{
    if (!isOpen())
        return;
    if (!m_panel->hasKeyboard() && m_services.activeWindow)
        m_keyboardReturn = m_services.activeWindow->activeWindow();
    m_returnWait.cancel();
    m_panel->takeKeyboard();
}

void PasteStackController::returnKeyboard(bool paste)
{
    m_returnWait.cancel();
    if (m_panel)
        m_panel->releaseKeyboard();
    const auto simulate = [this] {
        if (m_services.simulatePaste)
            m_services.simulatePaste();
    };
    const std::optional<ActiveWindow::WindowId> target = std::exchange(m_keyboardReturn, {});
    if (!target || !m_services.activeWindow) {
        if (paste)
            simulate();
        return;
    }
    m_services.activeWindow->activate(*target);
    if (!paste)
        return;
    auto polls = std::make_shared<int>(0);
    m_returnWait =
        m_services.scheduler.every(KeyboardReturnPoll, this, [this, target, polls, simulate] {
            const bool timedOut = ++*polls >= KeyboardReturnTimeout / KeyboardReturnPoll;
            if (!timedOut && !m_services.activeWindow->isActive(*target))
                return;
            m_returnWait.cancel();
            simulate();
        });
}

void PasteStackController::closePasteStack()
{
    removeKeyMonitor();
    m_keyboardKey.release();
    // Closed from the keyboard (its Close button): the application gets the focus back.
    if (m_panel && m_panel->hasKeyboard())
        returnKeyboard(false);
    if (m_panel) {
        m_panel->hide();
        // The close button's click may be running inside the panel.
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    manager().stop();
}

void PasteStackController::noteSimulatedPaste()
{
    forgetTakenPastes();
}

void PasteStackController::installKeyMonitor()
{
    removeKeyMonitor();
    if (!m_services.monitor)
        return;
    m_watch = m_services.monitor->watch();
    m_keyConnection = connect(m_services.monitor, &GlobalEventMonitor::keyDown, this,
                              &PasteStackController::handleKey);
    m_keyUpConnection = connect(m_services.monitor, &GlobalEventMonitor::keyUp, this,
                                &PasteStackController::handleKeyUp);
    m_readConnection = connect(m_services.monitor, &GlobalEventMonitor::clipboardRead, this,
                               &PasteStackController::clipboardWasRead);
    m_handedOutConnection = connect(&m_services.pasteboard, &Pasteboard::servedContentHandedOut,
                                    this, &PasteStackController::contentHandedOut);
    m_services.pasteboard.setRequestServer(
        this, [this](const ClipboardRequest &request) { return contentFor(request); });
}

void PasteStackController::removeKeyMonitor()
{
    disconnect(m_keyConnection);
    disconnect(m_keyUpConnection);
    disconnect(m_readConnection);
    disconnect(m_handedOutConnection);
    m_servedPaste.reset();
    m_services.pasteboard.setRequestServer(this, {});
    m_watch.reset();
    // The next stack starts empty: a paste into the last one has nothing left to move on.
    forgetAwaitedPastes();
    m_heldPasteKey.reset();
}

void PasteStackController::handleKey(const GlobalKeyEvent &event)
{
    if (!isOpen() || !event.keyCode)
        return;
    const quint32 key = *event.keyCode;
    const bool control = event.hasModifier(Qt::ControlModifier);
    const bool shift = event.hasModifier(Qt::ShiftModifier);
    // The server repeats only the latest key that went down (modifiers do not repeat).
    if (m_heldPasteKey && (key < FirstModifierKey || key > LastModifierKey))
        m_heldPasteKey.reset();
    // Our own paste into a terminal is Shift+Insert, never Ctrl+V: this one is the user's even
    // while a paste of ours is on its way. Its repeats go to the program in the terminal.
    if (control && !shift && key == CarbonKey::V && terminalHasKeyboard()) {
        if (m_services.simulatePaste)
            m_services.simulatePaste();
        awaitPaste(event.time, event.targetClient, true);
        return;
    }
    if (m_services.isSimulatingPaste && m_services.isSimulatingPaste())
        return;
    // Elsewhere the application pastes by itself; Shift+Insert pastes in toolkits and
    // terminals alike.
    if ((control && key == CarbonKey::V) || (shift && !control && key == CarbonInsert)) {
        const AwaitedPaste &paste = awaitPaste(event.time, event.targetClient, false);
        qCDebug(lcMatching) << "paste key" << paste.id << "at" << event.time << "to client"
                            << Qt::hex << event.targetClient << Qt::dec << "repeat"
                            << event.repeatDelay << event.repeatInterval;
        if (event.time != 0)
            m_heldPasteKey = HeldPasteKey{key,          event.targetClient, event.time,
                                          std::nullopt, event.repeatDelay,  event.repeatInterval};
    } else if (control && (key == CarbonKey::C || key == CarbonX)) {
        m_services.scheduler.after(FirstCheckDelay, this, [this] { checkClipboardNow(); });
        m_services.scheduler.after(SecondCheckDelay, this, [this] { checkClipboardNow(); });
    }
}

void PasteStackController::handleKeyUp(const GlobalKeyEvent &event)
{
    if (!m_heldPasteKey || event.keyCode != m_heldPasteKey->key || m_heldPasteKey->released)
        return;
    // Without a time no later read can be told from a repeat's.
    if (event.time == 0)
        m_heldPasteKey.reset();
    else
        m_heldPasteKey->released = event.time;
    qCDebug(lcMatching) << "paste key up at" << event.time;
}

PasteStackController::AwaitedPaste &PasteStackController::awaitPaste(quint32 time, quint32 client,
                                                                     bool takesNextItem)
{
    AwaitedPaste paste;
    paste.id = ++m_lastPasteId;
    paste.time = time;
    paste.client = client;
    // Our Shift+Insert into a terminal pastes the primary selection, which holds the stack's
    // next item: such pastes take the items in turn as they are taken, and are not served one
    // by one. Every other paste is served its own item, the primary selection included.
    paste.takesNextItem = takesNextItem;
    if (!paste.takesNextItem)
        paste.item = nextUnclaimedItem();
    paste.deadline = m_services.scheduler.after(PasteTakenDeadline, this,
                                                [this, id = paste.id] { pasteTaken(id); });
    m_awaitedPastes.push_back(std::move(paste));
    return m_awaitedPastes.back();
}

std::optional<ClipboardItem> PasteStackController::nextUnclaimedItem()
{
    for (const ClipboardItem &item : manager().itemsInPasteOrder()) {
        const bool claimed = std::any_of(
            m_awaitedPastes.cbegin(), m_awaitedPastes.cend(),
            [&item](const AwaitedPaste &p) { return !p.taken && p.item && p.item->id == item.id; });
        if (!claimed)
            return item;
    }
    return std::nullopt;
}

PasteStackController::AwaitedPaste *
PasteStackController::latestPasteFor(const ClipboardRequest &request)
{
    AwaitedPaste *latest = nullptr;
    for (AwaitedPaste &p : m_awaitedPastes) {
        if (p.client != 0 && request.client != 0 && p.client != request.client)
            continue;
        if (p.time != 0 && isAtOrAfter(request.time, p.time) &&
            (!latest || isAtOrAfter(p.time, latest->time)))
            latest = &p;
    }
    return latest;
}

qsizetype PasteStackController::HeldPasteKey::pressesBy(quint32 time) const
{
    // A quarter of the interval spared for the server clock's steps while the key is down; no
    // repeat comes at or after the release.
    quint32 elapsed = time - pressed + repeatInterval / 4;
    if (released) {
        const quint32 down = *released - pressed;
        elapsed = std::min(elapsed, down == 0 ? 0 : down - 1);
    }
    return elapsed < repeatDelay ? 1 : 2 + (elapsed - repeatDelay) / repeatInterval;
}

bool PasteStackController::isRepeat(const ClipboardRequest &request,
                                    const AwaitedPaste &latest) const
{
    if (!m_heldPasteKey || latest.takesNextItem)
        return false;
    const HeldPasteKey &held = *m_heldPasteKey;
    // Only a request of the program the key went to, stamped since the key went down.
    if (held.client == 0 || latest.client != held.client || request.client != held.client ||
        !isAtOrAfter(request.time, held.pressed) || !isAtOrAfter(latest.time, held.pressed))
        return false;
    const bool afterRelease = held.released && isAtOrAfter(request.time, *held.released);
    // A paste's requests start again: the latest paste has been handed its content (or read
    // it), or (a busy program) the request asks what the latest paste asked first. Stamps do not
    // tell it, as a program may stamp a paste's requests with the newest event it has seen: alike
    // for two repeats, or later than the next repeat for the second request of one paste. After the
    // release only the first: a program that saw the key go up before it asked for the press's
    // paste, or for a paste's next format, stamps those at or after the release too.
    const bool startsAgain =
        latest.handedOut || latest.read ||
        (!afterRelease &&
         (!latest.asked || (!request.format.isEmpty() && request.format == latest.firstFormat)));
    if (!startsAgain)
        return false;
    if (held.repeatDelay == 0 || held.repeatInterval == 0)
        return !afterRelease && request.time != latest.time;
    // The server repeats no faster than its delay and interval: never more pastes than presses
    // the hold could have made by the stamp (a program stamps with its key's time or a later
    // one). A late server repeats less, never more.
    return held.pastes < held.pressesBy(request.time);
}

PasteStackController::AwaitedPaste *PasteStackController::pasteFor(const ClipboardRequest &request,
                                                                   bool AwaitedPaste::*done)
{
    // Only the program the paste key went to asks for it (unknown on either side: any).
    const auto sameProgram = [&request](const AwaitedPaste &p) {
        return p.client == 0 || request.client == 0 || p.client == request.client;
    };
    // Without a time on either side: the oldest paste not taken yet.
    const auto oldestUntimed = [&]() -> AwaitedPaste * {
        for (AwaitedPaste &p : m_awaitedPastes) {
            if (sameProgram(p) && !p.taken && (request.time == 0 || p.time == 0))
                return &p;
        }
        return nullptr;
    };
    AwaitedPaste *latest = request.time == 0 ? nullptr : latestPasteFor(request);
    if (!latest)
        return oldestUntimed();
    // The first request of a key the program handled last: its own paste's, or a new repeat's.
    // (A read ends a paste that asked; only a request can begin one.)
    if (done == &AwaitedPaste::handedOut && isRepeat(request, *latest)) {
        latest = &awaitPaste(request.time, m_heldPasteKey->client, false);
        ++m_heldPasteKey->pastes;
        qCDebug(lcMatching) << "repeat" << latest->id << "at" << request.time;
    }
    if (!latest->asked) {
        latest->asked = true;
        latest->firstFormat = request.format;
        return latest;
    }
    // Else the oldest paste on its way, whose content the program has still to take (one taken
    // unread, at its deadline, was pasted from elsewhere).
    AwaitedPaste *oldest = nullptr;
    for (AwaitedPaste &p : m_awaitedPastes) {
        if (sameProgram(p) && p.time != 0 && isAtOrAfter(request.time, p.time) && p.asked &&
            !(p.*done) && (!p.taken || p.read) && (!oldest || !isAtOrAfter(p.time, oldest->time)))
            oldest = &p;
    }
    return oldest ? oldest : latest;
}

PasteStackController::AwaitedPaste *PasteStackController::pasteWithId(quint64 id)
{
    for (AwaitedPaste &p : m_awaitedPastes) {
        if (p.id == id)
            return &p;
    }
    return nullptr;
}

std::optional<PasteboardContent> PasteStackController::contentFor(const ClipboardRequest &request)
{
    m_servedPaste.reset();
    AwaitedPaste *paste = pasteFor(request, &AwaitedPaste::handedOut);
    qCDebug(lcMatching) << "request" << request.format << "at" << request.time << "by client"
                        << Qt::hex << request.client << Qt::dec << "goes to paste"
                        << (paste ? paste->id : 0);
    if (!paste || !paste->item)
        return std::nullopt;
    // A text that cannot be read whole is pasted as nothing, never as another item.
    if (!paste->content)
        paste->content = m_services.clipboardManager.pasteboardContent(*paste->item)
                             .value_or(PasteboardContent());
    m_servedPaste = {request, paste->id};
    return paste->content;
}

void PasteStackController::contentHandedOut(const ClipboardRequest &request)
{
    const auto served = std::exchange(m_servedPaste, {});
    if (!served || served->first.client != request.client || served->first.time != request.time)
        return;
    if (AwaitedPaste *paste = pasteWithId(served->second))
        paste->handedOut = true;
}

void PasteStackController::clipboardWasRead(const ClipboardRequest &read)
{
    // Reads with no paste key of the same program before them are someone else's (a clipboard
    // tool, a remote-desktop bridge, a paste of ours).
    AwaitedPaste *paste = pasteFor(read, &AwaitedPaste::read);
    qCDebug(lcMatching) << "read at" << read.time << "by client" << Qt::hex << read.client
                        << Qt::dec << "goes to paste" << (paste ? paste->id : 0);
    if (!paste || paste->taken)
        return;
    paste->read = true;
    paste->settle.cancel();
    paste->settle = m_services.scheduler.after(PasteTakenSettle, this,
                                               [this, id = paste->id] { pasteTaken(id); });
}

void PasteStackController::pasteTaken(quint64 id)
{
    AwaitedPaste *paste = pasteWithId(id);
    if (!paste || paste->taken)
        return;
    paste->taken = true;
    qCDebug(lcMatching) << "paste" << id << (paste->read ? "taken" : "taken unread");
    paste->deadline.cancel();
    paste->settle.cancel();
    const std::optional<ClipboardItem> item = paste->item;
    // Kept for late reads of the same paste, then forgotten (pastes are taken in about the
    // order they came, so the oldest goes first).
    m_services.scheduler.after(PasteRemembered, this, [this, id] {
        std::erase_if(m_awaitedPastes,
                      [id](const AwaitedPaste &p) { return p.id == id && p.taken; });
    });
    if (paste->takesNextItem)
        manager().advance();
    else if (item)
        manager().itemPasted(item->id);
}

void PasteStackController::forgetTakenPastes()
{
    std::erase_if(m_awaitedPastes, [](const AwaitedPaste &p) { return p.taken; });
}

void PasteStackController::forgetAwaitedPastes()
{
    for (AwaitedPaste &paste : m_awaitedPastes) {
        paste.deadline.cancel();
        paste.settle.cancel();
    }
    m_awaitedPastes.clear();
}

bool PasteStackController::terminalHasKeyboard() const
{
    return m_services.keystrokes && m_services.keystrokes->pasteKeysForFocusedWindow() ==
                                        KeystrokePoster::PasteKeys::ShiftInsert;
}

void PasteStackController::offerToTerminals()
{
    if (m_services.keystrokes)
        m_services.keystrokes->offerToTerminals(m_services.pasteboard.content());
}

void PasteStackController::checkClipboardNow()
{
    ClipboardManager &clipboard = m_services.clipboardManager;
    if (clipboard.isMonitoring() && m_services.pasteboard.changeCount() != clipboard.changeCount())
        clipboard.checkForChanges();
}

} // namespace sw
