#pragma once

#include "core/ClipboardItem.h"
#include "core/Pinboard.h"
#include "drawer/cards/CardStores.h"
#include "drawer/cards/QuickActionEntry.h"
#include "drawer/filters/FilterTag.h"
#include "drawer/search/BackgroundSearch.h"
#include "drawer/search/ViewMode.h"
#include "drawer/search/VisibleItems.h"
#include "drawer/search/VisibleItemsCache.h"
#include "platform/Scheduler.h"
#include "ui/KeyHint.h"

#include <QList>
#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class QScrollArea;
class QStackedWidget;

namespace sw {

class Announcer;
class CardDragMonitor;
class CardStrip;
class ClipboardManager;
class ContentPanel;
class DrawerHeader;
class EmptyStateView;
class FilterPillRow;
class KeyHintBar;
class NavigationState;
class Pasteboard;
class PinboardEditing;
class PinboardManager;
class PinboardTabRow;
class SettingsManager;
class Toast;

// The root view of the history drawer: the header, the filter pills (while searching or
// filtering), the card strip or the empty state, the key-hint bar and the toast. It owns the
// opening's view state (query, tab, filter), computes the visible list from the managers, keeps
// the navigation state's item count and selected item in step, and carries out the navigation
// state's one-shot commands and the cards' actions. What belongs to the shell (closing the
// drawer, sounds, the preview, the editor) comes in as callbacks. Main thread only.
class ContentView : public QWidget
{
    Q_OBJECT

public:
    // The sound played when an item is chosen or copied with the keyboard.
    static QString chooseSoundName() { return QStringLiteral("Tink"); }
    // The number of results is told to a screen reader once the query rests this long.
    static constexpr Scheduler::Duration resultsAnnouncementDelay{400};
    // A preview move waits this long for the selection to rest, and a card not yet laid out is
    // tried again after the retry delay, three attempts in all.
    static constexpr Scheduler::Duration previewFollowDelay{50};
    static constexpr Scheduler::Duration previewRetryDelay{150};
    // From this many items a changed search text is searched on the next turn of the main queue,
    // on a worker: the strip shows the last list until the new one is in.
    static constexpr qsizetype searchOnNextTurnFrom = 2000;

    struct Services
    {
        ClipboardManager &clipboardManager;
        // Null: no pinboards.
        PinboardManager *pinboardManager = nullptr;
        SettingsManager &settings;
        NavigationState &navigation;
        Scheduler &scheduler;
        // Where a plain-text choice is written; null leaves such a choice a normal one.
        Pasteboard *pasteboard = nullptr;
        CardStores stores;
        // The application a paste would reach, read before the drawer took the focus.
        QString pasteTargetName;
    };

    // Every hook may be left empty.
    struct Hooks
    {
        // Closes the drawer; true pastes into the previous application afterwards.
        std::function<void(bool paste)> dismiss;
        std::function<void(const QString &soundName)> playSound;
        // Opens or moves the preview: the item, its index and its card's centre in window
        // coordinates.
        std::function<void(const ClipboardItem &, int, double)> onPreview;
        std::function<void(const ClipboardItem &)> onEditItem;
        std::function<void()> onTextSnipe;
        std::function<void()> onOpenSettings;
        std::function<void(bool)> onSearchingChanged;
        std::function<void(bool)> onSearchFocusChanged;
        std::function<void(bool)> onEditingPinboardChanged;
        // A card's secondary click: the item, its index and where to open the menu.
        std::function<void(const ClipboardItem &, int, const QPoint &)> onCardContextMenu;
        // The quick actions of an item, for the card menu's "Quick Actions" submenu.
        QuickActionsProvider quickActions;
    };

    ContentView(const Services &services, Hooks hooks, QWidget *parent = nullptr);
    ~ContentView() override;

    // The hooks that tie the view to its panel: dismiss and the search and pinboard-editing
    // flags the panel's key handling reads.
    static Hooks panelHooks(ContentPanel &panel);

    // View state.
    QString searchText() const;
    void setSearchText(const QString &text);
    bool showSearchField() const;
    const ViewMode &viewMode() const { return m_viewMode; }
    // A change puts the selection on the first card.
    void setViewMode(const ViewMode &mode);
    FilterTag selectedFilter() const;
    void setSelectedFilter(FilterTag tag);

    // The list the strip shows, and the item at the selection.
    const QList<ClipboardItem> &visibleItems() const { return m_visible; }
    std::optional<ClipboardItem> selectedItem() const;
    QList<KeyHint> keyHints() const;

    // The commands, as the navigation flags run them.
    void pasteSelected();
    void pastePlainSelected();
    void copySelected();
    void deleteSelected();
    void showPreviewForSelection();
    void movePinboardLeft();
    void movePinboardRight();

    // The cards' actions (the context menu calls these too).
    void chooseCard(int index);
    void copyItem(const ClipboardItem &item);
    void pasteItemAsPlainText(const ClipboardItem &item);
    void deleteItem(const ClipboardItem &item);
    void editCard(int index);
    void previewCard(int index);
    void pinItem(const ClipboardItem &item, const Pinboard &pinboard);
    void unpinItem(const ClipboardItem &item, const Pinboard &pinboard);

