#pragma once

#include <QWidget>

class QVBoxLayout;

namespace sw {

// A column of rows outlined in the elevated surface colour, with a 1-pt rule between neighbours.
class GuideList : public QWidget
{
    Q_OBJECT
public:
    explicit GuideList(QWidget *parent = nullptr);

    void addRow(QWidget *row);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
    int m_rows = 0;
};

} // namespace sw
