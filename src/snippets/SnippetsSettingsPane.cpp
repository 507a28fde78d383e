/*
 * Shows the snippets in a column on the left and edits one of them on the right. m_selectedId and
 * m_isCreating say what is being edited; render() sets the rows, page, title and buttons from them
 * and from the manager's list. Typed text stays in the fields until save() has checked it and
 * handed it to the manager, whose snippetsChanged signal leads back to render(). Since render()
 * leaves the field texts alone, a list change from elsewhere does not wipe what is being typed;
 * only selecting or creating a snippet refills them, through loadFields().
 */
#include "snippets/SnippetsSettingsPane.h"

#include "snippets/Graphemes.h"
#include "snippets/SnippetManager.h"
#include "ui/Announcer.h"
#include "ui/Palette.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace sw {
namespace {

// Cuts spaces and tabs from both ends only: "\t;;a b " has 7 characters, start stops at 1 and end
// at 6, which leaves ";;a b". Text made only of blanks brings start up to end and gives an empty
// string.
QString trimSpacesAndTabs(const QString &text)
{
    qsizetype start = 0, end = text.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(text.at(start)))
        ++start;
    while (end > start && blank(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QFont paneFont(int pixelSize, QFont::Weight weight = QFont::Normal, bool mono = false)
{
    QFont f = mono ? QFont(QStringLiteral("monospace")) : QFont();
    // The hint makes Qt look for another fixed-pitch font where no family has that name.
    if (mono)
        f.setStyleHint(QFont::Monospace);
    // Sized in pixels because the rows and buttons are laid out in fixed pixel heights.
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

QLabel *label(const QString &text, const QFont &f, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(f);
    QPalette p = l->palette();
    // QLabel draws its text with the WindowText role, so setting that role colours this label
    // without a style sheet.
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

QWidget *line(bool vertical, QWidget *parent)
{
    auto *l = new QWidget(parent);
    // A plain QWidget paints no background of its own; without this the line would not show.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Palette::surfaceElevated(parent->palette()));
    l->setPalette(p);
    // Only the thickness is fixed; the layout stretches the other direction.
    if (vertical)
        l->setFixedWidth(1);
    else
        l->setFixedHeight(1);
    return l;
}

// A snippet in the list: a bar (strong when enabled), its name and its trigger.
class SnippetRow : public QAbstractButton
{
public:
    // The row keeps a copy of the snippet and never updates it: renderRows() makes new rows
    // whenever something changes.
    SnippetRow(const Snippet &snippet, bool selected, QWidget *parent)
        : QAbstractButton(parent)
        , m_snippet(snippet)
        , m_selected(selected)
    {
        // The bar is 28 pixels high with 7 above and 7 below, 42 in all; paintEvent places
        // everything by the same numbers, so they must change together.
        setFixedHeight(28 + 14);
        setCursor(Qt::PointingHandCursor);
        // The texts are only painted, so a screen reader depends on this name, such as "Untitled,
        // trigger ;;a, disabled". All three values go into one arg() call, which fills the places
        // in a single pass: a "%2" inside a snippet's name stays as it is.
        setAccessibleName(QStringLiteral("%1, trigger %2%3")
                              .arg(shownName(), snippet.trigger,
                                   snippet.isEnabled ? QString() : QStringLiteral(", disabled")));
    }
    QString shownName() const
    {
        return m_snippet.name.isEmpty() ? QStringLiteral("Untitled") : m_snippet.name;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPalette &p = palette();
        if (m_selected)
            painter.fillRect(rect(), Palette::surfaceElevated(p));
        painter.fillRect(QRect(8, 7, 3, 28),
                         m_snippet.isEnabled ? Palette::textPrimary(p) : Palette::surfaceBorder(p));
        // The text starts right of the bar, at 19, and ends 8 before the edge: a row 220 wide
        // leaves 193 for it.
        const int x = 8 + 3 + 8;
        const int w = width() - x - 8;
        // The font must be set before the text is drawn, since the eliding below measures with the
        // painter's current font.
        painter.setFont(paneFont(12, QFont::Medium));
        painter.setPen(Palette::textPrimary(p));
        painter.drawText(QRect(x, 7, w, 15), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(painter.font()).elidedText(shownName(), Qt::ElideRight, w));
        painter.setFont(paneFont(10, QFont::Normal, true));
        painter.setPen(Palette::textTertiary(p));
        // The name takes 15 pixels from 7 on, so the trigger line at 24 leaves a gap of 2 below
        // it.
        painter.drawText(
            QRect(x, 7 + 17, w, 12), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(painter.font()).elidedText(m_snippet.trigger, Qt::ElideRight, w));
    }

private:
    Snippet m_snippet;
    bool m_selected;
};

// The add and delete buttons of the bottom bar: a plus or a minus.
class SignButton : public QAbstractButton
{
public:
    SignButton(bool plus, QWidget *parent)
        : QAbstractButton(parent)
        , m_plus(plus)
    {
        setFixedSize(32, 26);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QPalette &p = palette();
        // The colour is the only sign that the button is disabled, as nothing else is painted.
        painter.setPen(QPen(isEnabled() ? Palette::textSecondary(p) : Palette::surfaceBorder(p),
                            1.6, Qt::SolidLine, Qt::RoundCap));
        // Taken from a QRectF to get the true middle, (16, 13) for 32 by 26; the centre of a QRect
        // is rounded to whole pixels.
        const QPointF c = QRectF(rect()).center();
        painter.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
        if (m_plus)
            painter.drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
    }

private:
    bool m_plus;
};

} // namespace

// The manager is kept by reference and must outlive the pane.
SnippetsSettingsPane::SnippetsSettingsPane(SnippetManager &manager, QWidget *parent)
    : QWidget(parent)
    , m_manager(manager)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildLeftColumn());
    row->addWidget(line(true, this));
    m_right = new QStackedWidget(this);
    // The empty state is page 0 and the editor page 1; render() and showsEditor() rely on this
    // order.
    m_right->addWidget(buildEmptyState());
    auto *scroll = new QScrollArea(m_right);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long message can push the buttons below the window: the bar shows there is more.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The fields are the stops; the view scrolls to the one with the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidget(buildEditor());
    m_right->addWidget(scroll);
    row->addWidget(m_right, 1);
    m_announcer = new Announcer(this);
    connect(&m_manager, &SnippetManager::snippetsChanged, this, &SnippetsSettingsPane::render);
    // Has to come last: it writes to the badge, rows, title, buttons and error label, which all
    // exist only by now.
    render();
}

QWidget *SnippetsSettingsPane::buildLeftColumn()
{
    auto *column = new QWidget(this);
    column->setFixedWidth(220);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 14);
    header->addWidget(label(QStringLiteral("Snippets"), paneFont(22, QFont::Bold),
                            Palette::textPrimary(palette()), column));
    header->addStretch(1);
    m_badge =
        label(QString(), paneFont(10, QFont::Bold, true), Palette::textTertiary(palette()), column);
    m_badge->setContentsMargins(6, 2, 6, 2);
    m_badge->setStyleSheet(
        QStringLiteral("border: 1px solid %1;").arg(Palette::surfaceBorder(palette()).name()));
    m_badge->setAccessibleName(QStringLiteral("Enabled snippets"));
    header->addWidget(m_badge);
    layout->addLayout(header);
    layout->addWidget(line(false, column));

    m_rowsList = new QScrollArea(column);
    m_rowsList->setWidgetResizable(true);
    m_rowsList->setFrameShape(QFrame::NoFrame);
    m_rowsList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rowsList->setAccessibleName(QStringLiteral("Snippets"));
    auto *list = new QWidget(m_rowsList);
    m_rowsLayout = new QVBoxLayout(list);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    // The stretch stays the last item and keeps the rows at the top; renderRows() inserts them
    // before it.
    m_rowsLayout->addStretch(1);
    m_rowsList->setWidget(list);
    layout->addWidget(m_rowsList, 1);
    layout->addWidget(line(false, column));

    auto *bar = new QWidget(column);
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, Palette::surfaceRaised(palette()));
    bar->setPalette(barPalette);
    auto *buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->setSpacing(0);
    auto *add = new SignButton(true, bar);
    add->setAccessibleName(QStringLiteral("Add snippet"));
    add->setToolTip(QStringLiteral("Add snippet"));
    connect(add, &QAbstractButton::clicked, this, &SnippetsSettingsPane::startCreating);
    m_deleteButton = new SignButton(false, bar);
    m_deleteButton->setAccessibleName(QStringLiteral("Delete snippet"));
    m_deleteButton->setToolTip(QStringLiteral("Delete snippet"));
    connect(m_deleteButton, &QAbstractButton::clicked, this, &SnippetsSettingsPane::deleteSelected);
    auto *separator = line(true, bar);
    // Shorter than the 26 pixel buttons, so that the line does not run the full height of the bar.
    separator->setFixedHeight(16);
    buttons->addWidget(add);
    buttons->addWidget(separator);
    buttons->addWidget(m_deleteButton);
    buttons->addStretch(1);
    layout->addWidget(bar);
    return column;
}

