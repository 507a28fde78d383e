#include "drawer/panel/ContentView.h"

#include "core/ClipboardManager.h"
#include "core/PinboardManager.h"
#include "core/SettingsManager.h"
#include "drawer/animation/OpacityFade.h"
#include "drawer/cards/CardSettings.h"
#include "drawer/cards/CardStrip.h"
#include "drawer/cards/ItemContextMenu.h"
#include "drawer/drag/CardDragMonitor.h"
#include "drawer/drag/DragState.h"
#include "drawer/filters/FilterPillRow.h"
#include "drawer/header/DrawerHeader.h"
#include "drawer/panel/ContentPanel.h"
#include "drawer/panel/DrawerKeyHints.h"
#include "drawer/panel/EmptyState.h"
#include "drawer/panel/EmptyStateView.h"
#include "drawer/panel/Toast.h"
#include "drawer/search/FuzzySearch.h"
#include "drawer/search/VisibleItems.h"
#include "drawer/tabs/PinboardEditing.h"
#include "drawer/tabs/PinboardTabButton.h"
#include "drawer/tabs/PinboardTabRow.h"
#include "platform/Pasteboard.h"
#include "platform/PasteboardContent.h"
#include "platform/PasteboardTypes.h"
#include "ui/AccessibleRole.h"
#include "ui/Announcer.h"
#include "ui/KeyHintBar.h"
#include "ui/MenuFocus.h"
#include "ui/NavigationState.h"
#include "ui/Palette.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace sw {

using Command = NavigationState::Command;

