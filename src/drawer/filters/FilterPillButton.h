#pragma once

#include "drawer/filters/FilterTag.h"

#include <QAbstractButton>

namespace sw {

// One type filter of the drawer as a pill with its symbol and text. The row decides which pill
// is selected; a click only reports itself through clicked(). Reached by Tab; Space and Return
// click it. Assistive technology reads it as a radio button of the row's group, checked while
// it is selected (FilterPillAccessible). Main thread only.
class FilterPillButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit FilterPillButton(FilterTag tag, QWidget *parent = nullptr);

    FilterTag tag() const { return m_tag; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_hovered; }

    // The system symbol of a filter: "tray.full" for All, "link", "photo", "doc"...
    static QString symbolFor(FilterTag tag);
    // Opacity of the background tint: 0.18 selected, else 0.1 under the pointer, else 0.05.
    double backgroundOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // A click never changes the checked state by itself: it follows setSelected() alone.
    void nextCheckState() override {}
    // Neither does a toggle from elsewhere: it asks as a click does, and the state stays true.
    void checkStateSet() override;

private:
    QFont labelFont() const;

    FilterTag m_tag;
    bool m_selected = false;
    bool m_hovered = false;
};

} // namespace sw
