/*
 * Opens the rich text editor on clipboard items, alone as a view or inside its panel, and checks
 * what its commands, keys and saved documents come to. Most tests act on the QTextEdit that the
 * view hands out: they select a range, call a command such as toggleBold, then read the character
 * or block format back from the same document. The save test goes further, writing the document
 * out as RTF, putting the bytes in the store and opening a second editor on them. The key tests
 * pass hand-made events straight to the panel, while the toolbar test needs a shown, active window
 * because it follows the keyboard focus.
 */
#include "core/RTFStore.h"
#include "core/RichText.h"
#include "platform/richtext/RtfReader.h"
#include "preview/RichTextEditorPanel.h"
#include "preview/RichTextEditorView.h"

#include "PreviewFixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace sw {
namespace {

class RichTextEditorTest : public test::PreviewFixture
{
protected:
    // The anchor goes to start and the moving end to end, so equal values leave a bare insertion
    // point with nothing selected. The cursor built here is separate from the editor's own, so
    // nothing changes on screen until setTextCursor hands it over.
    static void select(QTextEdit *edit, int start, int end)
    {
        QTextCursor cursor(edit->document());
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    }

    // QTextCursor::charFormat describes the character before the cursor, hence the step to
    // position + 1: asking for 0 in "abc" puts the cursor after the "a" and reads the "a". The
    // position must be that of a real character.
    static QTextCharFormat formatAt(QTextEdit *edit, int position)
    {
        QTextCursor cursor(edit->document());
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }

    // The event is built directly in the caller's variable; Qt's event classes offer no public
    // copy.
    static QKeyEvent key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        return QKeyEvent(QEvent::KeyPress, qtKey, modifiers);
    }
};

TEST_F(RichTextEditorTest, FormattingWithoutSelectionDoesNothing)
{
    RichTextEditorView view(textItem(QStringLiteral("plain words")), rtf.get());
    QTextEdit *edit = view.textView();
    select(edit, 3, 3);
    view.toggleBold();
    view.toggleItalic();
    view.toggleUnderline();
    EXPECT_FALSE(formatAt(edit, 3).font().bold());
    EXPECT_FALSE(formatAt(edit, 3).font().italic());
    EXPECT_EQ(formatAt(edit, 3).underlineStyle(), QTextCharFormat::NoUnderline);
    // A toggle without a selection could still change the format for what is typed next, which the
    // existing characters would not show. Text inserted at the cursor takes that format, so the
    // new "x" would come out bold.
    edit->textCursor().insertText(QStringLiteral("x"));
    EXPECT_FALSE(edit->textCursor().charFormat().font().bold());
}

TEST_F(RichTextEditorTest, BoldGivesTheSelectionItsFirstCharactersFontTurnedOver)
{
    RichTextEditorView view(textItem(QStringLiteral("abcdef")), rtf.get());
    QTextEdit *edit = view.textView();
    // A bold 20-point "abc" in a serif family, then plain "def".
    QTextCursor cursor(edit->document());
    cursor.setPosition(0);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    QTextCharFormat first;
    first.setFontFamilies({QStringLiteral("DejaVu Serif")});
    first.setFontPointSize(20);
    first.setFontWeight(QFont::Bold);
    // Merging sets only the family, size and weight on 0 to 3 and leaves "def" as it was, so the
    // selection below starts bold and ends plain.
    cursor.mergeCharFormat(first);

    select(edit, 0, 6);
    // The first character decides for the whole selection: "a" is bold, so everything becomes not
    // bold, and "def" also takes over its serif family and 20 points.
    view.toggleBold();
    // One position from each half: 0 was bold and serif before the toggle, 4 was plain.
    for (int i : {0, 4}) {
        const QFont font = formatAt(edit, i).font();
        EXPECT_FALSE(font.bold()) << i;
        EXPECT_EQ(font.pointSizeF(), 20) << i;
        EXPECT_EQ(font.families().value(0), QStringLiteral("DejaVu Serif")) << i;
    }
    // The first character is now not bold, so the same command turns bold on, up to the last
    // character at 5.
    view.toggleBold();
    EXPECT_TRUE(formatAt(edit, 5).font().bold());
    view.toggleItalic();
    EXPECT_TRUE(formatAt(edit, 2).font().italic());
    view.toggleUnderline();
    EXPECT_EQ(formatAt(edit, 2).underlineStyle(), QTextCharFormat::SingleUnderline);
    view.toggleUnderline();
    EXPECT_EQ(formatAt(edit, 2).underlineStyle(), QTextCharFormat::NoUnderline);
}

