#pragma once

#include <QList>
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
// A label with changing text is read only when it has the focus. So every announcement shows an
// invisible 1 x 1 notification whose name is the message.
//
// A screen reader reads the name when it gets to the event, which under load is later: had one
// notification carried every message, a message followed quickly by another would be read with
// the second one's words and the first lost. So the announcer is an unnamed container that
// takes turns among a few notifications: each message keeps its own node until that node's
// turn comes again. The last one stays showing with its message until the next, or until its
// window hides: a window shown again (the thumbnails while a capture runs) says nothing old.
//
// The widget ignores the pointer, takes no focus, draws nothing and stays out of any layout.
// Main thread only.
class Announcer : public QWidget
{
    Q_OBJECT
public:
    // Messages that may wait in a screen reader's queue at once, each still readable.
    static constexpr int voiceCount = 4;

    explicit Announcer(QWidget *parent);

    // Speaks the message now; an empty message does nothing. The same message again is spoken
    // again.
    void announce(const QString &message);
    // The last message announced.
    QString message() const { return m_message; }

    // Makes `widget` a notification a screen reader reads by its accessible name whenever it is
    // shown (a toast); call before it is first shown.
    static void makeNotification(QWidget *widget);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QList<QWidget *> m_voices;
    int m_next = 0;
    QString m_message;
};

} // namespace sw
