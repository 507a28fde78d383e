#pragma once

#include "platform/GlobalKeyEvent.h"
#include "platform/PasteboardContent.h"

#include <QList>
#include <QObject>
#include <QtGlobal>

#include <functional>

namespace sw {

// Types keystrokes into whatever window has the keyboard focus. Main thread only.
class KeystrokePoster
{
public:
    // The keys a window pastes the clipboard with.
    enum class PasteKeys {
        None,        // nothing known to paste there (or no keystroke can be posted)
        ControlV,    // most applications
        ShiftInsert, // terminals: it pastes the primary selection, which is given the same content
    };

    virtual ~KeystrokePoster() = default;

    // Whether this program may post keystrokes at all. Asking never prompts the user.
    virtual bool isTrusted() const = 0;
    // How the window with the keyboard focus takes a paste.
    virtual PasteKeys pasteKeysForFocusedWindow() const
    {
        return isTrusted() ? PasteKeys::ControlV : PasteKeys::None;
    }
    // Types the paste of the focused window (see pasteKeysForFocusedWindow), leaving the
    // modifiers the user holds as they are wherever the paste allows it.
    virtual void postPaste() = 0;
    // Makes this content what a terminal's own paste keys paste (Shift+Insert takes the primary
    // selection there) until something else is offered or selected.
    virtual void offerToTerminals(const PasteboardContent &content) { Q_UNUSED(content); }
    // Presses and releases the key at a Carbon position.
    virtual void postKey(quint32 carbonKeyCode) = 0;
    // Runs `handled` once the program of the window that had the keys at the last postPaste()
    // has handled every key posted to it until now (true), or at once with false where that
    // cannot be told (no such window, one that is not asked). Not at all for a program that never
    // answers, nor once `context` is gone. A program whose window answers for it while another
    // process of it handles the keys (a browser) answers early: only a wait may be lengthened on
    // this, never shortened.
    virtual void whenPasteHandled(QObject *context, std::function<void(bool)> handled)
    {
        Q_UNUSED(context);
        handled(false);
    }
    // Starts watching the program of the window that had the keys at the last postPaste(), for
    // pasteTargetRan(). Its process is looked up only here: a paste that has waited long needs
    // it, the others never do.
    virtual void watchPasteTarget() {}
    // Whether that program has been given processor time since watchPasteTarget(), or since
    // this was last asked: one still working its way to the paste (a busy program, one at
    // nice 19), not one stopped, blocked or gone. False where that cannot be told (not watched,
    // no such window, a program on another machine).
    virtual bool pasteTargetRan() { return false; }

    // Keeps what the user types from reaching any window until releaseHeldKeys(); keys posted
    // meanwhile still reach the focused window. False when keys cannot be held.
    virtual bool holdTypedKeys() { return false; }
    // Types the held keys, in the order typed, after everything posted so far, each with the
    // modifiers it was typed with, and stops holding.
    virtual void releaseHeldKeys() {}
    virtual bool isHoldingKeys() const { return false; }
    // While holding: keys that reached the window before the hold (and are erased again) are
    // typed first when the hold ends, before the held ones. Only keys with a native key code.
    virtual void retypeFirst(const QList<GlobalKeyEvent> &keys) { Q_UNUSED(keys); }
};

} // namespace sw
