#pragma once

#include <QAbstractButton>

namespace sw {

// The information row's action button: a symbol and a title in the background colour on an
// inverted block with square corners. Main thread only.
class InfoRowButton : public QAbstractButton
{
    Q_OBJECT
public:
    InfoRowButton(const QString &symbol, const QString &title, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    // The title shown and read out.
    void setTitle(const QString &title);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

} // namespace sw