    // The pinboard tabs' actions. The inline editor's state lives in pinboardEditing();
    // onEditingPinboardChanged follows it.
    PinboardEditing &pinboardEditing() const { return *m_pinboardEditing; }
    // The Clipboard tab's click: also closes and empties the search.
    void selectClipboardTab();
    // A pinboard tab's click: the search stays as it is.
    void selectPinboard(const Pinboard &pinboard);
    // "Untitled" in red, appended and saved at once, shown, with its editor open.
    void createNewPinboard();
    void editPinboard(const Pinboard &pinboard);
    void recolorPinboard(const Pinboard &pinboard, PinboardColor color);
    // Leaves the pinboard's tab first when it is shown.
    void deletePinboard(const Pinboard &pinboard);
    // An item dropped on a pinboard's tab. Only an item of the history is pinned: a dropped
    // identifier may come from any application.
    void dropOnPinboard(const QUuid &itemId, const Pinboard &pinboard);
    PinboardTabRow *pinboardTabRow() const { return m_pinboardTabs; }

    // Writes the item back (moving it to the top); false, with a toast that says why, when its
    // text cannot be read whole: nothing was written.
    bool copyOrSayWhy(const ClipboardItem &item);
    // Writes the item back for a plain-text paste: text and links as a bare string without
    // moving the item; images and files as a normal choice. False as copyOrSayWhy().
    bool copyAsPlainText(const ClipboardItem &item);
    // Closes the drawer, pasting when the settings ask for it (read now).
    void finishSelection();
    void showToast(const QString &text);

    // The context menu of the card at the index, opened at a screen position; the open menu.
    void openCardMenu(int index, const QPoint &globalPosition);
    // The menu of the selected card, over the card: the Menu key and Shift+F10.
    void openSelectedCardMenu();
    QMenu *cardMenu() const { return m_cardMenu; }

    DrawerHeader *header() const { return m_header; }
    FilterPillRow *filterRow() const { return m_filterRow; }
    bool isFilterRowShown() const;
    CardStrip *cardStrip() const { return m_strip; }
    EmptyStateView *emptyStateView() const { return m_emptyState; }
    bool isShowingEmptyState() const;
    KeyHintBar *keyHintBar() const { return m_keyHintBar; }
    Toast *toast() const { return m_toast; }
    // What changes without moving the focus is told to a screen reader through it: the number
    // of results, the tab that Ctrl+Left and Ctrl+Right open, the selected card while the
    // keyboard is in the search field.
    Announcer *announcer() const { return m_announcer; }
    // "1 result", "12 results"; the empty state's title for none.
    QString resultsText() const;
    // The name a screen reader gives the card list and the tab switched to: "Clipboard", or
    // the pinboard tab's label.
    QString shownTabText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void connectCommands();
    void keyboardBackToCards();
    VisibleItems::Inputs currentInputs() const;
    void refresh();
    // Starts or keeps the search of a large list for the inputs: true when the list is to come
    // from it, false when it is to be computed now.
    bool searchesInBackground(const VisibleItems::Inputs &inputs);
    void searchDone(BackgroundSearch::Result result);
    void searchTextChanged();
    void updateItemCount();
    void updateSelectedItemId();
    void updateChrome();
    void afterChoice(bool playSound);
    void selectionDidChange(int index);
    void schedulePreviewUpdate(int index, int attempt);
    void runPreviewUpdate(int index, int attempt);
    double cardCenter(int index) const;
    QList<Pinboard> pinboards() const;
    void updatePinboardTabs();
    void announceResultsSoon();
    void announceShownTab();

    Services m_services;
    Hooks m_hooks;
    ViewMode m_viewMode;
    VisibleItemsCache m_cache;
    QList<ClipboardItem> m_visible;
    TaskHandle m_previewUpdate;
    // A search of a large history waits for the next turn, so that keys typed during the last
    // one are searched together: set while it waits.
    bool m_searchWaiting = false;
    // Searches a large list off the main thread; the newest inputs win.
    BackgroundSearch *m_search;

    DrawerHeader *m_header;
    PinboardTabRow *m_pinboardTabs;
    std::unique_ptr<PinboardEditing> m_pinboardEditing;
    FilterPillRow *m_filterRow;
    QScrollArea *m_filterScroll;
    QStackedWidget *m_main;
    CardStrip *m_strip;
    EmptyStateView *m_emptyState;
    KeyHintBar *m_keyHintBar;
    Toast *m_toast;
    Announcer *m_announcer;
    TaskHandle m_resultsAnnouncement;
    // The query, filter and count last told; absent while nothing narrows the list.
    std::optional<std::tuple<QString, FilterTag, qsizetype>> m_toldResults;
    QPointer<QMenu> m_cardMenu;
    CardDragMonitor *m_dragMonitor;
};

} // namespace sw
