#pragma once

#include "ui/HoldProgress.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

namespace sw {

// The selection and keyboard commands of one list window. The key handler writes; the window's
// views observe, act and reset. Each window makes its own instance and keeps it as long as the
// window lives. Main thread only; delete it there (deleteLater from elsewhere).
//
// Published properties: every write emits objectWillChange() first, even when the value stays
// the same, and then the property's own signal when the value changed.
//
// One-shot commands: the writer raises a flag (sets it true). The consumer, on its change to
// true, first lowers it and only then acts, so that the next raise is again a change; raising a
// flag that is still raised changes nothing and runs nothing. onCommand() connects a consumer
// that follows this protocol.
class NavigationState : public QObject
{
    Q_OBJECT

public:
    enum class Command {
        SelectAndDismiss,
        FocusSearch,
        ShowPreview,
        DeleteCurrent,
        PastePlainAndDismiss,
        CopyCurrent,
        CloseSearch,
        ClearAndCloseSearch,
        MovePinboardLeft,
        MovePinboardRight,
    };
    Q_ENUM(Command)
    static constexpr int commandCount = 10;

    explicit NavigationState(QObject *parent = nullptr);

    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    // One card further, never past itemCount() - 1; nothing when the list is empty.
    void moveDown();
    // One card back, never before 0, whatever itemCount() is.
    void moveUp();

    bool isRaised(Command command) const { return m_commands[index(command)]; }
    void setRaised(Command command, bool raised);
    void raise(Command command) { setRaised(command, true); }

    // Runs action each time command is raised, after lowering the flag. The connection ends with
    // this object or with context.
    template <typename Action>
    QMetaObject::Connection onCommand(Command command, const QObject *context, Action action)
    {
        return connect(this, &NavigationState::commandChanged, context,
                       [this, command, action](Command changed, bool raised) {
                           if (changed != command || !raised)
                               return;
                           setRaised(command, false);
                           action();
                       });
    }

    bool shouldSelectAndDismiss() const { return isRaised(Command::SelectAndDismiss); }
    void setShouldSelectAndDismiss(bool on) { setRaised(Command::SelectAndDismiss, on); }
    bool shouldFocusSearch() const { return isRaised(Command::FocusSearch); }
    void setShouldFocusSearch(bool on) { setRaised(Command::FocusSearch, on); }
    bool shouldShowPreview() const { return isRaised(Command::ShowPreview); }
    void setShouldShowPreview(bool on) { setRaised(Command::ShowPreview, on); }
    bool shouldDeleteCurrent() const { return isRaised(Command::DeleteCurrent); }
    void setShouldDeleteCurrent(bool on) { setRaised(Command::DeleteCurrent, on); }
    bool shouldPastePlainAndDismiss() const { return isRaised(Command::PastePlainAndDismiss); }
    void setShouldPastePlainAndDismiss(bool on) { setRaised(Command::PastePlainAndDismiss, on); }
    bool shouldCopyCurrent() const { return isRaised(Command::CopyCurrent); }
    void setShouldCopyCurrent(bool on) { setRaised(Command::CopyCurrent, on); }
    bool shouldCloseSearch() const { return isRaised(Command::CloseSearch); }
    void setShouldCloseSearch(bool on) { setRaised(Command::CloseSearch, on); }
    bool shouldClearAndCloseSearch() const { return isRaised(Command::ClearAndCloseSearch); }
    void setShouldClearAndCloseSearch(bool on) { setRaised(Command::ClearAndCloseSearch, on); }
    bool shouldMovePinboardLeft() const { return isRaised(Command::MovePinboardLeft); }
    void setShouldMovePinboardLeft(bool on) { setRaised(Command::MovePinboardLeft, on); }
    bool shouldMovePinboardRight() const { return isRaised(Command::MovePinboardRight); }
    void setShouldMovePinboardRight(bool on) { setRaised(Command::MovePinboardRight, on); }

    bool isCommandHeld() const { return m_commandHeld; }
    void setCommandHeld(bool held);

    // Set once by the constructor and never replaced; the hold ring observes it directly.
    HoldProgress *hold() const { return m_hold; }
    double holdProgress() const { return m_hold->value(); }
    // Writes hold()->value only when the value differs, so an unchanged tick publishes nothing.
    void setHoldProgress(double progress);

    bool isHoldingSpace() const { return m_holdingSpace; }
    void setHoldingSpace(bool holding);

    // Characters typed while the search field had no focus, not yet handed to it.
    QString pendingSearchText() const { return m_pendingSearchText; }
    void setPendingSearchText(const QString &text);

    bool isPreviewVisible() const { return m_previewVisible; }
    void setPreviewVisible(bool visible);

    // Plain fields, kept by the list's owner for code outside the views; writes emit nothing.
    int itemCount() const { return m_itemCount; }
    void setItemCount(int count) { m_itemCount = count; }
    std::optional<QUuid> selectedItemId() const { return m_selectedItemId; }
    void setSelectedItemId(std::optional<QUuid> id) { m_selectedItemId = id; }

Q_SIGNALS:
    void objectWillChange();
    void selectedIndexChanged(int index);
    void commandChanged(sw::NavigationState::Command command, bool raised);
    void commandHeldChanged(bool held);
    void holdingSpaceChanged(bool holding);
    void pendingSearchTextChanged(const QString &text);
    void previewVisibleChanged(bool visible);

private:
    static int index(Command command) { return static_cast<int>(command); }
    template <typename T, typename Signal> void publish(T &field, const T &value, Signal changed);

    int m_selectedIndex = 0;
    std::array<bool, commandCount> m_commands{};
    bool m_commandHeld = false;
    HoldProgress *m_hold;
    bool m_holdingSpace = false;
    QString m_pendingSearchText;
    bool m_previewVisible = false;
    int m_itemCount = 0;
    std::optional<QUuid> m_selectedItemId;
};

} // namespace sw