ContentView::ContentView(const Services &services, Hooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_hooks(std::move(hooks))
{
    NavigationState *navigation = &m_services.navigation;
    m_search = new BackgroundSearch(m_services.scheduler, this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new DrawerHeader(navigation, &m_services.scheduler, this);
    column->addSpacing(12);
    column->addWidget(m_header);
    m_pinboardTabs = new PinboardTabRow(m_services.scheduler, DragState::shared(), m_header);
    m_header->setPinboardTabs(m_pinboardTabs);
    m_pinboardEditing =
        std::make_unique<PinboardEditing>(m_services.pinboardManager, *m_pinboardTabs, *this);
    connect(m_pinboardEditing.get(), &PinboardEditing::tabsChanged, this,
            &ContentView::updatePinboardTabs);
    connect(m_pinboardEditing.get(), &PinboardEditing::editingChanged, this, [this](bool editing) {
        if (m_hooks.onEditingPinboardChanged)
            m_hooks.onEditingPinboardChanged(editing);
    });
    connect(m_pinboardEditing.get(), &PinboardEditing::stored, this, [this](const Pinboard &board) {
        if (m_viewMode.pinboard && m_viewMode.pinboard->id == board.id)
            setViewMode(ViewMode::forPinboard(board));
    });

    m_filterRow = new FilterPillRow(navigation);
    m_filterScroll = new QScrollArea(this);
    m_filterScroll->setFrameShape(QFrame::NoFrame);
    // The pills are chosen by click; an empty stop on the way to the header would only confuse.
    m_filterScroll->setFocusPolicy(Qt::NoFocus);
    m_filterScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_filterScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_filterScroll->setWidgetResizable(true);
    m_filterScroll->setWidget(m_filterRow);
    m_filterScroll->viewport()->setAutoFillBackground(false);
    m_filterScroll->setFixedHeight(m_filterRow->sizeHint().height());
    m_filterScroll->hide();
    OpacityFade::attach(m_filterScroll, m_services.scheduler);
    column->addWidget(m_filterScroll);

    m_main = new QStackedWidget(this);
    // Only a frame for the cards or the empty state: a screen reader would announce a "layered
    // pane" on every opening. An unnamed filler is passed over.
    setAccessibleRole(m_main, QAccessible::Client);
    m_strip = new CardStrip(m_services.stores, navigation, m_main);
    m_emptyState = new EmptyStateView(m_main);
    m_main->addWidget(m_strip);
    m_main->addWidget(m_emptyState);
    column->addWidget(m_main, 1);

    m_keyHintBar = new KeyHintBar(this);
    column->addWidget(m_keyHintBar);

    m_toast = new Toast(&m_services.scheduler, this);
    m_announcer = new Announcer(this);
    m_strip->setAnnouncer(m_announcer);
    // Closes the drawer when a dragged card leaves it.
    m_dragMonitor = new CardDragMonitor(
        m_services.scheduler, DragState::shared(),
        [this](bool paste) {
            if (m_hooks.dismiss)
                m_hooks.dismiss(paste);
        },
        this);
    m_strip->setDragMonitor(m_dragMonitor);

    connect(&m_services.clipboardManager, &ClipboardManager::historyChanged, this, [this] {
        // The manager raises its version after telling of the change, so the memo's key would
        // still match: forget it.
        m_cache.key.reset();
        refresh();
    });
    if (m_services.pinboardManager) {
        connect(m_services.pinboardManager, &PinboardManager::pinboardsChanged, this, [this] {
            refresh();
            updateChrome();
        });
    }
    SettingsManager *settings = &m_services.settings;
    // A setting tells of its change before it stores the value: read it on the next turn.
    const auto refreshLater = [this] { m_services.scheduler.post(this, [this] { refresh(); }); };
    for (auto signal :
         {&SettingsManager::showSourceAppIconsChanged, &SettingsManager::showTimestampsChanged,
          &SettingsManager::showLinkPreviewsChanged, &SettingsManager::syntaxHighlightingChanged,
          &SettingsManager::showItemCountChanged, &SettingsManager::monitorClipboardChanged})
        connect(settings, signal, this, refreshLater);
    connect(settings, &SettingsManager::showKeyboardHintsChanged, this,
            [this] { m_services.scheduler.post(this, [this] { updateChrome(); }); });

    connect(m_header, &DrawerHeader::searchTextChanged, this, &ContentView::searchTextChanged);
    connect(m_header, &DrawerHeader::searchingChanged, this, [this](bool searching) {
        updateChrome();
        updatePinboardTabs();
        if (m_hooks.onSearchingChanged)
            m_hooks.onSearchingChanged(searching);
    });
    connect(m_header, &DrawerHeader::searchFocusChanged, this, [this](bool focused) {
        if (m_hooks.onSearchFocusChanged)
            m_hooks.onSearchFocusChanged(focused);
        // A closed search leaves the keyboard to nobody: the cards take it back.
        if (!focused) {
            m_services.scheduler.post(this, [this] {
                if (isActiveWindow() && !QApplication::focusWidget() && m_strip->isVisible())
                    m_strip->setFocus(Qt::OtherFocusReason);
            });
        }
    });
    connect(m_header, &DrawerHeader::clearedAndClosed, this,
            [this] { setSelectedFilter(FilterTag::All); });
    connect(m_header, &DrawerHeader::clipboardTabClicked, this, &ContentView::selectClipboardTab);
    connect(m_header, &DrawerHeader::newPinboardClicked, this, &ContentView::createNewPinboard);
    connect(m_header, &DrawerHeader::textSnipeClicked, this, [this] {
        if (m_hooks.onTextSnipe)
            m_hooks.onTextSnipe();
    });
    connect(m_header, &DrawerHeader::settingsClicked, this, [this] {
        if (m_hooks.onOpenSettings)
            m_hooks.onOpenSettings();
    });
    connect(m_filterRow, &FilterPillRow::selectedFilterChanged, this, [this] {
        refresh();
        updateChrome();
    });

    connect(m_strip, &CardStrip::cardClicked, this, &ContentView::chooseCard);
    connect(m_strip, &CardStrip::textUnreadable, this, &ContentView::showToast);
    connect(m_strip, &CardStrip::cardContextMenuRequested, this,
            [this](int index, const QPoint &position) {
                if (index < 0 || index >= m_visible.size())
                    return;
                if (m_hooks.onCardContextMenu) {
                    m_hooks.onCardContextMenu(m_visible.at(index), index, position);
                    return;
                }
                openCardMenu(index, position);
            });
    connect(m_strip, &CardStrip::cardShown, this, [this](const ClipboardItem &item) {
        // Metadata is asked for as a link card comes into view, not for the whole history.
        if (item.type == ClipboardItem::ClipboardType::Url)
            m_services.clipboardManager.requestLinkMetadata(item);
    });

    connect(navigation, &NavigationState::selectedIndexChanged, this, [this](int index) {
        updateSelectedItemId();
        selectionDidChange(index);
    });
    connectCommands();

    m_header->setClipboardSelected(true);
    m_strip->setAccessibleName(shownTabText());
    // The cards have the keyboard when the drawer opens, and get it back from a field that
    // gives it up: a screen reader then follows the selection as the focus.
    setFocusProxy(m_strip);
    m_strip->setFocus(Qt::OtherFocusReason);
    refresh();
    updateItemCount();
    updateSelectedItemId();
    updateChrome();
}

ContentView::~ContentView()
{
    m_search->cancel();
    m_previewUpdate.cancel();
    m_resultsAnnouncement.cancel();
    m_dragMonitor->stop();
    // Before the tab row and its editor go.
    m_pinboardEditing.reset();
}

ContentView::Hooks ContentView::panelHooks(ContentPanel &panel)
{
    // A QObject pointer, cast on each call: the header's focus can change while the panel is
    // being destroyed, when it is no longer a ContentPanel but not yet gone.
    QPointer<QObject> guard(&panel);
    const auto panelOf = [](const QPointer<QObject> &object) {
        return qobject_cast<ContentPanel *>(object.data());
    };
    Hooks hooks;
    hooks.dismiss = [guard, panelOf](bool paste) {
        if (ContentPanel *p = panelOf(guard))
            p->dismiss(paste);
    };
    hooks.onSearchingChanged = [guard, panelOf](bool searching) {
        if (ContentPanel *p = panelOf(guard))
            p->setSearching(searching);
    };
    hooks.onSearchFocusChanged = [guard, panelOf](bool focused) {
        if (ContentPanel *p = panelOf(guard))
            p->setSearchFieldFocused(focused);
    };
    hooks.onEditingPinboardChanged = [guard, panelOf](bool editing) {
        if (ContentPanel *p = panelOf(guard))
            p->setEditingPinboard(editing);
    };
    return hooks;
}

void ContentView::connectCommands()
{
    NavigationState &nav = m_services.navigation;
    nav.onCommand(Command::SelectAndDismiss, this, [this] { pasteSelected(); });
    nav.onCommand(Command::PastePlainAndDismiss, this, [this] { pastePlainSelected(); });
    nav.onCommand(Command::CopyCurrent, this, [this] { copySelected(); });
    nav.onCommand(Command::FocusSearch, this, [this] { m_header->focusSearch(); });
    nav.onCommand(Command::CloseSearch, this, [this] {
        m_header->closeSearch();
        keyboardBackToCards();
    });
    nav.onCommand(Command::ClearAndCloseSearch, this, [this] {
        m_header->clearAndCloseSearch();
        keyboardBackToCards();
    });
    nav.onCommand(Command::ShowPreview, this, [this] { showPreviewForSelection(); });
    nav.onCommand(Command::DeleteCurrent, this, [this] { deleteSelected(); });
    nav.onCommand(Command::MovePinboardLeft, this, [this] { movePinboardLeft(); });
    nav.onCommand(Command::MovePinboardRight, this, [this] { movePinboardRight(); });
}

void ContentView::keyboardBackToCards()
{
    // Hiding the search field that had the keyboard hands it to the next control of the header
    // (the Clipboard tab), while the arrows and Return act on the cards: the cards take it.
    QWidget *focus = QApplication::focusWidget();
    if (isActiveWindow() && m_strip->isVisible() && (!focus || m_header->isAncestorOf(focus)))
        m_strip->setFocus(Qt::OtherFocusReason);
}

QString ContentView::searchText() const
{
    return m_header->searchText();
}

void ContentView::setSearchText(const QString &text)
{
    m_header->setSearchText(text);
}

bool ContentView::showSearchField() const
{
    return m_header->showSearchField();
}

void ContentView::setViewMode(const ViewMode &mode)
{
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
    m_header->setClipboardSelected(mode.isClipboard());
    m_strip->setAccessibleName(shownTabText());
    refresh();
    NavigationState &nav = m_services.navigation;
    if (nav.selectedIndex() != 0)
        nav.setSelectedIndex(0);
    nav.setItemCount(int(m_visible.size()));
    updateSelectedItemId();
    updateChrome();
}

FilterTag ContentView::selectedFilter() const
{
    return m_filterRow->selectedFilter();
}

void ContentView::setSelectedFilter(FilterTag tag)
{
    // The row resets the selection and reports the change, which refreshes the list.
    m_filterRow->setSelectedFilter(tag);
}

std::optional<ClipboardItem> ContentView::selectedItem() const
{
    return VisibleItems::selectedItem(m_visible, m_services.navigation.selectedIndex());
}

QList<KeyHint> ContentView::keyHints() const
{
    return drawerKeyHints(showSearchField(), !m_viewMode.isClipboard(), !pinboards().isEmpty());
}

bool ContentView::isFilterRowShown() const
{
    // The row stays on screen while it fades out; what counts is where it is going.
    return OpacityFade::of(m_filterScroll)->isShown();
}

bool ContentView::isShowingEmptyState() const
{
    return m_main->currentWidget() == m_emptyState;
}

QList<Pinboard> ContentView::pinboards() const
{
    return m_services.pinboardManager ? m_services.pinboardManager->pinboards() : QList<Pinboard>();
}

VisibleItems::Inputs ContentView::currentInputs() const
{
    const ClipboardManager &manager = m_services.clipboardManager;
    // While a large history loads, its newest items; the rest comes with the next change.
    return {manager.historySoFar(), manager.historyVersion(), pinboards(), m_viewMode,
            searchText(),           selectedFilter()};
}

void ContentView::refresh()
{
    const ClipboardManager &manager = m_services.clipboardManager;
    const SettingsManager &settings = m_services.settings;
    const VisibleItems::Inputs inputs = currentInputs();
    // A search, a filter or a pinboard looks through the whole history: its rest is read now.
    if (manager.isLoading() && (!inputs.searchText.isEmpty() || inputs.filter != FilterTag::All ||
                                !m_viewMode.isClipboard()))
        m_services.clipboardManager.readRestAfter(std::chrono::milliseconds(0));
    // A search's forms are kept in the background after it (FuzzySearch), not when the drawer
    // opens: an opened drawer that nobody searches costs no form.
    // While a large list is searched the strip keeps the last list, and nothing is told of a
    // result not in yet: no empty state, no count.
    const bool searching = searchesInBackground(inputs);
    const qsizetype before = m_visible.size();
    if (!searching)
        m_visible = VisibleItems::visibleItems(m_cache, inputs);

    m_strip->setSettings(CardSettings::from(settings));
    m_strip->setPinboards(inputs.pinboards);
    if (!searching) {
        m_strip->setItems(m_visible);
        if (m_visible.isEmpty()) {
            m_emptyState->setState(EmptyState::forDrawer(inputs.searchText, inputs.filter,
                                                         !m_viewMode.isClipboard(),
                                                         settings.monitorClipboard()));
            m_main->setCurrentWidget(m_emptyState);
        } else if (m_main->currentWidget() != m_strip) {
            m_main->setCurrentWidget(m_strip);
            // The hidden strip left the keyboard to its frame (the view): it takes it back, so
            // that the cards are told as the focus again.
            QWidget *focus = QApplication::focusWidget();
            if (isActiveWindow() && (!focus || focus->isAncestorOf(m_strip) ||
                                     focus == m_emptyState || m_emptyState->isAncestorOf(focus)))
                m_strip->setFocus(Qt::OtherFocusReason);
        }
    }
    // No count until the whole history is there: a part of it would be a wrong count.
    m_header->setItemCount(settings.showItemCount() && !manager.isLoading()
                               ? std::optional<int>(int(manager.historySoFar().size()))
                               : std::nullopt);
    updatePinboardTabs();
    if (searching)
        return;
    if (m_visible.size() != before)
        updateItemCount();
    updateSelectedItemId();
    announceResultsSoon();
}

bool ContentView::searchesInBackground(const VisibleItems::Inputs &inputs)
{
    const VisibleItemsCache::Key key = VisibleItems::keyFor(inputs);
    const qsizetype searched = m_viewMode.isClipboard()
                                   ? inputs.history.size()
                                   : qsizetype(m_viewMode.pinboard->itemIds.size());
    const bool large = searched >= searchOnNextTurnFrom &&
                       !FuzzySearch::normalizedQuery(inputs.searchText).isEmpty();
    if (m_cache.key == key || !large) {
        // The list is at hand or quick to make: a search under way is for other inputs.
        m_search->cancel();
        return false;
    }
    if (m_search->pendingKey() != key)
        m_search->start(inputs, VisibleItems::narrowingFor(m_cache, key),
                        [this](BackgroundSearch::Result result) { searchDone(std::move(result)); });
    return true;
}

void ContentView::searchDone(BackgroundSearch::Result result)
{
    // Every change of the inputs refreshes, which starts a search of the new ones: a result
    // that no longer matches is one whose change is still to be told. It is searched again.
    if (result.key == VisibleItems::keyFor(currentInputs())) {
        m_cache.key = std::move(result.key);
        m_cache.items = std::move(result.items);
        m_cache.narrowing = std::move(result.narrowing);
    }
    refresh();
}

void ContentView::searchTextChanged()
{
    if (m_searchWaiting)
        return; // the waiting search reads the text as it is then
    if (m_services.clipboardManager.historySoFar().size() < searchOnNextTurnFrom) {
        refresh();
        return;
    }
    // The first search of a large history can take a good part of a second while the user
    // types on: the keys that came meanwhile are all handled before the next turn, and searched
    // once, instead of one search each.
    m_searchWaiting = true;
    m_services.scheduler.post(this, [this] {
        m_searchWaiting = false;
        refresh();
    });
}

QString ContentView::resultsText() const
{
    const qsizetype count = m_visible.size();
    if (count == 0)
        return m_emptyState->state().title;
    return QString::number(count) +
           (count == 1 ? QStringLiteral(" result") : QStringLiteral(" results"));
}

QString ContentView::shownTabText() const
{
    if (!m_viewMode.pinboard)
        return QStringLiteral("Clipboard");
    // The tab's own label, with the pinboard as stored now.
    for (const Pinboard &board : pinboards()) {
        if (board.id == m_viewMode.pinboard->id)
            return PinboardTabButton::accessibleLabel(board);
    }
    return PinboardTabButton::accessibleLabel(*m_viewMode.pinboard);
}

void ContentView::announceResultsSoon()
{
    const QString query = searchText();
    const FilterTag filter = selectedFilter();
    if (query.isEmpty() && filter == FilterTag::All) {
        m_resultsAnnouncement.cancel();
        m_toldResults.reset();
        return;
    }
    const auto shown = std::make_tuple(query, filter, m_visible.size());
    if (m_toldResults == shown)
        return;
    m_toldResults = shown;
    m_resultsAnnouncement.cancel();
    m_resultsAnnouncement = m_services.scheduler.after(resultsAnnouncementDelay, this, [this] {
        if (isActiveWindow())
            m_announcer->announce(resultsText());
    });
}

void ContentView::announceShownTab()
{
    if (isActiveWindow())
        m_announcer->announce(shownTabText());
}

void ContentView::updateItemCount()
{
    NavigationState &nav = m_services.navigation;
    const int count = int(m_visible.size());
    nav.setItemCount(count);
    if (count != 0 && nav.selectedIndex() >= count)
        nav.setSelectedIndex(0);
}

void ContentView::updateSelectedItemId()
{
    const auto item = selectedItem();
    m_services.navigation.setSelectedItemId(item ? std::optional<QUuid>(item->id) : std::nullopt);
}

void ContentView::updateChrome()
{
    const bool searching = showSearchField();
    const bool hints = m_services.settings.showKeyboardHints();
    m_keyHintBar->setHints(keyHints());
    m_keyHintBar->setTrailing(drawerKeyHintsTrailing(searching));
    m_keyHintBar->setVisible(hints);
    m_toast->setKeyHintsShown(hints);
    OpacityFade::of(m_filterScroll)->setShown(searching || selectedFilter() != FilterTag::All);
}

void ContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_toast->raise();
}

void ContentView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surfaceBackground(palette()));
    // The hairline along the drawer's top edge.
    painter.fillRect(QRect(0, 0, width(), 1), Palette::surfaceBorder(palette()));
}

