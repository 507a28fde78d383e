#pragma once

#include "core/ClipboardItem.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;
class QTextCharFormat;
class QTextDocument;
class QTextEdit;

namespace sw {

class RTFStore;

// The rich-text editor: a toolbar (Cancel, bold, italic, underline, left, centre and right
// alignment, Save), the editable text and a footer with the counts and the key hints. It hands
// the whole edited document to onSave; whether that is stored as plain or rich text is the
// receiver's decision. Every toolbar button takes the keyboard; the format buttons report as
// checked while the text at the cursor has their format. Tab types a tab in the text, so
// Ctrl+Tab (forward, to Cancel) and Shift+Tab (back, to Save) leave it for the toolbar.
// Main thread only.
class RichTextEditorView : public QWidget
{
    Q_OBJECT
public:
    using SaveCallback = std::function<void(const QTextDocument &)>;

    RichTextEditorView(const ClipboardItem &item, const RTFStore *rtfStore,
                       QWidget *parent = nullptr);

    void setOnSave(SaveCallback onSave) { m_onSave = std::move(onSave); }
    void setOnCancel(std::function<void()> onCancel) { m_onCancel = std::move(onCancel); }

    const ClipboardItem &item() const { return m_item; }
    QTextEdit *textView() const { return m_text; }
    // The counts' texts, in order: characters, words, lines.
    QStringList countTexts() const;

    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    void setAlignment(Qt::Alignment alignment);
    void save();
    void cancel();
    // The format button of that name ("Bold", "Align Center"), or null.
    QAbstractButton *formatButton(const QString &name) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *makeToolbar();
    QWidget *makeFooter();
    void fillText();
    void updateCounts();
    void toggleTrait(bool bold);
    QTextCharFormat formatAtCursor() const;
    void updateFormatButtons();

    ClipboardItem m_item;
    const RTFStore *m_rtfStore;
    SaveCallback m_onSave;
    // The item's text could not be read whole: only its start is shown, and nothing is saved.
    bool m_unreadable = false;
    std::function<void()> m_onCancel;
    QTextEdit *m_text = nullptr;
    QLabel *m_characters = nullptr;
    QLabel *m_words = nullptr;
    QLabel *m_lines = nullptr;
    QList<QAbstractButton *> m_formatButtons;
};

} // namespace sw
