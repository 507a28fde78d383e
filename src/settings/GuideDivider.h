#pragma once

#include <QWidget>

namespace sw {

// A 1-pt rule in the elevated surface colour, across its parent's width or height.
class GuideDivider : public QWidget
{
    Q_OBJECT
public:
    explicit GuideDivider(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace sw
