#pragma once

#include <QMediaPlayer>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <array>

class QAudioOutput;

class QSlider;
class QLabel;

namespace sw {

class AudioBarsView;
class MediaPlayButton;

// The inline player of an audio file in the preview: 40 bars that fill as playback advances, a
// play/pause button, a position slider and the two times. It never starts by itself; the player
// is made when the view is shown and dropped (paused first) when it is hidden. Every completion
// of the player (duration, position, end) is tied to this view and dropped once it is gone.
// Main thread only.
class AudioPlayerView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barCount = 40;

    explicit AudioPlayerView(const QUrl &url, QWidget *parent = nullptr);
    ~AudioPlayerView() override;

    // Bar i is ((13 + 37 × i) mod 31) + 10 points high.
    static const std::array<int, barCount> &barHeights();
    // How many bars are played: the integer part of current / max(1, duration) × 40, within
    // 0...40. Non-finite, negative or huge times count as 0.
    static int playedBars(double current, double duration);
    // "m:ss" of whole seconds; minutes are not folded into hours. Non-finite, negative or huge
    // values give "0:00".
    static QString formatTime(double seconds);
    // Seconds that are safe to show and compute with: non-finite, negative or huge become 0.
    static double sanitized(double seconds);

    // Tests and silent runs: new players start with their output muted.
    static void setOutputsMuted(bool muted);
    static bool outputsMuted();

    bool isPlaying() const { return m_isPlaying; }
    double currentTime() const { return m_currentTime; }
    double duration() const { return m_duration; }
    QMediaPlayer *player() const { return m_player; }

    void setUpPlayer();
    void tearDownPlayer();
    void togglePlayback();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setCurrentTime(double seconds);
    void setDuration(double seconds);
    void playbackEnded();
    void refresh();

    QUrl m_url;
    QPointer<QMediaPlayer> m_player;
    QAudioOutput *m_output = nullptr;
    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    bool m_dragging = false;

    AudioBarsView *m_bars = nullptr;
    MediaPlayButton *m_button = nullptr;
    QSlider *m_slider = nullptr;
    QLabel *m_timeLabel = nullptr;
    QLabel *m_durationLabel = nullptr;
};

} // namespace sw
