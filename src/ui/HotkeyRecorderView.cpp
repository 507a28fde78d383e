/*
 * Lays out one shortcut row and keeps it in step with its recorder. A click toggles the recorder,
 * captured keys go from m_capture into it, and each stateChanged() runs sync(), which starts or
 * stops the capture, refreshes the texts, makes announcements and starts the colour blend.
 * restyle() sets the colours of the button and labels from the palette, m_blend and m_hovered. The
 * recorder's changed() is passed on as the row's own.
 */
#include "ui/HotkeyRecorderView.h"

#include "ui/Announcer.h"
#include "ui/FrameAnimation.h"
#include "ui/HotkeyCapture.h"
#include "ui/HotkeyRecorder.h"
#include "ui/Palette.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace sw {
namespace {

constexpr Scheduler::Duration RecordingBlendDuration{150};

QFont sizedFont(QFont font, int pixels, QFont::Weight weight)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Mixes the four channels linearly, alpha included: 0.2 to 1.0 at t = 0.5 gives 0.6.
QColor blend(const QColor &from, const QColor &to, qreal t)
{
    const auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

QString css(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

} // namespace

HotkeyRecorderView::HotkeyRecorderView(const QString &title, const HotkeyConfig &config,
                                       const QList<HotkeyConfig> &allConfigs,
                                       const KeyboardLayout *layout, Scheduler &scheduler,
                                       const Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_recorder(new HotkeyRecorder(title, config, allConfigs, this))
    , m_capture(new HotkeyCapture(scheduler, layout, this))
    , m_title(new QLabel(title, this))
    , m_error(new QLabel(this))
    , m_button(new QPushButton(this))
    , m_recordingBlend(new FrameAnimation(scheduler, clock, this))
    , m_announcer(new Announcer(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(m_title);
    titles->addWidget(m_error);
    row->addLayout(titles);
    row->addStretch(1);
    row->addWidget(m_button);

    m_title->setFont(sizedFont(font(), 12, QFont::Medium));
    m_error->setFont(sizedFont(font(), 11, QFont::Normal));
    m_error->setVisible(false);
    m_button->setFlat(true);
    m_button->setMinimumWidth(150);
    m_button->setFont(
        sizedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont), 12, QFont::Medium));
    // Hover is followed on the button, not on the whole row, hence the filter.
    m_button->installEventFilter(this);

    connect(m_button, &QPushButton::clicked, m_recorder, &HotkeyRecorder::toggleRecording);
    connect(m_recorder, &HotkeyRecorder::stateChanged, this, &HotkeyRecorderView::sync);
    connect(m_recorder, &HotkeyRecorder::changed, this, &HotkeyRecorderView::changed);
    m_capture->setOnCapture([this](quint32 keyCode, Qt::KeyboardModifiers flags) {
        m_recorder->capture(keyCode, flags);
    });
    m_capture->setOnCancel([this] { m_recorder->cancelRecording(); });
    // The first sync() fills the texts and colours. Neither recording flag differs yet, so nothing
    // is announced and no blend starts.
    sync();
}

HotkeyRecorderView::~HotkeyRecorderView()
{
    // Capture is stopped while this object is still whole; the children are deleted later, by the
    // base class destructor.
    m_capture->stopRecording();
}

HotkeyConfig HotkeyRecorderView::config() const
{
    return m_recorder->config();
}

void HotkeyRecorderView::setConfig(const HotkeyConfig &config)
{
    m_recorder->setConfig(config);
}

void HotkeyRecorderView::setAllConfigs(const QList<HotkeyConfig> &configs)
{
    m_recorder->setAllConfigs(configs);
}

// Runs on every stateChanged(), so startRecording() and stopRecording() are called again even when
// just a message changed. m_toldRecording, m_toldError and m_shownRecording keep announcements and
// blends from repeating.
void HotkeyRecorderView::sync()
{
    const bool recording = m_recorder->isRecording();
    m_capture->setRecordingActive(recording);
    if (recording)
        m_capture->startRecording();
    else
        m_capture->stopRecording();

    m_button->setText(m_recorder->buttonLabel());
    m_error->setText(m_recorder->errorMessage());
    m_error->setVisible(!m_recorder->errorMessage().isEmpty());
    setAccessibleName(m_recorder->accessibleLabel());
    m_button->setAccessibleName(m_recorder->accessibleLabel());
    // The button keeps the focus throughout, and a new name on it is not read: the change is
    // told instead.
    const QString error = m_recorder->errorMessage();
    // A change of recording wins over a message: when both are new, the start or end is announced
    // and the error is just remembered.
    if (recording != m_toldRecording) {
        m_toldRecording = recording;
        m_announcer->announce(recording ? HotkeyRecorder::recordingLabel()
                                        : m_recorder->accessibleLabel());
    } else if (recording && !error.isEmpty() && error != m_toldError) {
        m_announcer->announce(error);
    }
    // An empty message is remembered too, so the same complaint is told again after it went away.
    m_toldError = error;

    if (recording != m_shownRecording) {
        m_shownRecording = recording;
        // Starting from the current blend avoids a jump when recording stops midway: from 0.4 the
        // colours run back to 0 without first reaching 1.
        const qreal from = m_blend;
        const qreal to = recording ? 1.0 : 0.0;
        m_recordingBlend->start(RecordingBlendDuration, [this, from, to](double progress) {
            static const QEasingCurve curve(QEasingCurve::InOutQuad);
            m_blend = from + (to - from) * curve.valueForProgress(progress);
            restyle();
        });
    }
    restyle();
}

void HotkeyRecorderView::restyle()
{
    const QPalette &p = palette();
    // The translucent fill and border must stand out from the surface: white on a dark palette,
    // black on a light one.
    const QColor primary =
        Palette::appearanceOf(p) == ColorAppearance::Dark ? QColor(Qt::white) : QColor(Qt::black);
    const qreal t = m_blend;
    const QColor text = blend(Palette::textStrong(p), Palette::surfaceBackground(p), t);
    const QColor fill = blend(Palette::withAlpha(primary, 0.08), Palette::textPrimary(p), t);
    // Hovering shows in the resting look; the difference between 0.2 and 0.12 fades as t nears 1,
    // where both end in textPrimary.
    const QColor border =
        blend(Palette::withAlpha(primary, m_hovered ? 0.2 : 0.12), Palette::textPrimary(p), t);
    m_button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background-color: %2; "
                                           "border: 1px solid %3; border-radius: 0px; "
                                           "padding: 5px 10px; }")
                                .arg(css(text), css(fill), css(border)));
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(css(Palette::textPrimary(p))));
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(css(Palette::withAlpha(Qt::red, 0.9))));
}

bool HotkeyRecorderView::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and then passed on, so the button still handles it.
    if (watched == m_button && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        m_hovered = event->type() == QEvent::Enter;
        restyle();
    }
    return QWidget::eventFilter(watched, event);
}

void HotkeyRecorderView::changeEvent(QEvent *event)
{
    // The style sheets hold fixed colours, so a new palette needs them rebuilt.
    if (event->type() == QEvent::PaletteChange)
        restyle();
    QWidget::changeEvent(event);
}

void HotkeyRecorderView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::surfaceBackground(palette()));
}

} // namespace sw
