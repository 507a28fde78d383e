#pragma once

#include <QAbstractButton>

#include <optional>

namespace sw {

// The "Clipboard" tab of the drawer header, which shows the whole history rather than a
// pinboard. Full form: symbol, "Clipboard" and the item count; compact form (while searching):
// symbol and count. No count is shown when none is given. Main thread only.
class ClipboardTabButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ClipboardTabButton(QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isCompact() const { return m_compact; }
    void setCompact(bool compact);
    std::optional<int> itemCount() const { return m_itemCount; }
    void setItemCount(std::optional<int> count);
    bool isHovered() const { return m_hovered; }

    // The texts drawn, in order ("Clipboard", "12"); the symbol is not listed.
    QStringList shownTexts() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Parts
    {
        QRect symbol;
        QRect title; // empty in the compact form
        QRect count; // empty without a count; the badge in the full form
    };
    Parts layoutParts() const;
    QString countText() const;
    void changed();

    bool m_selected = false;
    bool m_compact = false;
    std::optional<int> m_itemCount;
    bool m_hovered = false;
};

} // namespace sw
