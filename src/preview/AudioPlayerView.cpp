/*
 * Plays one audio URL and mirrors the player's state in the bars, slider and labels. The player's
 * signals and the slider's moves go through setCurrentTime() or setDuration(), which sanitize the
 * value and call refresh(), where the child widgets are brought up to date. The members hold
 * seconds; milliseconds are used only towards the player and the slider. Showing the view makes
 * the player and hiding it drops it, so m_player can be null and is checked before use.
 */
#include "preview/AudioPlayerView.h"

#include "preview/AudioBarsView.h"
#include "preview/MediaPlayButton.h"
#include "preview/PreviewStyle.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace sw {

namespace {

// Times beyond this (about 68 years) are nonsense from a broken file.
constexpr double largestTime = 2147483647.0 / 1000.0;

// Read when setUpPlayer() makes an output, so a change does not reach a player that already
// exists.
bool mutedOutputs = false;

} // namespace

AudioPlayerView::AudioPlayerView(const QUrl &url, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
{
    setAccessibleName(QStringLiteral("Audio player"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(12);
    m_bars = new AudioBarsView(this);
    column->addWidget(m_bars, 0, Qt::AlignHCenter);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(20);
    m_button = new MediaPlayButton(36, this);
    connect(m_button, &QAbstractButton::clicked, this, &AudioPlayerView::togglePlayback);
    controls->addWidget(m_button);

    auto *track = new QVBoxLayout;
    track->setSpacing(4);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setAccessibleName(QStringLiteral("Playback position"));
    m_slider->setRange(0, 1000);
    // During a drag only the shown time follows the handle; the player is asked to seek once, on
    // release.
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_dragging = true; });
    connect(m_slider, &QSlider::sliderMoved, this, [this](int ms) { setCurrentTime(ms / 1000.0); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        m_dragging = false;
        if (m_player)
            m_player->setPosition(qint64(sanitized(m_currentTime) * 1000));
    });
    track->addWidget(m_slider);
    auto *times = new QHBoxLayout;
    m_timeLabel = PreviewStyle::label(formatTime(0), 10, PaletteColor::textSecondary);
    m_durationLabel = PreviewStyle::label(formatTime(0), 10, PaletteColor::textSecondary);
    m_timeLabel->setFont(PreviewStyle::monospaceFont(10));
    m_durationLabel->setFont(PreviewStyle::monospaceFont(10));
    times->addWidget(m_timeLabel);
    times->addStretch(1);
    times->addWidget(m_durationLabel);
    track->addLayout(times);
    controls->addLayout(track, 1);
    column->addLayout(controls);
}

AudioPlayerView::~AudioPlayerView()
{
    // Cuts the player's signals while the members still exist; as a child object the player would
    // otherwise live on into the base class's destructor.
    tearDownPlayer();
}

const std::array<int, AudioPlayerView::barCount> &AudioPlayerView::barHeights()
{
    static const std::array<int, barCount> heights = [] {
        std::array<int, barCount> h{};
        // 37 leaves 6 when divided by 31, so neighbours differ: the first three bars are 23, 29
        // and 35 high, and the range is 10...40.
        for (int i = 0; i < barCount; ++i)
            h[i] = ((13 + 37 * i) % 31) + 10;
        return h;
    }();
    return heights;
}

double AudioPlayerView::sanitized(double seconds)
{
    // The upper limit, 2147483.647 seconds, keeps the time in milliseconds within a 32-bit int,
    // which refresh() needs for the slider.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > largestTime)
        return 0;
    return seconds;
}

int AudioPlayerView::playedBars(double current, double duration)
{
    // The floor of 1 avoids a division by zero while the duration is unknown. 30 of 60 seconds
    // gives 20 bars, and a position past the end is held at 40.
    const double fraction = sanitized(current) / std::max(1.0, sanitized(duration));
    return std::clamp(int(fraction * barCount), 0, barCount);
}

QString AudioPlayerView::formatTime(double seconds)
{
    // Fractions are cut off, not rounded: 83.9 gives "1:23" and 3600 gives "60:00".
    const long long n = static_cast<long long>(sanitized(seconds));
    return QString::asprintf("%lld:%02lld", n / 60, n % 60);
}

void AudioPlayerView::setOutputsMuted(bool muted)
{
    mutedOutputs = muted;
}

bool AudioPlayerView::outputsMuted()
{
    return mutedOutputs;
}

void AudioPlayerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_player)
        setUpPlayer();
}

void AudioPlayerView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    tearDownPlayer();
}

void AudioPlayerView::setUpPlayer()
{
    tearDownPlayer();
    auto *player = new QMediaPlayer(this);
    m_output = new QAudioOutput(player);
    m_output->setMuted(mutedOutputs);
    player->setAudioOutput(m_output);
    // Connections carry this view as context: nothing arrives once it is gone.
    connect(player, &QMediaPlayer::durationChanged, this,
            [this](qint64 ms) { setDuration(ms / 1000.0); });
    connect(player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (m_isPlaying || !m_dragging)
            setCurrentTime(ms / 1000.0);
    });
    connect(player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia)
                    playbackEnded();
            });
    m_player = player;
    // The source comes last, so the connections are in place before the first duration or status
    // is reported.
    player->setSource(m_url);
}

void AudioPlayerView::tearDownPlayer()
{
    if (!m_player)
        return;
    // The members are cleared first, so code reached from here on finds no player. Disconnecting
    // before the pause keeps late signals out, and deleteLater() lets a call still running inside
    // the player finish. The output is the player's child and goes with it.
    QMediaPlayer *player = m_player;
    m_player = nullptr;
    m_output = nullptr;
    player->disconnect(this);
    player->pause();
    player->deleteLater();
}

void AudioPlayerView::togglePlayback()
{
    if (!m_player)
        return;
    if (m_isPlaying)
        m_player->pause();
    else
        m_player->play();
    m_isPlaying = !m_isPlaying;
    refresh();
}

void AudioPlayerView::playbackEnded()
{
    m_isPlaying = false;
    // Rewinds the player so that the next play starts from the beginning.
    if (m_player)
        m_player->setPosition(0);
    setCurrentTime(0);
}

void AudioPlayerView::setCurrentTime(double seconds)
{
    m_currentTime = sanitized(seconds);
    refresh();
}

void AudioPlayerView::setDuration(double seconds)
{
    m_duration = sanitized(seconds);
    refresh();
}

void AudioPlayerView::refresh()
{
    m_button->setShowsPause(m_isPlaying);
    m_bars->setPlayed(playedBars(m_currentTime, m_duration));
    const double range = std::max(1.0, m_duration);
    m_slider->setRange(0, int(range * 1000));
    // Setting the value while the user holds the handle would pull it away from the pointer.
    if (!m_slider->isSliderDown())
        m_slider->setValue(int(m_currentTime * 1000));
    m_timeLabel->setText(formatTime(m_currentTime));
    m_durationLabel->setText(formatTime(m_duration));
}

} // namespace sw
