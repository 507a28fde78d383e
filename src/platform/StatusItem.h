#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

namespace sw {

// One line of the status item's menu.
struct StatusMenuEntry
{
    bool isSeparator = false;
    QString title;
    // A symbol name ("clipboard", "gearshape"); the backend shows a matching icon if it has one.
    QString symbolName;
    // Shown beside the title ("Shift+Super+A"); display only, the global hot key does the work.
    QString shortcutText;
    // Acts while the menu is open; empty for none.
    QKeySequence keySequence;
    bool checkable = false;
    bool checked = false;
    std::function<void()> action;

    static StatusMenuEntry separator()
    {
        StatusMenuEntry entry;
        entry.isSeparator = true;
        return entry;
    }
};

// The program's permanent presence on the desktop panel: a small picture with a tool tip and a
// menu. Without a panel to show it in, the item keeps its state and shows nothing.
// Main thread only.
class StatusItem : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~StatusItem() override = default;

    // A template image is drawn in one colour that follows the application's appearance.
    virtual void setImage(const QIcon &icon, bool isTemplate) = 0;
    // Greys the picture out.
    virtual void setAppearsDisabled(bool disabled) = 0;
    virtual void setToolTip(const QString &text) = 0;
    // Replaces every entry. May be called from menuAboutToShow to fill the menu being opened.
    virtual void setMenu(const QList<StatusMenuEntry> &entries) = 0;
    virtual void setVisible(bool visible) = 0;

Q_SIGNALS:
    // The menu is about to open; this is the moment to rebuild it.
    void menuAboutToShow();
    // The item was clicked (its menu opens as well).
    void activated();
};

} // namespace sw
