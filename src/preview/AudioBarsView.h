#pragma once

#include <QWidget>

namespace sw {

// The audio player's 40 bars, 4 points wide with 2 between, the first `played` in the tertiary
// text colour and the rest in it at 30 % opacity. Main thread only.
class AudioBarsView : public QWidget
{
    Q_OBJECT
public:
    explicit AudioBarsView(QWidget *parent = nullptr);

    int played() const { return m_played; }
    void setPlayed(int played);
    QSize sizeHint() const override { return {238, 50}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_played = 0;
};

} // namespace sw