QWidget *SnippetsSettingsPane::buildEmptyState()
{
    auto *empty = new QWidget(this);
    auto *layout = new QVBoxLayout(empty);
    layout->setSpacing(10);
    layout->addStretch(1);
    const QPalette &p = palette();
    QFont dash = paneFont(28, QFont::ExtraLight, true);
    for (QLabel *l : {label(QStringLiteral("\u2014"), dash, Palette::surfaceBorder(p), empty),
                      label(QStringLiteral("Select or create a snippet"), paneFont(12),
                            Palette::textTertiary(p), empty),
                      label(QStringLiteral("Type a trigger anywhere to auto-expand"), paneFont(11),
                            Palette::textQuaternary(p), empty)}) {
        l->setAlignment(Qt::AlignHCenter);
        layout->addWidget(l);
    }
    layout->addStretch(1);
    return empty;
}

QWidget *SnippetsSettingsPane::buildEditor()
{
    auto *editor = new QWidget(this);
    auto *layout = new QVBoxLayout(editor);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(18);
    const QPalette &p = palette();
    m_title = label(QString(), paneFont(16, QFont::Bold), Palette::textPrimary(p), editor);
    layout->addWidget(m_title);

    // Adds a caption, its field and an optional hint to the end of the editor's layout, so the
    // order of the calls below is the order on screen. The buddy link ties the caption to its
    // field for assistive tools.
    const auto group = [&](const QString &caption, QWidget *input, const QString &hint) {
        auto *box = new QVBoxLayout;
        box->setSpacing(4);
        QFont captionFont = paneFont(10, QFont::Bold, true);
        captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        auto *captionLabel = label(caption, captionFont, Palette::textTertiary(p), editor);
        captionLabel->setBuddy(input);
        box->addWidget(captionLabel);
        box->addWidget(input);
        if (!hint.isEmpty())
            box->addWidget(label(hint, paneFont(10), Palette::textTertiary(p), editor));
        layout->addLayout(box);
    };
    m_nameField = new QLineEdit(editor);
    m_nameField->setPlaceholderText(QStringLiteral("e.g., Email address"));
    m_nameField->setFont(paneFont(12));
    m_nameField->setAccessibleName(QStringLiteral("Name"));
    group(QStringLiteral("NAME"), m_nameField, {});
    m_triggerField = new QLineEdit(editor);
    m_triggerField->setPlaceholderText(QStringLiteral("e.g., ;;email"));
    m_triggerField->setFont(paneFont(12, QFont::Normal, true));
    m_triggerField->setAccessibleName(QStringLiteral("Trigger"));
    group(QStringLiteral("TRIGGER"), m_triggerField,
          QStringLiteral("Type this anywhere to expand the snippet"));
    m_contentField = new QPlainTextEdit(editor);
    m_contentField->setFont(paneFont(12));
    // The field grows with the space there is between these two heights; longer content scrolls
    // inside it.
    m_contentField->setMinimumHeight(100);
    m_contentField->setMaximumHeight(200);
    // Tab moves on to the next control instead of going into the text; a tab character can still
    // be pasted.
    m_contentField->setTabChangesFocus(true);
    m_contentField->setAccessibleName(QStringLiteral("Content"));
    group(QStringLiteral("CONTENT"), m_contentField, {});

    m_errorLabel = label(QString(), paneFont(11, QFont::Medium), QColor(255, 59, 48), editor);
    // The clash message quotes another trigger and can be longer than the editor is wide.
    m_errorLabel->setWordWrap(true);
    layout->addWidget(m_errorLabel);

    auto *buttons = new QHBoxLayout;
    m_toggleButton = new QPushButton(editor);
    m_toggleButton->setFont(paneFont(10, QFont::Bold, true));
    connect(m_toggleButton, &QPushButton::clicked, this, &SnippetsSettingsPane::toggleSelected);
    m_primaryButton = new QPushButton(editor);
    m_primaryButton->setFont(paneFont(10, QFont::Bold, true));
    m_primaryButton->setDefault(true);
    connect(m_primaryButton, &QPushButton::clicked, this, &SnippetsSettingsPane::save);
    buttons->addWidget(m_toggleButton);
    buttons->addStretch(1);
    buttons->addWidget(m_primaryButton);
    layout->addLayout(buttons);
    layout->addStretch(1);
    return editor;
}