// Commands

void ContentView::afterChoice(bool playSound)
{
    if (playSound && m_services.settings.playSoundEffects() && m_hooks.playSound)
        m_hooks.playSound(chooseSoundName());
    m_services.scheduler.post(this, [this] { finishSelection(); });
}

void ContentView::finishSelection()
{
    if (m_hooks.dismiss)
        m_hooks.dismiss(m_services.settings.pasteAfterSelecting());
}

void ContentView::pasteSelected()
{
    const auto item = selectedItem();
    if (!item || !copyOrSayWhy(*item))
        return;
    afterChoice(true);
}

void ContentView::pastePlainSelected()
{
    const auto item = selectedItem();
    if (!item || !copyAsPlainText(*item))
        return;
    afterChoice(true);
}

void ContentView::copySelected()
{
    const auto item = selectedItem();
    if (!item || !copyOrSayWhy(*item))
        return;
    if (m_services.settings.playSoundEffects() && m_hooks.playSound)
        m_hooks.playSound(chooseSoundName());
    showToast(Toast::copiedText());
}

bool ContentView::copyOrSayWhy(const ClipboardItem &item)
{
    if (m_services.clipboardManager.copyToPasteboard(item, true))
        return true;
    // The drawer stays open, and nothing is pasted, so the toast is seen (and spoken).
    showToast(WholeText::unreadableWhy());
    return false;
}

