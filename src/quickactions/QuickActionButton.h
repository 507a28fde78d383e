#pragma once

#include <QAbstractButton>
#include <QString>

namespace sw {

// A button of the quick-actions bar's flow: its symbol and title in the primary colour at 85 %,
// on the primary colour at 8 %, with square corners. Main thread only.
class QuickActionButton : public QAbstractButton
{
    Q_OBJECT
public:
    QuickActionButton(const QString &symbol, const QString &title, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

} // namespace sw