// Looks the snippet up afresh and returns a copy, so changing the result changes nothing in the
// manager. The answer is empty when nothing is selected, and also when m_selectedId names a
// snippet that has since left the list.
std::optional<Snippet> SnippetsSettingsPane::selectedSnippet() const
{
    if (!m_selectedId)
        return std::nullopt;
    for (const Snippet &snippet : m_manager.snippets()) {
        if (snippet.id == *m_selectedId)
            return snippet;
    }
    return std::nullopt;
}

bool SnippetsSettingsPane::showsEditor() const
{
    return m_right->currentIndex() == 1;
}

QString SnippetsSettingsPane::badgeText() const
{
    return QString::number(m_manager.enabledSnippetCount());
}

// Text typed but not saved is replaced by the chosen snippet's. If the id is not in the list, the
// fields keep their text, but render() then shows the empty page.
void SnippetsSettingsPane::selectSnippet(const QUuid &id)
{
    m_selectedId = id;
    m_isCreating = false;
    if (const std::optional<Snippet> snippet = selectedSnippet())
        loadFields(snippet->name, snippet->trigger, snippet->content);
    setEditError(std::nullopt);
    render();
}

void SnippetsSettingsPane::startCreating()
{
    m_isCreating = true;
    m_selectedId.reset();
    loadFields(QString(), QStringLiteral(";;"), QString());
    setEditError(std::nullopt);
    render();
    // Comes after render(), which brings the editor page to the front; until then the name field
    // may be on a hidden page.
    m_nameField->setFocus();
}