TEST_F(RichTextEditorTest, AlignmentAppliesToTheTouchedParagraphsAndReplacesTheirStyle)
{
    RichTextEditorView view(textItem(QStringLiteral("one\ntwo\nthree")), rtf.get());
    QTextEdit *edit = view.textView();
    QTextCursor cursor(edit->document()->findBlockByNumber(1));
    QTextBlockFormat indented;
    indented.setLeftMargin(30);
    // The margin is there to be lost: the alignment command replaces the paragraph's block format
    // instead of merging into it, so the margin reads 0 afterwards.
    cursor.setBlockFormat(indented);
    select(edit, 5, 5); // an insertion point inside "two"
    view.setAlignment(Qt::AlignRight);
    const QTextDocument *doc = edit->document();
    // The mask keeps just the horizontal flags, since an alignment value can carry vertical ones
    // too.
    EXPECT_EQ(doc->findBlockByNumber(1).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    EXPECT_EQ(doc->findBlockByNumber(1).blockFormat().leftMargin(), 0);
    EXPECT_NE(doc->findBlockByNumber(0).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);
    // The paragraphs start at 0, 4 and 8, so a selection from 0 to 9 takes in only the "t" of
    // "three". Touching one character is enough for the whole paragraph to be aligned.
    select(edit, 0, 9);
    view.setAlignment(Qt::AlignHCenter);
    for (int b : {0, 1, 2})
        EXPECT_EQ(doc->findBlockByNumber(b).blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                  Qt::AlignHCenter)
            << b;
}

TEST_F(RichTextEditorTest, OpensStoredRichTextOrFallsBackToPlainText)
{
    ClipboardItem item = textItem(QStringLiteral("bold word"));
    // The item claims rich text while this test has saved none under its id, so the first view has
    // to fall back to the item's plain text.
    item.hasRTF = true;
    {
        RichTextEditorView view(item, rtf.get());
        EXPECT_EQ(view.textView()->toPlainText(), QStringLiteral("bold word"));
        EXPECT_FALSE(formatAt(view.textView(), 0).font().bold());
    }
    // The bold group closes before the space, so bold covers positions 0 to 3 and position 6, the
    // "o" of "word", is plain. The view is built after the save, as the one above was filled
    // without this document.
    rtf->save(QByteArray("{\\rtf1\\ansi {\\b bold} word}"), item.id);
    RichTextEditorView view(item, rtf.get());
    EXPECT_EQ(view.textView()->toPlainText(), QStringLiteral("bold word"));
    EXPECT_TRUE(formatAt(view.textView(), 0).font().bold());
    EXPECT_FALSE(formatAt(view.textView(), 6).font().bold());
}

// The height in pixels each character is drawn at.
QList<int> shownSizes(const QTextDocument &document)
{
    QList<int> sizes;
    // characterCount includes the paragraph separator that ends every document, so the last real
    // character is at characterCount() - 2. An empty document gives an empty list.
    for (int position = 0; position < document.characterCount() - 1; ++position) {
        // QTextCursor takes a non-const document even for reading; nothing is changed through it.
        QTextCursor cursor(const_cast<QTextDocument *>(&document));
        cursor.setPosition(position + 1);
        // A format may leave the size unset. Resolving against the document's default font fills
        // that gap, and QFontInfo then reports the size of the font really used, not the one
        // requested.
        sizes.append(
            QFontInfo(cursor.charFormat().font().resolve(document.defaultFont())).pixelSize());
    }
    return sizes;
}

// What the editor shows before a save is what the card and the preview (both draw the stored
// document), the reopened editor and other programs' readers show after it.
TEST_F(RichTextEditorTest, TextLooksTheSameBeforeAndAfterASave)
{
    const QString text = QStringLiteral("bold plain last text");
    // One entry for each of the 20 characters, so a single run at another size fails the
    // comparison.
    const QList<int> base(text.size(), RichTextBaseSize);
    ClipboardItem item = textItem(text);
    RichTextEditorView editor(item, rtf.get());
    EXPECT_EQ(shownSizes(*editor.textView()->document()), base);
    select(editor.textView(), 0, 4);
    editor.toggleBold();
    const QList<int> before = shownSizes(*editor.textView()->document());
    // Bold rewrites the font of "bold", which must not give that word another size than the text
    // around it.
    EXPECT_EQ(before, base);

    const auto bytes =
        makeRTFData(*editor.textView()->document(), RichTextDefaults::fromApplication());
    ASSERT_TRUE(bytes.has_value());
    // Another program's reader finds every run's size written out.
    const richtext::RtfReadResult read = richtext::RtfReader::read(*bytes);
    ASSERT_TRUE(read.ok());
    // fontPointSize returns 0 for a run without a size of its own, so a size missing from the
    // written RTF fails here instead of being hidden by a default font.
    for (QTextBlock block = read.document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            EXPECT_EQ(it.fragment().charFormat().fontPointSize(), RichTextBaseSize)
                << it.fragment().text().toStdString() << " in " << bytes->toStdString();
    }

    rtf->save(*bytes, item.id);
    // The first editor was opened with this flag unset; it is set once the bytes are stored and
    // before the item is opened again.
    item.hasRTF = true;
    const auto stored = rtf->attributedString(item.id);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(shownSizes(*stored), before);
    RichTextEditorView reopened(item, rtf.get());
    EXPECT_EQ(shownSizes(*reopened.textView()->document()), before);
    EXPECT_TRUE(formatAt(reopened.textView(), 0).font().bold());

    // A file saved before sizes were written out: its unsized text at the base size too.
    ClipboardItem old = textItem(QStringLiteral("bold plain"));
    old.hasRTF = true;
    // RTF counts font sizes in half points, so fs26 is 13 points. The plain control word resets
    // the character format, which leaves the last five characters with no size. Both runs, ten
    // characters together, must show at the base size.
    rtf->save(QByteArray("{\\rtf1\\ansi {\\b\\fs26 bold }\\plain plain}"), old.id);
    EXPECT_EQ(shownSizes(*rtf->attributedString(old.id)), QList<int>(10, RichTextBaseSize));
    RichTextEditorView oldEditor(old, rtf.get());
    EXPECT_EQ(shownSizes(*oldEditor.textView()->document()), QList<int>(10, RichTextBaseSize));
}

TEST_F(RichTextEditorTest, FooterCountsFollowTheText)
{
    RichTextEditorView view(textItem(QString()), rtf.get());
    EXPECT_EQ(view.countTexts(),
              (QStringList{QStringLiteral("0 characters"), QStringLiteral("0 words"),
                           QStringLiteral("0 lines")}));
    view.textView()->setPlainText(QStringLiteral("x"));
    EXPECT_EQ(view.countTexts(), (QStringList{QStringLiteral("1 characters"),
                                              QStringLiteral("1 word"), QStringLiteral("1 line")}));
    // The line break at the end opens a second, empty line, which is counted.
    view.textView()->setPlainText(QStringLiteral("two words\n"));
    EXPECT_EQ(view.countTexts().at(2), QStringLiteral("2 lines"));
}

TEST_F(RichTextEditorTest, KeysCancelAndSave)
{
    // Escape cancels with or without modifiers, while W, S and Return act only together with Ctrl.
    // Enter on the keypad is a different key and does not save, even with Ctrl. In each row the
    // key is taken exactly when it saves or cancels.
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool taken;
        bool saves;
        bool cancels;
    } cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, true, false, true},
        {Qt::Key_Escape, Qt::ShiftModifier | Qt::ControlModifier, true, false, true},
        {Qt::Key_W, Qt::ControlModifier, true, false, true},
        {Qt::Key_W, Qt::NoModifier, false, false, false},
        {Qt::Key_S, Qt::ControlModifier, true, true, false},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, true, true, false},
        {Qt::Key_Return, Qt::ControlModifier, true, true, false},
        {Qt::Key_Return, Qt::NoModifier, false, false, false},
        {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, false, false, false},
        {Qt::Key_S, Qt::NoModifier, false, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // A new panel for each row, because a key that saves or cancels closes the panel and
        // removes its key monitor.
        RichTextEditorPanel panel(textItem(QStringLiteral("text")), rtf.get(),
                                  QRect(0, 0, 500, 400));
        int saves = 0, cancels = 0, closes = 0;
        panel.onSave = [&saves](const QTextDocument &) { ++saves; };
        panel.onCancel = [&cancels] { ++cancels; };
        QObject::connect(&panel, &RichTextEditorPanel::closed, [&closes] { ++closes; });
        const QKeyEvent event = key(c.key, c.modifiers);
        EXPECT_EQ(panel.handleKeyDown(event), c.taken);
        EXPECT_EQ(saves, c.saves ? 1 : 0);
        EXPECT_EQ(cancels, c.cancels ? 1 : 0);
        // The conditional binds more loosely than the "or", so this expects one closing for either
        // outcome and none for a key that is left alone.
        EXPECT_EQ(closes, c.saves || c.cancels ? 1 : 0);
        EXPECT_EQ(panel.isKeyMonitorInstalled(), !(c.saves || c.cancels));
    }
}

