#pragma once

#include "core/ClipboardItem.h"
#include "pastestack/StackItemContext.h"

#include <QAbstractButton>

namespace sw {

class StackIconButton;
class StackThumbnail;

// One stacked item in the grid: a square preview with its position in a badge at the top left,
// a delete button at the top right while hovered or selected, and a border for selection and
// hover. A click on the tile is clicked(); the delete button is deleteRequested(). The hover
// cursor is this widget's own.
class PasteStackGridTile : public QAbstractButton
{
    Q_OBJECT
public:
    PasteStackGridTile(const ClipboardItem &item, int index, bool isSelected,
                       const StackItemContext &context, QWidget *parent = nullptr);

    const ClipboardItem &item() const { return m_item; }
    bool isSelected() const { return m_isSelected; }
    bool isHovered() const { return m_isHovered; }
    bool showsDeleteButton() const { return m_isHovered || m_isSelected; }
    // The placeholder or preview symbol shown: "photo", "doc", "link", "text.alignleft", or
    // "" while a picture shows (a thumbnail or a single image file).
    QString contentSymbol() const;

    // The text preview's lines: the content wrapped at words (or anywhere in a long word) to the
    // width, its own line breaks kept, at most three lines, the last cut short with "…" when
    // more follows on it.
    static QStringList previewLines(const QString &content, const QFont &font, int width);
    static constexpr int PreviewLineCount = 3;

    QSize sizeHint() const override { return QSize(96, 96); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }

Q_SIGNALS:
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setHovered(bool hovered);
    bool isSingleImageFile() const;

    ClipboardItem m_item;
    int m_index;
    bool m_isSelected;
    bool m_isHovered = false;
    StackIconButton *m_deleteButton;
    StackThumbnail *m_thumbnail;
};

} // namespace sw
