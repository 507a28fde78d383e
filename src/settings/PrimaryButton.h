#pragma once

#include <QAbstractButton>

namespace sw {

// The guide's filled, square-cornered main button. Disabled, it greys out and takes no clicks.
class PrimaryButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PrimaryButton(const QString &title, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace sw