bool ContentView::copyAsPlainText(const ClipboardItem &item)
{
    const bool textual = item.type == ClipboardItem::ClipboardType::Text ||
                         item.type == ClipboardItem::ClipboardType::Url;
    if (!textual || !m_services.pasteboard)
        return copyOrSayWhy(item);
    WholeText text = item.content.whole();
    if (!text) {
        showToast(text.why());
        return false;
    }
    PasteboardContent content;
    content.setString(PasteboardType::String, std::move(text).text());
    m_services.pasteboard->write(content);
    return true;
}

void ContentView::deleteSelected()
{
    const auto item = selectedItem();
    if (!item)
        return;
    NavigationState &nav = m_services.navigation;
    // The card leaves the list (at once when unpinned, a turn later when deleted): the next card
    // slides under the selection unless the last one went. The selection moves first, so that
    // the shorter list does not find it out of range and send it back to the first card.
    // An unpin that finds nothing (the pinboard went elsewhere) leaves the list as it is.
    bool shrinks = !m_viewMode.pinboard;
    if (m_viewMode.pinboard && m_services.pinboardManager) {
        for (const Pinboard &board : m_services.pinboardManager->pinboards()) {
            if (board.id == m_viewMode.pinboard->id)
                shrinks = board.itemIds.contains(item->id);
        }
    }
    const int count = int(m_visible.size());
    if (shrinks && nav.selectedIndex() >= count - 1)
        nav.setSelectedIndex(std::max(count - 2, 0));
    if (m_viewMode.pinboard) {
        const Pinboard board = *m_viewMode.pinboard;
        if (m_services.pinboardManager)
            m_services.pinboardManager->removeItem(item->id, board.id);
        showToast(Toast::removedText(board.name));
        return;
    }
    m_services.clipboardManager.deleteItem(*item);
    showToast(Toast::deletedText());
}

