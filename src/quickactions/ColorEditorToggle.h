#pragma once

#include <QAbstractButton>

namespace sw {

// The button beside the colour chips that shows and hides the colour editor: "chevron.up"
// while the editor is open, else "slider.horizontal.3", in a 24-point square on the primary
// colour at 6 %. Main thread only.
class ColorEditorToggle : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int side = 24;

    explicit ColorEditorToggle(QWidget *parent = nullptr);

    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    QString symbol() const;

    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_expanded = false;
};

} // namespace sw