void SnippetsSettingsPane::deleteSelected()
{
    // Also ends here while a new snippet is being created, since startCreating() clears the
    // selection.
    if (!selectedSnippet())
        return;
    const QUuid id = *m_selectedId;
    m_manager.deleteSnippet(id);
    m_selectedId.reset();
    // deleteSnippet() has already led to a render() through snippetsChanged, but with m_selectedId
    // still set, which left the delete button enabled. This one runs with the selection cleared
    // and disables it.
    render();
}

void SnippetsSettingsPane::toggleSelected()
{
    // No render() is needed here, as snippetsChanged brings it. The manager flips its own stored
    // snippet, so unsaved text in the fields is neither stored nor lost.
    if (const std::optional<Snippet> snippet = selectedSnippet())
        m_manager.toggleSnippet(snippet->id);
}

// The checks run in order and the first that fails shows its message and ends the save; nothing
// reaches the manager before all have passed.
void SnippetsSettingsPane::save()
{
    const QString trigger = trimSpacesAndTabs(m_triggerField->text());
    // trimmed() also takes line breaks off both ends, so content made only of blank lines counts
    // as empty; blank lines in the middle stay.
    const QString content = m_contentField->toPlainText().trimmed();
    const QString name = trimSpacesAndTabs(m_nameField->text());
    if (trigger.isEmpty())
        return setEditError(QStringLiteral("Trigger cannot be empty"));
    // A single ";" is refused here, while ";;" passes.
    if (graphemeCount(trigger) < 2)
        return setEditError(QStringLiteral("Trigger must be at least 2 characters"));
    if (content.isEmpty())
        return setEditError(QStringLiteral("Content cannot be empty"));
    // An edited snippet is left out of the comparison; otherwise saving it with its trigger
    // unchanged would report that trigger as taken by itself. A new one is compared with the whole
    // list.
    const std::optional<QUuid> excluding = m_isCreating ? std::nullopt : m_selectedId;
    if (m_manager.isTriggerTaken(trigger, excluding))
        return setEditError(QStringLiteral("This trigger is already used by another snippet"));
    // With ";;a" in the list, both ";;ab" and ";;" stop here, since the test goes both ways.
    if (const std::optional<QString> other = m_manager.clashingTrigger(trigger, excluding)) {
        return setEditError(
            QStringLiteral("Clashes with the trigger \u201C%1\u201D: one starts with "
                           "the other, so the longer one could never fire")
                .arg(*other));
    }
    setEditError(std::nullopt);
    if (m_isCreating) {
        Snippet snippet;
        snippet.name = name;
        snippet.trigger = trigger;
        snippet.content = content;
        snippet.isEnabled = true;
        // The selection moves to the new snippet before the list is set, because setSnippets()
        // runs render() through its signal: that pass then finds the snippet, marks its row and
        // shows the editing title and buttons.
        m_selectedId = snippet.id;
        m_isCreating = false;
        QList<Snippet> list = m_manager.snippets();
        list.append(snippet);
        m_manager.setSnippets(std::move(list));
        // setSnippets() only changes the list in memory, so the save has to follow it.
        m_manager.saveSnippets();
        render();
        m_announcer->announce(QStringLiteral("Snippet created"));
        return;
    }
    // Starts from the stored snippet, so what the form does not show, such as its id and whether
    // it is enabled, is kept. If it has left the list meanwhile, nothing is saved or announced.
    // The fields are not reloaded and still show the text as typed, even where trimming changed
    // what was stored.
    if (std::optional<Snippet> snippet = selectedSnippet()) {
        snippet->name = name;
        snippet->trigger = trigger;
        snippet->content = content;
        m_manager.updateSnippet(*snippet);
        m_announcer->announce(QStringLiteral("Snippet saved"));
    }
}