void ContentView::showPreviewForSelection()
{
    const auto item = selectedItem();
    if (!item)
        return;
    const int index = m_services.navigation.selectedIndex();
    if (m_hooks.onPreview)
        m_hooks.onPreview(*item, index, cardCenter(index));
}

void ContentView::movePinboardLeft()
{
    const QList<Pinboard> boards = pinboards();
    if (m_viewMode.isClipboard()) {
        if (!boards.isEmpty()) {
            setViewMode(ViewMode::forPinboard(boards.last()));
            announceShownTab();
        }
        return;
    }
    const auto it = std::find_if(boards.cbegin(), boards.cend(), [this](const Pinboard &board) {
        return board.id == m_viewMode.pinboard->id;
    });
    if (it == boards.cend() || it == boards.cbegin())
        setViewMode(ViewMode::clipboard());
    else
        setViewMode(ViewMode::forPinboard(*(it - 1)));
    announceShownTab();
}

void ContentView::movePinboardRight()
{
    const QList<Pinboard> boards = pinboards();
    if (m_viewMode.isClipboard()) {
        if (!boards.isEmpty()) {
            setViewMode(ViewMode::forPinboard(boards.first()));
            announceShownTab();
        }
        return;
    }
    const auto it = std::find_if(boards.cbegin(), boards.cend(), [this](const Pinboard &board) {
        return board.id == m_viewMode.pinboard->id;
    });
    if (it == boards.cend() || it + 1 == boards.cend())
        setViewMode(ViewMode::clipboard());
    else
        setViewMode(ViewMode::forPinboard(*(it + 1)));
    announceShownTab();
}

