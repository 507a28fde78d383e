/*
 * Lays out the drawer's header and keeps the search state: whether the field is open, whether it
 * counts as focused, and the query, which lives in the SearchField. Opening shows the field at
 * once and schedules the focus through m_pendingFocus, a single slot where a newer request
 * replaces an older one. Requested and reported focus changes meet in updateSearchFocused(), which
 * also moves waiting letters into the query. Edits come back through searchTextDidChange(), which
 * resets the selection before passing the text on. The settings button stands outside the layout
 * and is placed by hand.
 */
#include "drawer/header/DrawerHeader.h"

#include "drawer/header/HeaderIconButton.h"
#include "drawer/header/SearchField.h"
#include "drawer/tabs/ClipboardTabButton.h"
#include "drawer/tabs/HeaderTabAccessible.h"
#include "drawer/tabs/PinboardTabRow.h"
#include "ui/NavigationState.h"
#include "ui/PeopleText.h"
#include "ui/SymbolView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>

namespace sw {
namespace {

// Leaves room for the settings button, which takes the last 8 + 32 = 40 px of the right margin and
// so stays 12 px clear of a row that fits.
constexpr int sideMargin = 52;
constexpr int settingsInset = 8;

} // namespace

// The navigation and the scheduler are used later without a null check, so both must be given and
// stay alive while the header is in use.
DrawerHeader::DrawerHeader(NavigationState *navigation, Scheduler *scheduler, QWidget *parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_scheduler(scheduler)
    , m_row(new QHBoxLayout(this))
    , m_searchButton(new HeaderIconButton(QStringLiteral("magnifyingglass"),
                                          QStringLiteral("Search (or just start typing)"), this))
    , m_searchField(new SearchField(this))
    , m_clipboardTab(new ClipboardTabButton(this))
    , m_newPinboardButton(
          new HeaderIconButton(QStringLiteral("plus"), QStringLiteral("New pinboard"), this))
    , m_textSnipeButton(new HeaderIconButton(
          QStringLiteral("text.viewfinder"),
          textForPeople(QStringLiteral("Vizi Rudivu (Cmd+Shift+`)"), CommandKeyRole::GlobalHotKey),
          this))
    , m_settingsButton(
          new HeaderIconButton(QStringLiteral("gearshape"), QStringLiteral("Settings"), this))
{
    // For a screen reader the Clipboard tab is the first tab of the pinboard row's tab list.
    markTabListHost(this);
    m_row->setContentsMargins(sideMargin, 0, sideMargin, 0);
    m_row->setSpacing(rowSpacing());
    // Many tabs must not widen the drawer: the row is clipped at the header's edge instead.
    m_row->setSizeConstraint(QLayout::SetNoConstraint);
    for (QWidget *element :
         {static_cast<QWidget *>(m_searchButton), static_cast<QWidget *>(m_searchField),
          static_cast<QWidget *>(m_clipboardTab)})
        m_row->addWidget(element, 0, Qt::AlignVCenter);
    m_row->addWidget(m_newPinboardButton, 0, Qt::AlignVCenter);
    m_row->addWidget(m_textSnipeButton, 0, Qt::AlignVCenter);
    m_row->addStretch(1);
    m_searchField->setVisible(false);
    setMinimumHeight(HeaderIconButton::side + 4);

    // Focus gained or lost by a click or by Tab reaches the search state through eventFilter().
    m_searchField->lineEdit()->installEventFilter(this);
    connect(m_searchField, &SearchField::textChanged, this, &DrawerHeader::searchTextDidChange);
    connect(m_searchButton, &QAbstractButton::clicked, this, &DrawerHeader::openSearch);
    connect(m_clipboardTab, &QAbstractButton::clicked, this, &DrawerHeader::clipboardTabClicked);
    connect(m_newPinboardButton, &QAbstractButton::clicked, this,
            &DrawerHeader::newPinboardClicked);
    connect(m_textSnipeButton, &QAbstractButton::clicked, this, &DrawerHeader::textSnipeClicked);
    connect(m_settingsButton, &QAbstractButton::clicked, this, &DrawerHeader::settingsClicked);
    m_settingsButton->raise();
    updateTabOrder();
}

DrawerHeader::~DrawerHeader()
{
    // The scheduled callback holds this, so it must not outlive the header.
    m_pendingFocus.cancel();
}

QString DrawerHeader::searchText() const
{
    return m_searchField->text();
}

void DrawerHeader::setSearchText(const QString &text)
{
    m_searchField->setText(text);
}

int DrawerHeader::rowSpacing() const
{
    return m_showSearchField ? 8 : 16;
}

void DrawerHeader::setShowSearchField(bool show)
{
    if (show == m_showSearchField)
        return;
    // Set first, because rowSpacing() below reads it, as does setSearchFocused().
    m_showSearchField = show;
    if (!show)
        m_pendingFocus.cancel();
    m_searchButton->setVisible(!show);
    m_searchField->setVisible(show);
    m_newPinboardButton->setVisible(!show);
    m_clipboardTab->setCompact(show);
    m_row->setSpacing(rowSpacing());
    Q_EMIT searchingChanged(show);
}

void DrawerHeader::setSearchFocused(bool focused)
{
    QLineEdit *edit = m_searchField->lineEdit();
    // setFocus() may already report through eventFilter(); the updateSearchFocused() at the end
    // then finds no change. Asking for focus while the field is closed leaves the state false.
    if (focused && m_showSearchField)
        edit->setFocus(Qt::OtherFocusReason);
    else if (!focused && edit->hasFocus())
        edit->clearFocus();
    // Without an active window Qt gives no focus; the state still follows the request.
    updateSearchFocused(focused && m_showSearchField);
}

void DrawerHeader::updateSearchFocused(bool focused)
{
    if (focused == m_searchFocused)
        return;
    m_searchFocused = focused;
    Q_EMIT searchFocusChanged(focused);
    // Letters typed before the field had the focus land in the query in the order typed.
    if (focused && !m_navigation->pendingSearchText().isEmpty()) {
        // Copied and emptied before the query changes, so that handlers of the change do not find
        // the letters still waiting. With "ab" in the field and "c" pending, the query becomes
        // "abc".
        const QString pending = m_navigation->pendingSearchText();
        m_navigation->setPendingSearchText(QString());
        setSearchText(searchText() + pending);
    }
}

void DrawerHeader::openSearch()
{
    setShowSearchField(true);
    m_pendingFocus.cancel();
    m_pendingFocus = m_scheduler->after(focusDelay, [this] { setSearchFocused(true); });
}

void DrawerHeader::focusSearch()
{
    setShowSearchField(true);
    // Replaces a focus still waiting from openSearch(), so only the sooner one runs.
    m_pendingFocus.cancel();
    m_pendingFocus = m_scheduler->after(Scheduler::Duration(0), [this] { setSearchFocused(true); });
}

void DrawerHeader::closeSearch()
{
    if (searchText().isEmpty())
        setShowSearchField(false);
}

void DrawerHeader::clearAndCloseSearch()
{
    // Each step sends its own signals if it changes something. clearedAndClosed() comes last, once
    // the query is empty, the field hidden and the focus state false.
    setSearchText(QString());
    setShowSearchField(false);
    setSearchFocused(false);
    Q_EMIT clearedAndClosed();
}

void DrawerHeader::searchTextDidChange(const QString &text)
{
    if (m_navigation->selectedIndex() != 0)
        m_navigation->setSelectedIndex(0);
    Q_EMIT searchTextChanged(text);
}

void DrawerHeader::setItemCount(std::optional<int> count)
{
    m_clipboardTab->setItemCount(count);
}

void DrawerHeader::setClipboardSelected(bool selected)
{
    m_clipboardTab->setSelected(selected);
}

void DrawerHeader::setPinboardTabs(QWidget *tabs)
{
    if (m_pinboardTabs) {
        m_row->removeWidget(m_pinboardTabs);
        delete m_pinboardTabs;
    }
    m_pinboardTabs = tabs;
    if (tabs) {
        // The position is looked up from the Clipboard tab rather than fixed, and inserting makes
        // the header the parent of the tabs.
        m_row->insertWidget(m_row->indexOf(m_clipboardTab) + 1, tabs, 0, Qt::AlignVCenter);
        tabs->show();
        if (auto *row = qobject_cast<PinboardTabRow *>(tabs))
            connect(row, &PinboardTabRow::tabsChanged, this, &DrawerHeader::updateTabOrder);
    }
    updateTabOrder();
}

QList<QWidget *> DrawerHeader::focusChain() const
{
    // Hidden widgets are listed too, so the order needs no rebuilding when search opens or closes.
    QList<QWidget *> chain = {m_searchButton, m_searchField->lineEdit(),
                              m_searchField->clearButton(), m_clipboardTab};
    if (auto *row = qobject_cast<PinboardTabRow *>(m_pinboardTabs.data()))
        chain += row->focusChain();
    else if (m_pinboardTabs)
        chain.append(m_pinboardTabs);
    chain.append(m_newPinboardButton);
    chain.append(m_textSnipeButton);
    chain.append(m_settingsButton);
    return chain;
}

void DrawerHeader::updateTabOrder()
{
    // Widgets join the focus chain in the order they were made: the settings button came
    // before the pinboard tabs, and tabs made later came after it. Hidden ones are passed over.
    const QList<QWidget *> chain = focusChain();
    // Each call puts the second widget right after the first, so the pairs must run from front to
    // back: A, B, C is linked as A to B, then B to C.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain.at(i - 1), chain.at(i));
}

void DrawerHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeSettingsButton();
}

void DrawerHeader::placeSettingsButton()
{
    const int side = HeaderIconButton::side;
    // In a header 800 wide and 36 high the button lands at x = 800 - 8 - 32 = 760 and y = (36 -
    // 32) / 2 = 2. Raising it keeps it above tabs that reach this far.
    m_settingsButton->move(width() - settingsInset - side, (height() - side) / 2);
    m_settingsButton->raise();
}

bool DrawerHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchField->lineEdit()) {
        if (event->type() == QEvent::FocusIn)
            updateSearchFocused(true);
        else if (event->type() == QEvent::FocusOut)
            updateSearchFocused(false);
    }
    // The focus events are only watched: the base returns false, so the line edit still handles
    // them.
    return QWidget::eventFilter(watched, event);
}

} // namespace sw
