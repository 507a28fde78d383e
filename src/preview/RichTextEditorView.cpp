/*
 * Puts a formatting toolbar, a text edit and a footer of counts together and keeps them in step.
 * fillText() loads the stored RTF or else the plain text; if even that cannot be read whole, it
 * shows the head read-only and blocks saving. The toolbar actions change the document through a
 * cursor and then call updateFormatButtons(), which reads the state back from the document, so the
 * buttons hold no formatting of their own. Save and cancel only call the handlers given to the
 * view; closing the window is left to them.
 */
#include "preview/RichTextEditorView.h"

#include "core/RTFStore.h"
#include "core/RichText.h"
#include "platform/richtext/RtfReader.h"
#include "preview/FormatButton.h"
#include "preview/PreviewStyle.h"
#include "preview/TextStatistics.h"
#include "ui/PeopleText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace sw {

namespace {

QPushButton *toolbarButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setFont(PreviewStyle::font(12, QFont::Medium));
    button->setCursor(Qt::PointingHandCursor);
    // The keyboard reaches it with Tab; a click leaves the focus in the text.
    button->setFocusPolicy(Qt::TabFocus);
    // Keeps Return from pressing the button if the view is ever placed in a dialog.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The order matters. The text is filled in before the signals are connected, because
// updateCounts() writes to labels that makeFooter() creates only later. The two update calls at
// the end then set the first counts and button states.
RichTextEditorView::RichTextEditorView(const ClipboardItem &item, const RTFStore *rtfStore,
                                       QWidget *parent)
    : QWidget(parent)
    , m_item(item)
    , m_rtfStore(rtfStore)
{
    setAccessibleName(QStringLiteral("Rich-text editor"));
    PreviewStyle::fill(this, PaletteColor::surfaceBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    column->addWidget(makeToolbar());
    m_text = new QTextEdit(this);
    m_text->setAcceptRichText(true);
    m_text->setUndoRedoEnabled(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setAccessibleName(QStringLiteral("Text"));
    m_text->setAccessibleDescription(
        QStringLiteral("Tab types a tab. Ctrl+Tab or Shift+Tab moves to the toolbar."));
    // The filter sees Tab combinations before the text edit can act on them.
    m_text->installEventFilter(this);
    m_text->document()->setDocumentMargin(16);
    // The widget's font becomes its documents' default whenever it changes.
    m_text->setFont(richTextBaseFont());
    m_text->document()->setDefaultFont(richTextBaseFont());
    fillText();
    connect(m_text, &QTextEdit::textChanged, this, &RichTextEditorView::updateCounts);
    connect(m_text, &QTextEdit::cursorPositionChanged, this,
            &RichTextEditorView::updateFormatButtons);
    connect(m_text, &QTextEdit::selectionChanged, this, &RichTextEditorView::updateFormatButtons);
    connect(m_text, &QTextEdit::currentCharFormatChanged, this,
            &RichTextEditorView::updateFormatButtons);
    column->addWidget(m_text, 1);
    column->addWidget(makeFooter());
    updateCounts();
    updateFormatButtons();
}

// Equal stretches on both sides of the format group hold it between Cancel and Save. Each format
// button goes into m_formatButtons, where updateFormatButtons() looks it up.
QWidget *RichTextEditorView::makeToolbar()
{
    auto *bar = new QWidget(this);
    PreviewStyle::fill(bar, PaletteColor::surfaceRaised);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    QPushButton *cancel = toolbarButton(QStringLiteral("Cancel"), bar);
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    connect(cancel, &QPushButton::clicked, this, &RichTextEditorView::cancel);
    row->addWidget(cancel);
    row->addStretch(1);

    auto *group = new QHBoxLayout;
    group->setSpacing(4);
    // The name is more than a label for screen readers: formatButton() searches by it. If "Bold"
    // were renamed here but not in the table in updateFormatButtons(), that button's state would
    // no longer be refreshed.
    const auto add = [this, bar, group](const QString &icon, const QString &name,
                                        void (RichTextEditorView::*action)()) {
        auto *button = new FormatButton(icon, name, bar);
        connect(button, &QAbstractButton::clicked, this, action);
        group->addWidget(button);
        m_formatButtons.append(button);
    };
    add(QStringLiteral("bold"), QStringLiteral("Bold"), &RichTextEditorView::toggleBold);
    add(QStringLiteral("italic"), QStringLiteral("Italic"), &RichTextEditorView::toggleItalic);
    add(QStringLiteral("underline"), QStringLiteral("Underline"),
        &RichTextEditorView::toggleUnderline);
    auto *divider = new QFrame(bar);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(16);
    group->addWidget(divider);
    const auto align = [this, bar, group](const QString &icon, const QString &name,
                                          Qt::Alignment alignment) {
        auto *button = new FormatButton(icon, name, bar);
        // The alignment is captured by value, since the click comes long after this function has
        // returned.
        connect(button, &QAbstractButton::clicked, this,
                [this, alignment] { setAlignment(alignment); });
        group->addWidget(button);
        m_formatButtons.append(button);
    };
    align(QStringLiteral("text.alignleft"), QStringLiteral("Align Left"), Qt::AlignLeft);
    align(QStringLiteral("text.aligncenter"), QStringLiteral("Align Center"), Qt::AlignHCenter);
    align(QStringLiteral("text.alignright"), QStringLiteral("Align Right"), Qt::AlignRight);
    row->addLayout(group);
    row->addStretch(1);

    QPushButton *save =
        toolbarButton(QStringLiteral("Save  ") + textForPeople(QStringLiteral("⌘↩")), bar);
    // Without this the name would be taken from the button's text, shortcut included.
    save->setAccessibleName(QStringLiteral("Save"));
    connect(save, &QPushButton::clicked, this, &RichTextEditorView::save);
    row->addWidget(save);
    return bar;
}

// The three count labels start empty and get their text from updateCounts(), which must not run
// before this function.
QWidget *RichTextEditorView::makeFooter()
{
    auto *footer = new QWidget(this);
    PreviewStyle::fill(footer, PaletteColor::surfaceRaised);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 10, 16, 10);
    const auto count = [footer] {
        return PreviewStyle::label(QString(), 11, PaletteColor::textSecondary, QFont::Normal,
                                   footer);
    };
    const auto dot = [footer] {
        return PreviewStyle::label(QStringLiteral("·"), 13, PaletteColor::textSecondary,
                                   QFont::Normal, footer);
    };
    m_characters = count();
    m_words = count();
    m_lines = count();
    row->addWidget(m_characters);
    row->addWidget(dot());
    row->addWidget(m_words);
    row->addWidget(dot());
    row->addWidget(m_lines);
    row->addStretch(1);
    row->addWidget(PreviewStyle::label(QStringLiteral("Esc to cancel"), 10,
                                       PaletteColor::textSecondary, QFont::Normal, footer));
    row->addSpacing(12);
    row->addWidget(PreviewStyle::label(textForPeople(QStringLiteral("⌘+Enter to save")), 10,
                                       PaletteColor::textSecondary, QFont::Normal, footer));
    return footer;
}

// Falls back step by step: stored RTF if it exists and parses, then the whole plain text, then the
// head alone. RTF that is absent or fails to parse is no error here; the plain text is loaded
// instead.
void RichTextEditorView::fillText()
{
    // The file is read directly, not through the cache, so the editor starts from what is stored.
    if (m_item.hasRTF && m_rtfStore) {
        if (const auto bytes = m_rtfStore->read(m_item.id)) {
            richtext::RtfReadResult result = richtext::RtfReader::read(*bytes);
            if (result.ok()) {
                // release() ends the result's ownership, and setParent() passes it to the text
                // edit, which deletes the document along with itself. The document has to outlive
                // this function because the text edit goes on using it.
                QTextDocument *document = result.document.release();
                useScreenSizes(*document);
                document->setParent(m_text);
                // This document replaces the one given a margin in the constructor, so the margin
                // has to be set again.
                document->setDocumentMargin(16);
                m_text->setDocument(document);
                return;
            }
        }
    }
    WholeText text = m_item.content.whole();
    if (!text) {
        // Shown, never saved: a save would put its start in place of the whole.
        m_text->setPlainText(m_item.content.head());
        m_text->setReadOnly(true);
        // Read-only mode stops typing, but not save(), which checks this flag.
        m_unreadable = true;
        // Replaces the hint about Tab from the constructor with the reason the text could not be
        // read.
        m_text->setAccessibleDescription(text.why());
        m_text->setToolTip(text.why());
        return;
    }
    m_text->setPlainText(std::move(text).text());
}

QStringList RichTextEditorView::countTexts() const
{
    return {m_characters->text(), m_words->text(), m_lines->text()};
}

// Counts the whole text afresh each time textChanged() fires, so the cost grows with the length of
// the text. The counts come from the plain text, so formatting adds nothing to them.
void RichTextEditorView::updateCounts()
{
    using namespace TextStatistics;
    const QString text = m_text->toPlainText();
    m_characters->setText(charactersText(characterCount(text)));
    m_words->setText(wordsText(wordCount(text)));
    m_lines->setText(linesText(lineCount(text)));
}

// The name must match exactly, including case; an unknown one gives null, which
// updateFormatButtons() tests for.
QAbstractButton *RichTextEditorView::formatButton(const QString &name) const
{
    for (QAbstractButton *button : m_formatButtons) {
        if (button->accessibleName() == name)
            return button;
    }
    return nullptr;
}

QTextCharFormat RichTextEditorView::formatAtCursor() const
{
    const QTextCursor cursor = m_text->textCursor();
    if (!cursor.hasSelection())
        return cursor.charFormat();
    // A selection's format is its first character's, the one the toggles turn over.
    QTextCursor first(m_text->document());
    // charFormat() describes the character before the cursor, hence the + 1. For a selection that
    // starts at position 4, position 5 gives the format of the first selected character, while 4
    // would give that of the character in front of it. A selection holds at least one character,
    // so the position exists.
    first.setPosition(cursor.selectionStart() + 1);
    return first.charFormat();
}

void RichTextEditorView::updateFormatButtons()
{
    const QTextCharFormat format = formatAtCursor();
    const QFont font = format.font();
    const bool underlined =
        format.underlineStyle() != QTextCharFormat::NoUnderline || format.fontUnderline();
    // The mask drops vertical flags, leaving just the horizontal alignment to compare.
    const Qt::Alignment alignment =
        m_text->textCursor().blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    // Exactly one of the three alignment buttons ends up on. Justified text, or a paragraph with
    // no alignment set, matches neither test and shows as Align Left.
    const Qt::Alignment shown = alignment & (Qt::AlignRight | Qt::AlignTrailing) ? Qt::AlignRight
                                : alignment & Qt::AlignHCenter                   ? Qt::AlignHCenter
                                                                                 : Qt::AlignLeft;
    const std::pair<const char *, bool> states[] = {
        {"Bold", font.bold()},
        {"Italic", font.italic()},
        {"Underline", underlined},
        {"Align Left", shown == Qt::AlignLeft},
        {"Align Center", shown == Qt::AlignHCenter},
        {"Align Right", shown == Qt::AlignRight},
    };
    for (const auto &[name, on] : states) {
        // setChecked() does not emit clicked(), so refreshing the buttons cannot run their actions
        // again.
        if (QAbstractButton *button = formatButton(QString::fromLatin1(name)))
            button->setChecked(on);
    }
}

bool RichTextEditorView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool control = key->modifiers().testFlag(Qt::ControlModifier);
        // Shift+Tab may arrive as Key_Backtab or as Key_Tab with Shift, so both are accepted.
        // Ctrl+Shift+Tab also counts as backwards.
        const bool back = key->key() == Qt::Key_Backtab ||
                          (key->key() == Qt::Key_Tab && key->modifiers() & Qt::ShiftModifier);
        // Tab alone types a tab; these leave the text for the toolbar.
        if (back || (key->key() == Qt::Key_Tab && control)) {
            // Ctrl+Tab moves to the next widget and Shift+Tab to the previous one. Returning true
            // keeps the key from the text edit, which would otherwise handle it as well.
            focusNextPrevChild(!back);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Flips bold or italic for the selection; without one it changes nothing. The first character
// decides the direction: if it is bold and the rest is not, Bold makes all of it normal.
void RichTextEditorView::toggleTrait(bool bold)
{
    // This is a copy of the text edit's cursor. Editing through it changes the document but leaves
    // the visible selection in place, so a second click turns the trait back.
    QTextCursor cursor = m_text->textCursor();
    if (!cursor.hasSelection())
        return;
    // The whole selection takes its first character's font, with the trait turned over.
    QTextCursor first(m_text->document());
    first.setPosition(cursor.selectionStart() + 1);
    QFont font = first.charFormat().font();
    if (bold)
        font.setBold(!font.bold());
    else
        font.setItalic(!font.italic());
    QTextCharFormat format;
    // All font properties are written, not only the trait. If the first character is 12 points and
    // the rest 18, the whole selection becomes 12 points. Properties outside the font, such as
    // colour, survive the merge.
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    // The edit block makes the change a single undo step.
    cursor.beginEditBlock();
    cursor.mergeCharFormat(format);
    cursor.endEditBlock();
    updateFormatButtons();
}

void RichTextEditorView::toggleBold()
{
    toggleTrait(true);
}

void RichTextEditorView::toggleItalic()
{
    toggleTrait(false);
}

// Works like toggleTrait() in following the first character, but merges the underline style alone,
// so mixed fonts and sizes within the selection stay as they are.
void RichTextEditorView::toggleUnderline()
{
    QTextCursor cursor = m_text->textCursor();
    if (!cursor.hasSelection())
        return;
    QTextCursor first(m_text->document());
    first.setPosition(cursor.selectionStart() + 1);
    const bool underlined = first.charFormat().underlineStyle() != QTextCharFormat::NoUnderline ||
                            first.charFormat().fontUnderline();
    QTextCharFormat format;
    format.setUnderlineStyle(underlined ? QTextCharFormat::NoUnderline
                                        : QTextCharFormat::SingleUnderline);
    cursor.beginEditBlock();
    cursor.mergeCharFormat(format);
    cursor.endEditBlock();
    updateFormatButtons();
}

// Unlike the character toggles this needs no selection: it then applies to the paragraph holding
// the cursor, and otherwise to every paragraph the selection touches. Since the format is replaced
// rather than merged, indents and spacing set on those paragraphs go too.
void RichTextEditorView::setAlignment(Qt::Alignment alignment)
{
    QTextCursor cursor = m_text->textCursor();
    // A fresh paragraph style replaces whatever the touched paragraphs had.
    QTextBlockFormat format;
    format.setAlignment(alignment);
    cursor.beginEditBlock();
    cursor.setBlockFormat(format);
    cursor.endEditBlock();
    updateFormatButtons();
}

// Hands over the live document by reference, so the handler must take what it needs before the
// editor is destroyed. When the text could not be read whole, nothing is called and the editor
// stays as it is.
void RichTextEditorView::save()
{
    if (m_onSave && !m_unreadable)
        m_onSave(*m_text->document());
}

// Reached from the Cancel button. The document is not passed on, so the handler learns nothing of
// unsaved changes.
void RichTextEditorView::cancel()
{
    if (m_onCancel)
        m_onCancel();
}

} // namespace sw
