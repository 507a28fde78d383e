#pragma once

#include "platform/Scheduler.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace sw {

class ClipboardTabButton;
class HeaderIconButton;
class NavigationState;
class SearchField;

// The drawer's top row: the search control (magnifier button, or the field once search is
// open), the Clipboard tab, the pinboard tabs, the new-pinboard and text-recognition buttons,
// and the settings button pinned to the right edge. It owns the query and the search field's
// open and focused states; every change of the query puts the selection on the first card.
// The drawer's root connects the keyboard commands to focusSearch(), closeSearch() and
// clearAndCloseSearch(). Main thread only.
class DrawerHeader : public QWidget
{
    Q_OBJECT

public:
    // The field takes the focus this long after the magnifier is clicked.
    static constexpr Scheduler::Duration focusDelay{100};

    DrawerHeader(NavigationState *navigation, Scheduler *scheduler, QWidget *parent = nullptr);
    ~DrawerHeader() override;

    QString searchText() const;
    void setSearchText(const QString &text);
    bool showSearchField() const { return m_showSearchField; }
    void setShowSearchField(bool show);
    bool isSearchFocused() const { return m_searchFocused; }
    void setSearchFocused(bool focused);

    // The magnifier's click: open at once, take the focus 0.1 s later.
    void openSearch();
    // "/" or a letter typed without a focused field: open, focus on the next turn; the pending
    // letters then move into the query.
    void focusSearch();
    // An arrow key while searching: close only an empty query.
    void closeSearch();
    // Esc while searching: empty the query, hide and unfocus the field. The drawer resets its
    // filter on clearedAndClosed().
    void clearAndCloseSearch();

    // The Clipboard tab's number (absent hides it) and whether it is the open tab.
    void setItemCount(std::optional<int> count);
    void setClipboardSelected(bool selected);
    // Places the pinboard tabs between the Clipboard tab and the new-pinboard button. The header
    // takes ownership; a previous widget is deleted.
    void setPinboardTabs(QWidget *tabs);

    ClipboardTabButton *clipboardTab() const { return m_clipboardTab; }
    SearchField *searchField() const { return m_searchField; }
    HeaderIconButton *searchButton() const { return m_searchButton; }
    HeaderIconButton *newPinboardButton() const { return m_newPinboardButton; }
    HeaderIconButton *textSnipeButton() const { return m_textSnipeButton; }
    HeaderIconButton *settingsButton() const { return m_settingsButton; }
    // Space between the row's elements: 16 with search closed, 8 while open.
    int rowSpacing() const;
    // What Tab visits, in the order shown: the search control, the tabs, the buttons, Settings.
    QList<QWidget *> focusChain() const;

Q_SIGNALS:
    void searchTextChanged(const QString &text);
    // onSearchingChanged / onSearchFocusChanged of the drawer panel.
    void searchingChanged(bool searching);
    void searchFocusChanged(bool focused);
    void clearedAndClosed();
    void clipboardTabClicked();
    void newPinboardClicked();
    void textSnipeClicked();
    void settingsClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateSearchFocused(bool focused);
    void searchTextDidChange(const QString &text);
    void placeSettingsButton();
    void updateTabOrder();

    NavigationState *m_navigation;
    Scheduler *m_scheduler;
    TaskHandle m_pendingFocus;
    bool m_showSearchField = false;
    bool m_searchFocused = false;

    QHBoxLayout *m_row;
    HeaderIconButton *m_searchButton;
    SearchField *m_searchField;
    ClipboardTabButton *m_clipboardTab;
    QPointer<QWidget> m_pinboardTabs;
    HeaderIconButton *m_newPinboardButton;
    HeaderIconButton *m_textSnipeButton;
    HeaderIconButton *m_settingsButton;
};

} // namespace sw
