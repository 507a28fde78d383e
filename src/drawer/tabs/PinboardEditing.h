#pragma once

#include "core/Pinboard.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class QWidget;

namespace sw {

class PinboardManager;
class PinboardTabRow;

// The edits of pinboards from the drawer header: the inline edit of one pinboard's name and
// colour (which pinboard, what has been typed and chosen so far, whether the name field has the
// keys) and the recolouring from a tab's menu. An edit starts with a tab's edit action or a new
// pinboard and ends with save or cancel, or when its pinboard is deleted elsewhere. Every write
// starts from the pinboard's current record, so pins made meanwhile survive. Main thread only.
class PinboardEditing : public QObject
{
    Q_OBJECT

public:
    // Listens to the row's editor until destroyed; the row must outlive this object. Without a
    // pinboard manager nothing is stored. `focusHome` takes the keys back from the name field
    // when an edit ends.
    PinboardEditing(PinboardManager *pinboards, PinboardTabRow &tabs, QWidget &focusHome);
    ~PinboardEditing() override;

    // The pinboard being edited, as it was when the edit started.
    const std::optional<Pinboard> &pinboard() const { return m_pinboard; }
    const QString &name() const { return m_name; }
    void setName(const QString &name);
    PinboardColor color() const { return m_color; }
    void setColor(PinboardColor color);
    // Whether the name field has the keyboard focus during an edit.
    bool isNameFocused() const { return m_nameFocused; }

    // Editing another pinboard drops the first one's unsaved name.
    void start(const Pinboard &pinboard);
    // Stores the edited name ("Untitled" when empty) and colour; a second call does nothing.
    void save();
    void cancel();
    // Ends the edit when its pinboard is not among these: the keys would otherwise stay with a
    // field that is gone. Returns whether it ended the edit.
    bool endIfMissing(const QList<Pinboard> &pinboards);
    // The pinboard whose tab the editor replaces; none while searching, which shows the plain tab
    // and keeps the edit for later.
    std::optional<QUuid> editedTab(bool searching) const;
    // Shows the edit's name and colour in the row's editor.
    void fillEditor();

    void recolor(const Pinboard &pinboard, PinboardColor color);

Q_SIGNALS:
    // An edit started or ended; the tabs are to be rebuilt at once (the editor replaces a tab).
    void tabsChanged();
    void editingChanged(bool editing);
    // A pinboard's new name or colour was stored.
    void stored(const Pinboard &pinboard);

private:
    void end();
    Pinboard currentRecord(const Pinboard &pinboard) const;

    PinboardManager *m_pinboards;
    PinboardTabRow &m_tabs;
    QWidget &m_focusHome;
    std::optional<Pinboard> m_pinboard;
    QString m_name;
    PinboardColor m_color = PinboardColor::Red;
    bool m_nameFocused = false;
};

} // namespace sw