TEST_F(RichTextEditorTest, TwoEditorsOfOneItemSaveIndependently)
{
    const ClipboardItem item = textItem(QStringLiteral("shared"));
    RichTextEditorPanel first(item, rtf.get(), QRect(0, 0, 500, 400));
    RichTextEditorPanel second(item, rtf.get(), QRect(0, 0, 500, 400));
    QStringList saved;
    first.onSave = [&saved](const QTextDocument &d) { saved.append(d.toPlainText()); };
    second.onSave = [&saved](const QTextDocument &d) { saved.append(d.toPlainText()); };
    first.view()->textView()->setPlainText(QStringLiteral("first edit"));
    second.view()->textView()->setPlainText(QStringLiteral("second edit"));
    const QKeyEvent save = key(Qt::Key_S, Qt::ControlModifier);
    first.handleKeyDown(save);
    // Exactly one entry: the key given to the first panel saved that panel's text and did not
    // reach the second, whose monitor stays installed until its own save.
    EXPECT_EQ(saved, QStringList{QStringLiteral("first edit")});
    EXPECT_TRUE(second.isKeyMonitorInstalled());
    second.handleKeyDown(save);
    EXPECT_EQ(saved, (QStringList{QStringLiteral("first edit"), QStringLiteral("second edit")}));
}

