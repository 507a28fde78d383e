#pragma once

#include <QAbstractButton>

namespace sw {

// The small outlined "Grant…" button of a permission row.
class GrantButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit GrantButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace sw
