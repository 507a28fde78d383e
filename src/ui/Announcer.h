#pragma once

#include <QString>
#include <QWidget>

namespace sw {

// Tells a screen reader of a change that moves no focus ("3 results", the pinboard now shown,
// the sync status), in words, without anything on the screen.
//
// Qt 6.4 has no announcement API, and its AT-SPI bridge sends neither object:announcement nor
// the text events of a live region (it ignores QAccessible::Alert and ObjectAttributeChanged).
// What it does send, for any widget shown, is object:state-changed:showing; and Orca, in every
// application, speaks a node of role "notification" that becomes showing: its name, and the
// texts inside it (the way desktop notifications are read), while the focus stays where it is.
// A label with changing text is read only when it has the focus. So the announcer is an
// invisible 1 x 1 child of the window, exposed as a notification whose name is the message,
// and every announcement hides and shows it again. It stays showing with its last message until
// the next one, or until its window hides: a window shown again (the thumbnails while a capture
// runs) says nothing old.
//
// The widget ignores the pointer, takes no focus, draws nothing and stays out of any layout.
// Main thread only.
class Announcer : public QWidget
{
    Q_OBJECT
public:
    explicit Announcer(QWidget *parent);

    // Speaks the message now; an empty message does nothing. The same message again is spoken
    // again.
    void announce(const QString &message);
    QString message() const { return accessibleName(); }

    // Makes `widget` a notification a screen reader reads by its accessible name whenever it is
    // shown (a toast); call before it is first shown.
    static void makeNotification(QWidget *widget);

protected:
    void hideEvent(QHideEvent *event) override;
};

} // namespace sw