TEST_F(RichTextEditorTest, TheHeldKeyThatOpenedTheEditorIsNotTyped)
{
    struct Step
    {
        QEvent::Type type;
        int key;
        bool autoRepeat;
        quint64 time;
        // What takeHeldKey must return for this event: true keeps it from the text.
        bool swallowed;
    };
    constexpr auto Press = QEvent::KeyPress;
    constexpr auto Release = QEvent::KeyRelease;
    // In the first case the release and press at 100 carry no repeat mark but share one time, so
    // they count as a repeat. The "A" passes without ending the hold, as the release at 300 is
    // still swallowed. The press at 900 comes 600 after that release, so it is a new one and is
    // typed. In the second case no release arrives, and an unmarked press alone ends the hold.
    const struct
    {
        const char *name;
        bool held;
        QList<Step> steps;
    } cases[] = {
        {"repeats until a new press",
         true,
         {{Release, Qt::Key_Space, false, 100, true},
          {Press, Qt::Key_Space, false, 100, true}, // paired, not marked
          {Release, Qt::Key_Space, true, 140, true},
          {Press, Qt::Key_Space, true, 140, true},
          {Press, Qt::Key_A, false, 150, false},
          {Release, Qt::Key_Space, false, 300, true}, // the real release
          {Press, Qt::Key_Space, false, 900, false},
          {Release, Qt::Key_Space, false, 950, false}}},
        {"released before the editor had the keyboard",
         true,
         {{Press, Qt::Key_Space, false, 900, false}}},
        {"opened without a held key", false, {{Press, Qt::Key_Space, true, 100, false}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The panel remembers the held key from one event to the next, so all steps of a case go
        // to the same panel in order, and each case starts with a new one.
        RichTextEditorPanel panel(textItem(QStringLiteral("text")), rtf.get(),
                                  QRect(0, 0, 500, 400));
        if (c.held)
            panel.swallowHeldKey(Qt::Key_Space);
        for (const Step &step : c.steps) {
            QKeyEvent event(step.type, step.key, Qt::NoModifier, QString(), step.autoRepeat);
            // The constructor takes no time, and the time is what tells a paired release and press
            // from separate ones.
            event.setTimestamp(step.time);
            EXPECT_EQ(panel.takeHeldKey(event), step.swallowed) << step.time;
        }
    }
}

// The toolbar is reached from the text with Ctrl+Tab or Shift+Tab (Tab types a tab), each
// button takes the keyboard, and the format buttons report the format at the cursor.
TEST_F(RichTextEditorTest, TheToolbarIsReachedByKeysAndReportsTheFormatAtTheCursor)
{
    RichTextEditorPanel panel(textItem(QStringLiteral("abcdef")), rtf.get(), QRect(0, 0, 500, 400));
    panel.show();
    panel.activateWindow();
    // Focus moves between widgets only in an active window, so the checks below would mean nothing
    // without it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    RichTextEditorView *view = panel.view();
    QTextEdit *edit = view->textView();
    edit->setFocus();
    EXPECT_FALSE(edit->accessibleDescription().isEmpty());

    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("\tabcdef"));
    EXPECT_EQ(QApplication::focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Cancel"));
    edit->setFocus();
    // Qt reports Shift+Tab as Key_Backtab. Going backwards from the text wraps round to Save, the
    // last button.
    QTest::keyClick(edit, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), QStringLiteral("Save"));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("\tabcdef"));

    // From Cancel, Tab walks every toolbar button and comes back to the text.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Tab, Qt::ControlModifier);
    QStringList reached;
    // Cancel already has the focus and is not recorded, so eight presses give the seven other
    // buttons and then the text.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.append(QApplication::focusWidget()->accessibleName());
    }
    EXPECT_EQ(reached, (QStringList{"Bold", "Italic", "Underline", "Align Left", "Align Center",
                                    "Align Right", "Save", "Text"}));
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("\tabcdef"));

    // Reads the state that assistive programs are given, not the button's own property. EXPECT is
    // used because a fatal ASSERT cannot stand in a function that returns a value; bool() turns
    // the bit field into a plain bool.
    const auto checked = [view](const char *name) {
        QAccessibleInterface *face =
            QAccessible::queryAccessibleInterface(view->formatButton(QString::fromLatin1(name)));
        EXPECT_TRUE(face->state().checkable) << name;
        return bool(face->state().checked);
    };
    // The tab typed earlier moved the letters up by one, so 1 to 4 selects "abc".
    select(edit, 1, 4);
    EXPECT_FALSE(checked("Bold"));
    EXPECT_TRUE(checked("Align Left"));
    QAbstractButton *bold = view->formatButton(QStringLiteral("Bold"));
    bold->setFocus(Qt::TabFocusReason);
    // Space presses the focused button. The selection has to outlast the focus leaving the text,
    // or the command would find nothing to format.
    QTest::keyClick(bold, Qt::Key_Space);
    EXPECT_TRUE(formatAt(edit, 1).font().bold());
    EXPECT_TRUE(checked("Bold"));
    EXPECT_FALSE(checked("Italic"));
    view->setAlignment(Qt::AlignHCenter);
    EXPECT_TRUE(checked("Align Center"));
    EXPECT_FALSE(checked("Align Left"));
    // Moving the cursor into plain text clears the state.
    select(edit, 5, 5);
    EXPECT_FALSE(checked("Bold"));
    // Nothing is selected, so this has no effect; the same call on "ab" below turns italic on, and
    // the button must show it without a further cursor move.
    view->toggleItalic();
    select(edit, 1, 3);
    view->toggleItalic();
    EXPECT_TRUE(checked("Italic"));
}

} // namespace
} // namespace sw
