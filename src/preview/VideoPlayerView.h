#pragma once

#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QSlider;
class QVideoWidget;

namespace sw {

class MediaPlayButton;

// The inline player of a video file in the preview: the picture with a play/pause button and a
// position slider. A new player is made each time the view is shown, paused then and when it is
// hidden, so a video never starts by itself and stops when the preview changes or closes.
// Main thread only.
class VideoPlayerView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maximumHeight = 280;

    explicit VideoPlayerView(const QUrl &url, QWidget *parent = nullptr);
    ~VideoPlayerView() override;

    QMediaPlayer *player() const { return m_player; }
    bool isPlaying() const { return m_isPlaying; }
    void togglePlayback();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setUpPlayer();
    void tearDownPlayer();

    QUrl m_url;
    QPointer<QMediaPlayer> m_player;
    bool m_isPlaying = false;
    QVideoWidget *m_video = nullptr;
    MediaPlayButton *m_button = nullptr;
    QSlider *m_slider = nullptr;
};

} // namespace sw
