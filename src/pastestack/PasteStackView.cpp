/*
 * Shows the stack in paste order as a list or a grid, under a header with its controls, and turns
 * clicks into calls on the manager. The view changes no items itself: it calls the manager, whose
 * signals bring it back to rebuild(), which throws the old entries away and makes new ones from
 * the current stack, selection and mode. Scroll position, keyboard focus and a running fade are
 * carried over by hand, since they would be lost with the old widgets. Positions here count in the
 * order shown, with 0 for the next item to paste. Mode and order changes take a picture of the old
 * content before rebuilding, so the two can cross-fade.
 */
#include "pastestack/PasteStackView.h"

#include "pastestack/PasteStackGridTile.h"
#include "pastestack/PasteStackItemRow.h"
#include "pastestack/PasteStackManager.h"
#include "pastestack/StackFilePreviews.h"
#include "pastestack/StackIconButton.h"
#include "pastestack/StackSymbol.h"
#include "pastestack/ThemeFileIcons.h"
#include "platform/Scheduler.h"
#include "ui/AnimatedValue.h"
#include "ui/Announcer.h"
#include "ui/FrameAnimation.h"
#include "ui/NavigationState.h"
#include "ui/Palette.h"
#include "ui/PeopleText.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace sw {
namespace {

using namespace std::chrono_literals;

// The panel works out its height with its own column count, which has to stay equal to this one.
constexpr int GridColumns = 3;
// The third image in the stack switches a list to the grid, unless the user has already used the
// mode button.
constexpr int ImagesForGrid = 3;
constexpr Scheduler::Duration AutomaticGridFade = 250ms;
constexpr Scheduler::Duration ToggleFade = 200ms;
constexpr Scheduler::Duration ScrollDuration = 150ms;

QLabel *label(const QString &text, int pixelSize, QFont::Weight weight, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    l->setFont(font);
    return l;
}

void setTextColor(QLabel *l, const QColor &color)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
}

// A symbol drawn as a label, in the empty state.
class SymbolLabel : public QWidget
{
public:
    SymbolLabel(QString symbol, int size, QWidget *parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        StackSymbol::paint(painter, m_symbol, rect(),
                           Palette::withAlpha(Palette::textPrimary(palette()), 0.45));
    }

private:
    QString m_symbol;
};

