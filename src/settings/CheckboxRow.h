#pragma once

#include <QAbstractButton>

namespace sw {

// A square check box with its title; a click anywhere on the row flips it. Checked = on.
class CheckboxRow : public QAbstractButton
{
    Q_OBJECT
public:
    explicit CheckboxRow(const QString &title, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace sw
