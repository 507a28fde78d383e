#pragma once

#include "core/ClipboardItem.h"
#include "pastestack/StackItemContext.h"

#include <QAbstractButton>

#include <optional>

namespace sw {

class StackFilePreviews;
class StackIconButton;
class StackThumbnail;

// One stacked item in the list: its position, a bar, its content by type, the type symbol with
// its format, and a delete button while hovered or selected. A click on the row is clicked();
// the delete button is deleteRequested(). The hover cursor is this widget's own.
class PasteStackItemRow : public QAbstractButton
{
    Q_OBJECT
public:
    PasteStackItemRow(const ClipboardItem &item, int index, bool isSelected,
                      const StackItemContext &context, QWidget *parent = nullptr);

    const ClipboardItem &item() const { return m_item; }
    bool isSelected() const { return m_isSelected; }
    bool isHovered() const { return m_isHovered; }
    bool showsDeleteButton() const;
    std::optional<QString> formatLabel() const { return m_formatLabel; }
    QString typeSymbol() const { return m_typeSymbol; }
    // The title of a file row ("clip.mov", "2 files") or the text shown.
    QString title() const;
    // The kind line of a single file ("Video • MOV"); empty otherwise.
    QString kindLine() const;
    // The first frame of a single video file, once loaded; null before and when it has none.
    const QImage &mediaThumbnail() const { return m_mediaThumbnail; }
    // The icon of a single non-media file or of the first of several; null until loaded and
    // when the file has none (its type symbol shows instead).
    const QImage &fileIcon() const { return m_fileIcon; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setHovered(bool hovered);
    void paintContent(QPainter &painter, const QRect &area);
    void paintFilePreview(QPainter &painter, const QRect &box);
    int filePreviewWidth() const;
    // The file whose frame or icon the preview shows; empty when it shows neither.
    QUrl videoUrl() const;
    QUrl iconUrl() const;
    void takeFilePictures();

    ClipboardItem m_item;
    int m_index;
    bool m_isSelected;
    bool m_isHovered = false;
    std::optional<QString> m_formatLabel;
    QString m_typeSymbol;
    std::optional<QString> m_dimensions;
    StackIconButton *m_deleteButton;
    StackThumbnail *m_thumbnail;
    StackFilePreviews *m_previews;
    QImage m_mediaThumbnail;
    QImage m_fileIcon;
};

} // namespace sw