// A still picture of the entries as they were, fading out over the new ones.
class OutgoingPicture : public QWidget
{
public:
    OutgoingPicture(QPixmap picture, QWidget *parent)
        : QWidget(parent)
        , m_picture(std::move(picture))
    {
        // The picture lies on top of the new entries and would otherwise catch the clicks meant
        // for them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    double m_opacity = 1;
};

// The header's background and the panel's frame.
class Surface : public QWidget
{
public:
    // Raised picks the header's colour; framed adds the one-pixel border around the whole view.
    Surface(bool raised, bool framed, QWidget *parent)
        : QWidget(parent)
        , m_raised(raised)
        , m_framed(framed)
    {
    }

protected:
    // The panel moves by dragging its background.
    void mousePressEvent(QMouseEvent *event) override
    {
        // The handle is null until the native window exists, and startSystemMove() returns false
        // where the platform cannot do it. In both cases the press goes on to the base class.
        QWindow *window = this->window()->windowHandle();
        if (event->button() == Qt::LeftButton && window && window->startSystemMove())
            event->accept();
        else
            QWidget::mousePressEvent(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPalette &p = palette();
        painter.fillRect(rect(),
                         m_raised ? Palette::surfaceRaised(p) : Palette::surfaceBackground(p));
        if (m_framed) {
            painter.setPen(Palette::surfaceBorder(p));
            // A one-pixel outline reaches one pixel beyond the rectangle's width and height. At a
            // width of 320 the rectangle is made 319 wide, so the right edge falls on the last
            // column, 319, and stays visible.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    bool m_raised;
    bool m_framed;
};

} // namespace

PasteStackView::PasteStackView(PasteStackManager &manager, NavigationState &navigation,
                               const StackItemContext &context, Callbacks callbacks,
                               QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_navigation(navigation)
    , m_context(context)
    , m_callbacks(std::move(callbacks))
{
    // One set of file pictures for all rows, so rebuilding the rows never loads a picture twice.
    if (!m_context.previews) {
        // Sources given in the context are used as they are. Those made here have the view as
        // parent and go with it.
        FileIconSource *icons = m_context.fileIcons;
        if (!icons)
            icons = new ThemeFileIcons(m_context.scheduler, this);
        m_context.previews = new StackFilePreviews(m_context.videoFrames, icons, this);
    }
    auto *surface = new Surface(false, true, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(surface);
    auto *layout = new QVBoxLayout(surface);
    // The one-pixel margin keeps the header and the content from painting over the frame.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());

    m_content = new QStackedWidget(surface);
    // The empty state must be page 0 and the scroll area page 1: rebuild() and showsEmptyState()
    // go by these indexes.
    m_content->addWidget(buildEmptyState());
    m_scroll = new QScrollArea(m_content);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The bars are hidden but still hold the range and position that the scrolling code reads and
    // sets.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Tab goes from the header's buttons straight to the entries, not to the unnamed area.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_content->addWidget(m_scroll);
    layout->addWidget(m_content, 1);

    // Starts at 1, the resting state in which the entries draw at full strength and no old picture
    // lies over them.
    m_contentFade = new AnimatedValue(m_context.scheduler, 1, this);
    connect(m_contentFade, &AnimatedValue::valueChanged, this,
            &PasteStackView::applyContentOpacity);
    connect(m_contentFade, &AnimatedValue::settled, this, &PasteStackView::applyContentOpacity);
    m_scrollAnimation = new FrameAnimation(m_context.scheduler, this);
    m_announcer = new Announcer(this);

    connect(&m_manager, &PasteStackManager::stackItemsChanged, this, [this] {
        // Runs before the rebuild, so the entries are made with a selection and a mode that
        // already fit the new count. A replacement of equal size skips this and is only rebuilt.
        if (m_manager.stackItems().size() != m_lastCount)
            handleCountChange();
        rebuild();
    });
    connect(&m_manager, &PasteStackManager::newestFirstChanged, this, &PasteStackView::rebuild);
    connect(&m_navigation, &NavigationState::selectedIndexChanged, this, [this] {
        // The rebuild comes first, because the scroll target is read from the new entries.
        rebuild();
        scrollToSelection();
    });

    // On appearance.
    m_lastCount = m_manager.stackItems().size();
    m_navigation.setItemCount(int(m_lastCount));
    m_navigation.setSelectedIndex(0);
    // Called outright, so the first entries do not depend on the index above having changed.
    rebuild();
}

QWidget *PasteStackView::buildHeader()
{
    auto *header = new Surface(true, false, this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    // Gives a function instead of a colour, so the palette is read when the button asks for it.
    // The symbol's index is not needed here.
    const auto faded = [this](qreal alpha) {
        return [this, alpha](int) {
            return Palette::withAlpha(Palette::textPrimary(palette()), alpha);
        };
    };

    auto *close =
        new StackIconButton({QStringLiteral("xmark.circle.fill")}, 14, QSize(16, 16), header);
    close->setColorFor(faded(0.6));
    close->setToolTip(QStringLiteral("Close paste stack"));
    close->setAccessibleName(QStringLiteral("Close paste stack"));
    m_closeButton = close;
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.onClose)
            m_callbacks.onClose();
    });
    row->addWidget(close);

    auto *title = label(QStringLiteral("Paste Stack"), 12, QFont::Medium, header);
    setTextColor(title, Palette::withAlpha(Palette::textPrimary(palette()), 0.9));
    row->addWidget(title);
    row->addStretch(1);

    m_countLabel = label(QString(), 10, QFont::Normal, header);
    setTextColor(m_countLabel, Palette::textSecondary(palette()));
    row->addWidget(m_countLabel);

    // Made without a symbol; updateHeader() fills it in to suit the current mode.
    m_viewModeButton = new StackIconButton({}, 11, QSize(19, 19), header);
    m_viewModeButton->setBackgroundOpacity(0.1);
    m_viewModeButton->setColorFor(faded(0.6));
    connect(m_viewModeButton, &QAbstractButton::clicked, this, &PasteStackView::toggleViewMode);
    row->addWidget(m_viewModeButton);

    m_orderButton = new StackIconButton({QStringLiteral("arrow.up"), QStringLiteral("arrow.down")},
                                        9, QSize(21, 26), header);
    m_orderButton->setBackgroundOpacity(0.1);
    m_orderButton->setAccessibleName(QStringLiteral("Paste order"));
    m_orderButton->setColorFor([this](int index) {
        // Index 0 is the up arrow and index 1 the down arrow. Oldest first makes the up arrow
        // strong (true != false) and the down arrow pale (false != false); newest first swaps
        // them.
        const bool strong = (index == 0) != m_manager.newestFirst();
        return strong ? Palette::textPrimary(palette()) : Palette::textQuaternary(palette());
    });
    connect(m_orderButton, &QAbstractButton::clicked, this, &PasteStackView::toggleOrder);
    row->addWidget(m_orderButton);

    m_clearButton = new StackIconButton({QStringLiteral("trash")}, 11, QSize(16, 16), header);
    m_clearButton->setColorFor(faded(0.6));
    m_clearButton->setToolTip(QStringLiteral("Clear stack"));
    m_clearButton->setAccessibleName(QStringLiteral("Clear stack"));
    connect(m_clearButton, &QAbstractButton::clicked, this, &PasteStackView::clearStack);
    row->addWidget(m_clearButton);
    return header;
}

QWidget *PasteStackView::buildEmptyState()
{
    auto *empty = new QWidget(this);
    auto *column = new QVBoxLayout(empty);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(new SymbolLabel(QStringLiteral("doc.on.doc"), 28, empty), 0,
                      Qt::AlignHCenter);
    auto *first = label(QStringLiteral("Copy a few things in a row"), 12, QFont::Normal, empty);
    auto *second =
        label(textForPeople(QStringLiteral("Then press ⌘V repeatedly to paste them in order")), 10,
              QFont::Normal, empty);
    for (QLabel *l : {first, second}) {
        setTextColor(l, Palette::textSecondary(palette()));
        l->setAlignment(Qt::AlignHCenter);
        column->addWidget(l);
    }
    column->addStretch(1);
    return empty;
}

QList<ClipboardItem> PasteStackView::displayItems() const
{
    // Matches the manager's nextItem(): position 0 is the oldest item, or the newest when the
    // order is reversed. Entry positions index this list, not stackItems().
    QList<ClipboardItem> items = m_manager.stackItems();
    if (m_manager.newestFirst())
        std::reverse(items.begin(), items.end());
    return items;
}

QString PasteStackView::countText() const
{
    const qsizetype n = m_manager.stackItems().size();
    return n == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(n);
}

bool PasteStackView::showsEmptyState() const
{
    return m_content->currentIndex() == 0;
}

void PasteStackView::handleCountChange()
{
    const qsizetype n = m_manager.stackItems().size();
    m_lastCount = n;
    // The panel never has the focus while the user copies and pastes elsewhere: the new count
    // is told to a screen reader as it changes.
    m_announcer->announce(countText());
    m_navigation.setItemCount(int(n));
    // With three items and the last one selected, index 2, a removal leaves two and moves the
    // selection to 1. An empty stack leaves the index alone, as no entries are made for it.
    if (n > 0 && m_navigation.selectedIndex() >= n)
        m_navigation.setSelectedIndex(int(n - 1));
    // The automatic switch goes one way, from list to grid: removing images later does not bring
    // the list back, and one use of the mode button turns it off for the life of the view.
    if (m_userOverrodeViewMode || m_viewMode != PasteStackViewMode::List)
        return;
    const auto images = std::count_if(
        m_manager.stackItems().cbegin(), m_manager.stackItems().cend(),
        [](const ClipboardItem &item) { return item.type == ClipboardItem::ClipboardType::Image; });
    if (images >= ImagesForGrid)
        setViewMode(PasteStackViewMode::Grid, AutomaticGridFade);
}

void PasteStackView::setViewMode(PasteStackViewMode mode, Scheduler::Duration duration)
{
    if (mode == m_viewMode)
        return;
    // Must come before the mode changes and the entries are rebuilt, as it takes a picture of what
    // is on screen.
    startContentFade(duration);
    m_viewMode = mode;
    rebuild();
    // Told last, once the new entries exist; the panel answers by changing its height.
    if (m_callbacks.onViewModeChanged)
        m_callbacks.onViewModeChanged(mode);
}

void PasteStackView::toggleViewMode()
{
    m_userOverrodeViewMode = true;
    setViewMode(m_viewMode == PasteStackViewMode::List ? PasteStackViewMode::Grid
                                                       : PasteStackViewMode::List,
                ToggleFade);
}

void PasteStackView::toggleOrder()
{
    // The picture has to be taken first: setNewestFirst() signals the change at once, and the
    // entries are rebuilt before it returns.
    startContentFade(ToggleFade);
    m_manager.setNewestFirst(!m_manager.newestFirst());
    // Position 0 is the next item in either order, so the selection goes back to what will be
    // pasted.
    m_navigation.setSelectedIndex(0);
}

void PasteStackView::clearStack()
{
    m_manager.setStackItems({});
}

void PasteStackView::selectItem(int position, const ClipboardItem &item)
{
    // This can rebuild the entries while the click is still being handled. The item belongs to the
    // clicked entry's connection, and that entry is deleted later, so the reference holds.
    m_navigation.setSelectedIndex(position);
    m_manager.pasteItem(item);
    // 100 ms is well inside the manager's NextItemDelay of 450 ms, so the paste this leads to
    // still finds the chosen item on the clipboard.
    m_context.scheduler.after(100ms, this, [this] {
        if (m_callbacks.dismiss)
            m_callbacks.dismiss(true);
    });
}

void PasteStackView::deleteItem(const ClipboardItem &item)
{
    m_manager.removeItem(item.id);
}

void PasteStackView::deleteItemAt(int position)
{
    // The position is looked up in the order shown: with A, B, C stacked and newest first,
    // position 0 deletes C.
    const QList<ClipboardItem> items = displayItems();
    if (position >= 0 && position < items.size())
        deleteItem(items.at(position));
}

void PasteStackView::updateHeader()
{
    const bool empty = m_manager.stackItems().isEmpty();
    m_countLabel->setText(countText());
    // An empty stack leaves just the title and the Close button in the header.
    for (QWidget *control :
         {static_cast<QWidget *>(m_countLabel), static_cast<QWidget *>(m_viewModeButton),
          static_cast<QWidget *>(m_orderButton), static_cast<QWidget *>(m_clearButton)})
        control->setVisible(!empty);
    const bool grid = m_viewMode == PasteStackViewMode::Grid;
    // The button shows the mode a click leads to, not the current one.
    m_viewModeButton->setSymbols(
        {grid ? QStringLiteral("list.bullet") : QStringLiteral("square.grid.2x2")});
    m_viewModeButton->setToolTip(grid ? QStringLiteral("List view") : QStringLiteral("Grid view"));
    m_viewModeButton->setAccessibleName(grid ? QStringLiteral("Switch to list view")
                                             : QStringLiteral("Switch to grid view"));
    m_orderButton->setToolTip(
        m_manager.newestFirst()
            ? QStringLiteral("Pasting newest first. Click to paste oldest first.")
            : QStringLiteral("Pasting oldest first. Click to paste newest first."));
    // The arrows' colours depend on the manager's order, which the button does not watch, so it is
    // told to repaint.
    m_orderButton->update();
}

void PasteStackView::rebuild()
{
    updateHeader();
    const QList<ClipboardItem> items = displayItems();
    m_content->setCurrentIndex(items.isEmpty() ? 0 : 1);
    // Cleared before the old widgets go, so the list holds no pointers to them, also on the early
    // return for an empty stack.
    m_entries.clear();
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Read before the widgets are swapped, because setWidget() below sends the bar back to 0.
    const int scrolled = bar->value();
    // A keyboard user on an entry (a paste or a Delete made anew) stays on the list: the focus
    // is let go of first, or Qt would hand it on to the next button in the chain.
    QWidget *focus = window()->focusWidget();
    const bool onEntries = focus && m_scroll->widget() && m_scroll->widget()->isAncestorOf(focus);
    if (onEntries)
        focus->clearFocus();
    // The old entries may be the sender of the click being handled: delete them later.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    // The scroll area then has no widget, which is why the focus test above and
    // applyContentOpacity() check for null.
    if (items.isEmpty())
        return;

    // Made without a parent; setWidget() below takes ownership.
    auto *holder = new QWidget;
    const int selected = m_navigation.selectedIndex();
    QGridLayout *grid = nullptr;
    QVBoxLayout *list = nullptr;
    if (m_viewMode == PasteStackViewMode::Grid) {
        grid = new QGridLayout(holder);
        grid->setContentsMargins(10, 8, 10, 8);
        grid->setSpacing(6);
    } else {
        list = new QVBoxLayout(holder);
        list->setContentsMargins(10, 8, 10, 8);
        list->setSpacing(6);
    }
    for (int position = 0; position < items.size(); ++position) {
        const ClipboardItem &item = items.at(position);
        QAbstractButton *entry = nullptr;
        if (grid) {
            auto *tile =
                new PasteStackGridTile(item, position + 1, position == selected, m_context, holder);
            // The lambda holds its own copy of the item, and deletion goes by id, so it hits the
            // right one even if positions have shifted.
            connect(tile, &PasteStackGridTile::deleteRequested, this,
                    [this, item] { deleteItem(item); });
            // Fills row by row: position 4 goes to row 4 / 3 = 1, column 4 % 3 = 1.
            grid->addWidget(tile, position / GridColumns, position % GridColumns);
            entry = tile;
        } else {
            auto *row =
                new PasteStackItemRow(item, position + 1, position == selected, m_context, holder);
            connect(row, &PasteStackItemRow::deleteRequested, this,
                    [this, item] { deleteItem(item); });
            list->addWidget(row);
            entry = row;
        }
        connect(entry, &QAbstractButton::clicked, this,
                [this, position, item] { selectItem(position, item); });
        m_entries.append(entry);
    }
    if (grid) {
        // Equal stretch keeps a lone tile at about a third of the width instead of the full row.
        for (int column = 0; column < GridColumns; ++column)
            grid->setColumnStretch(column, 1);
        // The row after the last one takes the spare height, so tiles stay at the top. Four items
        // use rows 0 and 1, and (4 + 2) / 3 = 2 gets the stretch.
        grid->setRowStretch(int((items.size() + GridColumns - 1) / GridColumns), 1);
    } else {
        list->addStretch(1);
    }
    m_scroll->setWidget(holder);
    // Lays the entries out now instead of on a later event, so their positions can be used for
    // scrolling straight away.
    holder->layout()->activate();
    // New entries keep the place the user scrolled to.
    bar->setValue(scrolled);
    // The new holder has no opacity effect yet; in the middle of a fade it would otherwise flash
    // at full strength until the next step.
    applyContentOpacity();
    // Focus returns only if an entry had it before, so a rebuild does not pull it away from a
    // header button.
    if (onEntries && selected >= 0 && selected < m_entries.size())
        m_entries.at(selected)->setFocus(Qt::OtherFocusReason);
}

void PasteStackView::startContentFade(Scheduler::Duration duration)
{
    // With nothing on screen there is nothing to fade from, and the new content simply appears.
    if (!window()->isVisible())
        return;
    // A picture of what shows now (a fade still running included) fades out over the new
    // entries, so a change of mind mid-way starts from what the user sees.
    const QPixmap picture = m_content->grab();
    // Deleted after the grab, so that a picture still fading is part of the new one.
    delete m_outgoing;
    // A child of the stacked widget but not one of its pages, so it can lie over whichever page is
    // current.
    auto *outgoing = new OutgoingPicture(picture, m_content);
    outgoing->setGeometry(m_content->rect());
    outgoing->show();
    outgoing->raise();
    m_outgoing = outgoing;
    // The new picture is already stored in m_outgoing, so a step of the fade finds it and sets its
    // opacity too.
    m_contentFade->setValue(0);
    m_contentFade->animateTo(1, duration, AnimatedValue::easeInOut());
}

void PasteStackView::applyContentOpacity()
{
    const double opacity = m_contentFade->value();
    if (m_outgoing) {
        // The two add up to 1: at 0.25 the new entries show at a quarter and the old picture at
        // three quarters.
        static_cast<OutgoingPicture *>(m_outgoing)->setOpacity(1 - opacity);
        if (opacity >= 1) {
            // Deletion waits for the event loop, so the picture is hidden at once and the pointer
            // cleared, which keeps later calls away from it.
            m_outgoing->deleteLater();
            m_outgoing->hide();
            m_outgoing = nullptr;
        }
    }
    QWidget *holder = m_scroll->widget();
    if (!holder)
        return;
    // At rest the entries draw without an effect.
    if (opacity >= 1) {
        // Passing null also deletes the effect that was installed.
        holder->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(holder->graphicsEffect());
    // One effect serves the whole fade; a new one is needed when a rebuild has replaced the
    // holder.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(holder);
        holder->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

double PasteStackView::contentOpacity() const
{
    return m_contentFade->value();
}

bool PasteStackView::showsOutgoingContent() const
{
    return m_outgoing != nullptr;
}

bool PasteStackView::isScrolling() const
{
    return m_scrollAnimation->isRunning();
}

int PasteStackView::scrollPosition() const
{
    return m_scroll->verticalScrollBar()->value();
}

int PasteStackView::scrollTargetFor(int index) const
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // Entries can go while a scroll is running, so an index out of range gives the current
    // position.
    if (index < 0 || index >= m_entries.size())
        return bar->value();
    const QWidget *entry = m_entries.at(index);
    // Puts the entry's middle at the viewport's middle. An entry at y 300, 50 high, in a viewport
    // 200 high gives 300 + 25 - 100 = 225. The clamp below keeps the first and last entries from
    // scrolling past the ends.
    const int centred = entry->y() + entry->height() / 2 - m_scroll->viewport()->height() / 2;
    return std::clamp(centred, bar->minimum(), bar->maximum());
}

void PasteStackView::scrollToSelection()
{
    const int index = m_navigation.selectedIndex();
    if (index < 0 || index >= m_entries.size())
        return;
    // From wherever the scroll is now, a scroll still running included. The target is read on
    // every frame, as rebuilt entries may be laid out again meanwhile.
    const int from = m_scroll->verticalScrollBar()->value();
    const QEasingCurve curve = AnimatedValue::easeInOut();
    m_scrollAnimation->start(ScrollDuration, [this, from, index, curve](double progress) {
        const int target = scrollTargetFor(index);
        // The last frame uses exactly 1, so the scroll ends on the target whatever the curve
        // returns. From 100 to 225 at t 0.5, the line below rounds 162.5 to 163.
        const double t = progress >= 1 ? 1 : curve.valueForProgress(progress);
        m_scroll->verticalScrollBar()->setValue(int(std::lround(from + (target - from) * t)));
    });
}

} // namespace sw