// Pinboard tabs

void ContentView::updatePinboardTabs()
{
    const QList<Pinboard> boards = pinboards();
    // An edited pinboard deleted meanwhile (here, by sync or in the settings) ends the edit.
    if (m_pinboardEditing->endIfMissing(boards))
        return; // ending the edit updated the tabs
    const bool searching = showSearchField();
    const bool showCount = m_services.settings.showItemCount();
    QList<PinboardTabRow::Tab> tabs;
    for (const Pinboard &board : boards) {
        PinboardTabRow::Tab tab;
        tab.pinboard = board;
        tab.selected = m_viewMode.pinboard && m_viewMode.pinboard->id == board.id;
        if (showCount)
            tab.itemCount = int(board.itemIds.size());
        // A tab's context menu belongs to the window and may outlive this view.
        QPointer<ContentView> self(this);
        const auto guarded = [self](auto action) {
            return [self, action](auto &&...args) {
                if (self)
                    action(*self, args...);
            };
        };
        tab.callbacks.onSelect =
            guarded([board](ContentView &view) { view.selectPinboard(board); });
        tab.callbacks.onEdit = guarded([board](ContentView &view) { view.editPinboard(board); });
        tab.callbacks.onDelete =
            guarded([board](ContentView &view) { view.deletePinboard(board); });
        tab.callbacks.onColorChange = guarded([board](ContentView &view, PinboardColor color) {
            view.recolorPinboard(board, color);
        });
        tab.callbacks.onDrop = guarded([board](ContentView &view, const QUuid &itemId) {
            view.dropOnPinboard(itemId, board);
        });
        tabs.append(tab);
    }
    const std::optional<QUuid> edited = m_pinboardEditing->editedTab(searching);
    m_pinboardTabs->setTabs(tabs, searching, edited);
    if (edited)
        m_pinboardEditing->fillEditor();
}

