#pragma once

#include <QWidget>

namespace sw {

// A line 1 high across the available width, in the colour of a group box's outline, between two
// rows of a box. Main thread only.
class SettingsDivider : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsDivider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace sw