// Takes the message to show, or nothing to clear it. A repeated failure is announced again,
// because the new message is not compared with the old one.
void SnippetsSettingsPane::setEditError(std::optional<QString> error)
{
    m_editError = std::move(error);
    m_errorLabel->setText(m_editError.value_or(QString()));
    m_errorLabel->setVisible(m_editError.has_value());
    if (m_editError)
        m_announcer->announce(*m_editError);
}

void SnippetsSettingsPane::loadFields(const QString &name, const QString &trigger,
                                      const QString &content)
{
    // Setting the whole text also clears each field's undo history, so undo cannot bring back the
    // text of the snippet shown before.
    m_nameField->setText(name);
    m_triggerField->setText(trigger);
    m_contentField->setPlainText(content);
}

void SnippetsSettingsPane::render()
{
    m_badge->setText(badgeText());
    renderRows();
    const std::optional<Snippet> selected = selectedSnippet();
    m_deleteButton->setEnabled(m_selectedId.has_value());
    // A selected snippet that was removed elsewhere is no longer found, so the pane falls back to
    // the empty page by itself; a snippet being created has no entry in the list and needs the
    // flag.
    m_right->setCurrentIndex(m_isCreating || selected ? 1 : 0);
    m_title->setText(m_isCreating ? QStringLiteral("New Snippet") : QStringLiteral("Edit Snippet"));
    m_primaryButton->setText(m_isCreating ? QStringLiteral("CREATE") : QStringLiteral("SAVE"));
    // A snippet that is still being created is not in the list, so there is nothing to toggle yet.
    m_toggleButton->setVisible(!m_isCreating && selected.has_value());
    if (selected)
        m_toggleButton->setText(selected->isEnabled ? QStringLiteral("DISABLE")
                                                    : QStringLiteral("ENABLE"));
    m_errorLabel->setVisible(m_editError.has_value());
}

void SnippetsSettingsPane::renderRows()
{
    // A row's own click may be running: hide it now, delete it later.
    for (QAbstractButton *row : std::as_const(m_rows)) {
        m_rowsLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    for (const Snippet &snippet : m_manager.snippets()) {
        // With nothing selected the optional is empty and equals no id, so no row is marked.
        auto *row = new SnippetRow(snippet, m_selectedId == snippet.id, this);
        // The click handler outlives this loop and the list it walks, so it captures the id by
        // value.
        const QUuid id = snippet.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { selectSnippet(id); });
        // The old rows are out of the layout by now, so the count of new rows is the next free
        // place: three rows take 0, 1 and 2 and the stretch moves to 3. Inserting also moves the
        // row from the pane to the scrolled list widget.
        m_rowsLayout->insertWidget(int(m_rows.size()), row);
        // A new widget comes last in the Tab chain; the rows are above the buttons.
        QWidget::setTabOrder(m_rows.isEmpty() ? static_cast<QWidget *>(m_rowsList) : m_rows.last(),
                             row);
        m_rows.append(row);
    }
}

} // namespace sw
