#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace sw {

// What lies over a card's content: the border (2 points in the primary text colour when selected,
// else 1 point in the elevated surface colour), the corner badge at the bottom-trailing corner
// and the quick-access number at the bottom-leading corner. Lets every click through.
// Main thread only.
class CardOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit CardOverlay(QWidget *parent = nullptr);

    void setSelected(bool selected);
    void setCornerBadge(const std::optional<QString> &text);
    void setQuickAccessNumber(std::optional<int> number);

    // Where the badges sit, in this widget's coordinates; empty when not shown.
    QRect cornerBadgeRect() const;
    QRect quickAccessRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
    std::optional<QString> m_cornerBadge;
    std::optional<int> m_quickAccessNumber;
};

} // namespace sw
