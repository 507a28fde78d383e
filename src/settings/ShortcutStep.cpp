/*
 * Shows the shortcut's key caps and switches between a waiting and a confirmed look. Showing the
 * widget starts the listening and the pulse, and hiding it ends both. A key press reported in
 * between sets m_confirmed, which is never set back, and applyConfirmed() then brings the texts,
 * caps and hint rows in line with that flag.
 */
#include "settings/ShortcutStep.h"

#include "settings/GuideLabel.h"
#include "settings/GuideSymbol.h"
#include "settings/KeyCombo.h"
#include "settings/StepHeader.h"
#include "ui/FrameAnimation.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace sw {

namespace {

// Builds a symbol and its text in one colour as a single widget, so that the caller can show or
// hide both together. The parent owns the result.
QWidget *symbolRow(const QString &symbol, qreal symbolSize, const QString &text, qreal textSize,
                   QFont::Weight weight, OnboardingStyle::ColorFn color, int spacing,
                   QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(new GuideSymbol(symbol, symbolSize, color, row));
    auto *label = new GuideLabel(text, textSize, weight, color, row);
    // Long hints wrap rather than run out of the window.
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

// The key caps' scale over one breath: eased in and out, 1 at both ends and 1.03 halfway.
qreal pulseScale(double progress)
{
    static const QEasingCurve curve(QEasingCurve::InOutSine);
    const qreal eased = curve.valueForProgress(progress);
    // The eased value runs from 0 to 1 and is folded at its middle: 0.25 gives a rise of 0.5 and a
    // scale of 1.015, 0.5 gives the full 1.03, and 0.75 is back at 1.015.
    const qreal rise = eased < 0.5 ? eased * 2 : (1 - eased) * 2;
    return 1.0 + 0.03 * rise;
}

} // namespace

ShortcutStep::ShortcutStep(const QStringList &keys, bool confirmed, Scheduler &scheduler,
                           const Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_confirmed(confirmed)
    , m_header(new StepHeader(QString(), QString(), this))
    , m_combo(new KeyCombo(keys, 64, this))
    , m_gotIt(symbolRow(QStringLiteral("checkmark.circle.fill"), 16, QStringLiteral("Got it"), 14,
                        QFont::DemiBold, &OnboardingStyle::textPrimary, 8, this))
    , m_hint(symbolRow(QStringLiteral("info.circle"), 11,
                       QStringLiteral("Nothing happening? Click the paperclip icon in your menu "
                                      "bar instead."),
                       12, QFont::Normal, &OnboardingStyle::textTertiary, 6, this))
    , m_pulse(new FrameAnimation(scheduler, clock, this))
{
    auto *keysRow = new QHBoxLayout;
    keysRow->setContentsMargins(0, 8, 0, 8);
    keysRow->setSpacing(20);
    keysRow->addWidget(m_combo);
    keysRow->addWidget(m_gotIt);
    keysRow->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(28);
    layout->addWidget(m_header);
    layout->addLayout(keysRow);
    layout->addWidget(m_hint);
    layout->addStretch(1);

    // Needs the header, caps, both rows and the pulse to exist, so it comes last. A step created
    // as confirmed starts in its final look.
    applyConfirmed();
}

QStringList ShortcutStep::keys() const
{
    return m_combo->keys();
}

void ShortcutStep::setKeys(const QStringList &keys)
{
    m_combo->setKeys(keys);
}

bool ShortcutStep::isPulsing() const
{
    return m_pulse->isRunning();
}

void ShortcutStep::onboardingHotkeyPressed()
{
    // A press while hidden is dropped, and a repeated one changes nothing, so confirmedChanged is
    // emitted at most once.
    if (!m_listening || m_confirmed)
        return;
    // The flag goes first because applyConfirmed() reads it; the signal goes last, so listeners
    // find the step already in its new look.
    m_confirmed = true;
    applyConfirmed();
    Q_EMIT confirmedChanged(true);
}

void ShortcutStep::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_listening = true;
    // A confirmed step shown again stays still, and a pulse that is already running is not started
    // over.
    if (!m_confirmed && !m_pulse->isRunning())
        startPulse();
}

void ShortcutStep::hideEvent(QHideEvent *event)
{
    m_listening = false;
    m_pulse->stop();
    QWidget::hideEvent(event);
}

void ShortcutStep::startPulse()
{
    // One run covers one breath, and its end handler starts the next. The scale is 1 at both ends,
    // so the breaths join without a jump.
    m_pulse->start(
        PulsePeriod, [this](double progress) { m_combo->setScale(pulseScale(progress)); },
        [this] { startPulse(); });
}

void ShortcutStep::applyConfirmed()
{
    if (m_confirmed) {
        m_header->setTexts(
            QStringLiteral("That’s your clipboard."),
            QStringLiteral("The drawer just opened at the bottom of your screen. Press the "
                           "shortcut again any time, in any app — or click the paperclip in your "
                           "menu bar."));
        m_pulse->stop();
        // The pulse may stop in mid-breath, so the caps are put back to full size by hand.
        m_combo->setScale(1.0);
        m_combo->setOpacity(0.55);
    } else {
        m_header->setTexts(QStringLiteral("Press this now"),
                           QStringLiteral("This is the only shortcut you need to remember. It "
                                          "opens your clipboard history from anywhere."));
        m_combo->setOpacity(1.0);
    }
    m_gotIt->setVisible(m_confirmed);
    m_hint->setVisible(!m_confirmed);
}

} // namespace sw
