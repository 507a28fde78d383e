#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <xcb/xcb.h>

#include <atomic>
#include <thread>

namespace sw::test {

// Another application holding CLIPBOARD, on its own X connection and thread: it offers several
// targets at once (xclip offers one), or claims the selection and never answers, or (Stalled)
// answers only once resumed, the requests held meanwhile included, as a stopped program does.
class TestClipboardOwner
{
public:
    enum class Mode { Answer, Hang, Stalled };
    using Targets = QList<QPair<QByteArray, QByteArray>>; // target name -> bytes, in offer order

    explicit TestClipboardOwner(Targets targets, Mode mode = Mode::Answer);
    // Disconnects: the selection falls to None unless another owner took it.
    ~TestClipboardOwner();
    TestClipboardOwner(const TestClipboardOwner &) = delete;
    TestClipboardOwner &operator=(const TestClipboardOwner &) = delete;

    // Who owns CLIPBOARD now, asked on Qt's connection; and whether a window is Qt's (ours).
    static xcb_window_t currentOwner();
    static bool isQtWindow(xcb_window_t window);
    // Takes the clipboard from whoever holds it (owners left by earlier tests leave when they
    // lose it) and lets it fall empty; true once the server reports no owner.
    static bool emptyClipboard();
    // The X server's time now (milliseconds), from a property change of our own.
    static xcb_timestamp_t serverTime();

    bool owns() const { return m_owns; }
    // Requests received, answered or not.
    int requestCount() const { return m_requests.load(); }
    // Stalled: answers the requests held so far and every later one.
    void resume();

private:
    void run();
    void answer(const xcb_selection_request_event_t *request);
    xcb_atom_t intern(const QByteArray &name);

    Targets m_targets;
    Mode m_mode;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_clipboard = XCB_NONE;
    xcb_atom_t m_targetsAtom = XCB_NONE;
    QList<xcb_atom_t> m_atoms;
    bool m_owns = false;
    int m_wakeFd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_resumed{false};
    QList<xcb_selection_request_event_t> m_held; // thread only
    std::thread m_thread;
};

} // namespace sw::test
