/*
 * Plays one video with a button and a slider, using a player that lives from one show event to the
 * next hide event. Showing the view builds the player, wires its signals to the controls and loads
 * the source paused; hiding or destroying the view takes it down. The button and the slider reach
 * the player through m_player and do nothing while it is null. m_isPlaying is the view's own
 * record of the state and has to change together with the button's icon.
 */
#include "preview/VideoPlayerView.h"

#include "preview/AudioPlayerView.h"
#include "preview/MediaPlayButton.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QSlider>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>
#include <climits>

namespace sw {

VideoPlayerView::VideoPlayerView(const QUrl &url, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
{
    setAccessibleName(QStringLiteral("Video player"));
    setMaximumHeight(maximumHeight);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0, 0, 0, 77));
    setPalette(p);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_video = new QVideoWidget(this);
    m_video->setMinimumHeight(120);
    column->addWidget(m_video, 1);
    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(8, 4, 8, 4);
    m_button = new MediaPlayButton(24, this);
    connect(m_button, &QAbstractButton::clicked, this, &VideoPlayerView::togglePlayback);
    controls->addWidget(m_button);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setAccessibleName(QStringLiteral("Playback position"));
    // Seeks once, on release. While the handle is held, the positionChanged handler leaves the
    // slider alone, so playback does not pull it away from the user.
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        if (m_player)
            m_player->setPosition(m_slider->value());
    });
    controls->addWidget(m_slider, 1);
    column->addLayout(controls);
}

VideoPlayerView::~VideoPlayerView()
{
    tearDownPlayer();
}

void VideoPlayerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setUpPlayer();
}

void VideoPlayerView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    tearDownPlayer();
}

void VideoPlayerView::setUpPlayer()
{
    // A show without a hide in between would otherwise leave the earlier player running beside the
    // new one.
    tearDownPlayer();
    auto *player = new QMediaPlayer(this);
    // A child of the player, so it is deleted with it and needs no teardown of its own.
    auto *output = new QAudioOutput(player);
    output->setMuted(AudioPlayerView::outputsMuted());
    player->setAudioOutput(output);
    player->setVideoOutput(m_video);
    connect(player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        // The slider takes int while the player reports qint64: a negative duration becomes 0, and
        // one above INT_MAX milliseconds (about 24 days) is cut to it.
        m_slider->setRange(0, int(std::min<qint64>(std::max<qint64>(ms, 0), INT_MAX)));
    });
    connect(player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (!m_slider->isSliderDown())
            m_slider->setValue(int(std::min<qint64>(std::max<qint64>(ms, 0), INT_MAX)));
    });
    connect(player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) {
                if (status != QMediaPlayer::EndOfMedia)
                    return;
                // The player stops by itself at the end; without this reset the next click would
                // pause instead of playing again.
                m_isPlaying = false;
                m_button->setShowsPause(false);
            });
    m_player = player;
    player->setSource(m_url);
    player->pause();
    m_isPlaying = false;
    m_button->setShowsPause(false);
}

void VideoPlayerView::tearDownPlayer()
{
    if (!m_player)
        return;
    QMediaPlayer *player = m_player;
    // Cleared first, because deletion is deferred: from here on the controls see no player.
    m_player = nullptr;
    // Comes before pause(), so that late signals of the old player cannot move the slider or the
    // button that the next player uses.
    player->disconnect(this);
    player->pause();
    // The video widget outlives this player and is handed to the next one, so it is released now
    // and not when the deferred deletion runs.
    player->setVideoOutput(static_cast<QObject *>(nullptr));
    player->deleteLater();
    m_isPlaying = false;
}

void VideoPlayerView::togglePlayback()
{
    if (!m_player)
        return;
    if (m_isPlaying)
        m_player->pause();
    else
        m_player->play();
    m_isPlaying = !m_isPlaying;
    m_button->setShowsPause(m_isPlaying);
}

} // namespace sw