void ContentView::selectClipboardTab()
{
    m_header->setSearchText(QString());
    m_header->setShowSearchField(false);
    m_header->setSearchFocused(false);
    setViewMode(ViewMode::clipboard());
}

void ContentView::selectPinboard(const Pinboard &pinboard)
{
    setViewMode(ViewMode::forPinboard(pinboard));
}

void ContentView::createNewPinboard()
{
    if (!m_services.pinboardManager)
        return;
    Pinboard board;
    board.name = QStringLiteral("Untitled");
    board.color = PinboardColor::Red;
    // Saved from the first moment, before its name is confirmed.
    m_services.pinboardManager->appendPinboard(board);
    m_pinboardEditing->start(board);
    setViewMode(ViewMode::forPinboard(board));
}

void ContentView::editPinboard(const Pinboard &pinboard)
{
    m_pinboardEditing->start(pinboard);
}

void ContentView::recolorPinboard(const Pinboard &pinboard, PinboardColor color)
{
    m_pinboardEditing->recolor(pinboard, color);
}

void ContentView::deletePinboard(const Pinboard &pinboard)
{
    if (m_viewMode.pinboard && m_viewMode.pinboard->id == pinboard.id)
        setViewMode(ViewMode::clipboard());
    if (m_services.pinboardManager)
        m_services.pinboardManager->deletePinboard(pinboard.id);
}

void ContentView::dropOnPinboard(const QUuid &itemId, const Pinboard &pinboard)
{
    // A dragged card is one the drawer shows.
    const QList<ClipboardItem> &history = m_services.clipboardManager.historySoFar();
    const bool known =
        std::any_of(history.cbegin(), history.cend(),
                    [&itemId](const ClipboardItem &item) { return item.id == itemId; });
    if (!known)
        return;
    if (m_services.pinboardManager)
        m_services.pinboardManager->addItem(itemId, pinboard.id);
    showToast(Toast::pinnedText(pinboard.name));
}

// Card actions

void ContentView::chooseCard(int index)
{
    if (index < 0 || index >= m_visible.size())
        return;
    const ClipboardItem item = m_visible.at(index);
    m_services.navigation.setSelectedIndex(index);
    if (copyOrSayWhy(item))
        afterChoice(true);
}

void ContentView::copyItem(const ClipboardItem &item)
{
    if (copyOrSayWhy(item))
        showToast(Toast::copiedText());
}

void ContentView::pasteItemAsPlainText(const ClipboardItem &item)
{
    if (copyAsPlainText(item))
        afterChoice(false);
}

void ContentView::deleteItem(const ClipboardItem &item)
{
    // Always from the history, on a pinboard tab too; the selection stays.
    m_services.clipboardManager.deleteItem(item);
    showToast(Toast::deletedText());
}

void ContentView::editCard(int index)
{
    if (index < 0 || index >= m_visible.size())
        return;
    const ClipboardItem item = m_visible.at(index);
    m_services.navigation.setSelectedIndex(index);
    if (m_hooks.onEditItem)
        m_hooks.onEditItem(item);
}

void ContentView::previewCard(int index)
{
    if (index < 0 || index >= m_visible.size())
        return;
    const ClipboardItem item = m_visible.at(index);
    m_services.navigation.setSelectedIndex(index);
    if (m_hooks.onPreview)
        m_hooks.onPreview(item, index, cardCenter(index));
}

void ContentView::pinItem(const ClipboardItem &item, const Pinboard &pinboard)
{
    if (m_services.pinboardManager)
        m_services.pinboardManager->addItem(item.id, pinboard.id);
    showToast(Toast::pinnedText(pinboard.name));
}

void ContentView::unpinItem(const ClipboardItem &item, const Pinboard &pinboard)
{
    if (m_services.pinboardManager)
        m_services.pinboardManager->removeItem(item.id, pinboard.id);
    showToast(Toast::removedText(pinboard.name));
}

void ContentView::showToast(const QString &text)
{
    m_toast->showToast(text);
    m_toast->raise();
}

// Preview following the selection

double ContentView::cardCenter(int index) const
{
    return m_strip->centerX(index).value_or(0);
}

void ContentView::selectionDidChange(int index)
{
    if (m_services.navigation.isPreviewVisible() && index < m_visible.size())
        schedulePreviewUpdate(index, 1);
}

void ContentView::schedulePreviewUpdate(int index, int attempt)
{
    m_previewUpdate.cancel();
    m_previewUpdate =
        m_services.scheduler.after(attempt == 1 ? previewFollowDelay : previewRetryDelay, this,
                                   [this, index, attempt] { runPreviewUpdate(index, attempt); });
}

void ContentView::runPreviewUpdate(int index, int attempt)
{
    const NavigationState &nav = m_services.navigation;
    if (!nav.isPreviewVisible() || nav.selectedIndex() != index || index >= m_visible.size())
        return;
    const auto centre = m_strip->centerX(index);
    if (centre && *centre > 0) {
        if (m_hooks.onPreview)
            m_hooks.onPreview(m_visible.at(index), index, *centre);
        return;
    }
    if (attempt <= 2)
        schedulePreviewUpdate(index, attempt + 1);
}

void ContentView::openSelectedCardMenu()
{
    const int index = m_services.navigation.selectedIndex();
    if (index < 0 || index >= m_visible.size() || isShowingEmptyState())
        return;
    // As a secondary click on the card would: the shell's menu when it has one.
    m_strip->openCardMenu(index);
}

void ContentView::openCardMenu(int index, const QPoint &globalPosition)
{
    const ClipboardItem item = m_visible.at(index);
    QPointer<ContentView> self(this);
    // The list may change while the menu is open: entries find their card again by id.
    const auto at = [self, id = item.id]() -> int {
        if (!self)
            return -1;
        for (int i = 0; i < self->m_visible.size(); ++i) {
            if (self->m_visible.at(i).id == id)
                return i;
        }
        return -1;
    };
    ItemContextMenu content;
    content.item = item;
    content.currentAppName = m_services.pasteTargetName;
    content.pinboards = pinboards();
    content.onSelect = [self, at] {
        if (const int i = at(); i >= 0)
            self->chooseCard(i);
    };
    content.onCopy = [self, item] {
        if (self)
            self->copyItem(item);
    };
    content.onPasteAsPlainText = [self, item] {
        if (self)
            self->pasteItemAsPlainText(item);
    };
    content.onEdit = [self, at] {
        if (const int i = at(); i >= 0)
            self->editCard(i);
    };
    content.onDelete = [self, item] {
        if (self)
            self->deleteItem(item);
    };
    content.onPreview = [self, at] {
        if (const int i = at(); i >= 0)
            self->previewCard(i);
    };
    content.onPinTo = [self, item](const Pinboard &pinboard) {
        if (self)
            self->pinItem(item, pinboard);
    };
    content.onUnpinFrom = [self, item](const Pinboard &pinboard) {
        if (self)
            self->unpinItem(item, pinboard);
    };
    content.quickActions = m_hooks.quickActions;
    // Not exec(): a nested loop would outlive a drawer closed by the shortcut meanwhile.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    content.fill(*menu);
    activateFirstEntryWhenShown(menu);
    menu->popup(globalPosition);
    m_cardMenu = menu;
}

} // namespace sw
