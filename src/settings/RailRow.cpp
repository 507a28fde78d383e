/*
 * Shows one step of the rail, with label widgets for the texts and a painted marker and connector
 * at their left. m_state decides the looks of both halves: applyState() restyles the labels and
 * asks for a repaint, and paintEvent() reads the state again for the marker.
 */
#include "settings/RailRow.h"

#include "settings/GuideLabel.h"
#include "settings/GuideSymbol.h"
#include "settings/OnboardingStyle.h"

#include <QPainter>
#include <QVBoxLayout>

namespace sw {

namespace {
// These sizes are shared by the layout and the painting, which have to agree on where the marker
// column ends.
constexpr int MarkerSide = 26;
constexpr int ConnectorHeight = 34;
constexpr int Spacing = 14;
} // namespace

RailRow::RailRow(int index, OnboardingStep step, State state, bool isLast, QWidget *parent)
    : QWidget(parent)
    , m_index(index)
    , m_isLast(isLast)
    , m_state(state)
    , m_title(new GuideLabel(railTitle(step), 13, QFont::Medium, &OnboardingStyle::textPrimary))
    , m_subtitle(
          new GuideLabel(railSubtitle(step), 11, QFont::Normal, &OnboardingStyle::textTertiary))
{
    // The marker column is painted; the texts sit beside it.
    auto *texts = new QVBoxLayout(this);
    // The left margin of 26 + 14 = 40 keeps the texts clear of the painted column.
    texts->setContentsMargins(MarkerSide + Spacing, 4, 0, 0);
    texts->setSpacing(3);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch(1);
    // One line: a wrap would leave a single word on a second line.
    m_subtitle->setWordWrap(false);
    // Leaves room for what paintEvent() draws: 26 + 34 = 60 pixels with a connector, 26 for the
    // last row, which has none.
    setMinimumHeight(isLast ? MarkerSide : MarkerSide + ConnectorHeight);
    applyState();
}

void RailRow::setState(State state)
{
    // The constructor calls applyState() itself, as this check would skip the initial state.
    if (state == m_state)
        return;
    m_state = state;
    applyState();
}

void RailRow::applyState()
{
    const bool current = m_state == State::Current;
    m_title->setFont(OnboardingStyle::font(13, current ? QFont::DemiBold : QFont::Medium));
    m_title->setColor(m_state == State::Upcoming ? &OnboardingStyle::textTertiary
                                                 : &OnboardingStyle::textPrimary);
    m_subtitle->setColor(&OnboardingStyle::textTertiary, current ? 1.0 : 0.7);
    // The labels repaint themselves, but the marker is drawn by this widget and needs its own
    // request.
    update();
}

void RailRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF marker(0, 0, MarkerSide, MarkerSide);
    if (m_state == State::Upcoming) {
        p.fillRect(marker, OnboardingStyle::surfaceBackground());
        p.setPen(OnboardingStyle::surfaceBorder());
        // Half a pixel inwards puts the one-pixel outline inside the marker's square instead of
        // across its edge.
        p.drawRect(marker.adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        p.fillRect(marker, OnboardingStyle::textPrimary());
    }

    if (m_state == State::Done) {
        GuideSymbol::paint(p, marker, QStringLiteral("checkmark"), 11,
                           OnboardingStyle::surfaceBackground());
    } else {
        p.setFont(OnboardingStyle::monospacedFont(12, QFont::DemiBold));
        p.setPen(m_state == State::Current ? OnboardingStyle::surfaceBackground()
                                           : OnboardingStyle::textTertiary());
        p.drawText(marker, Qt::AlignCenter, QString::number(m_index));
    }

    if (!m_isLast) {
        // Starts at the marker's lower edge near its middle: the integer division gives x = 13. It
        // takes the strong colour once this step is done, so the filled line runs from finished
        // steps to the one after them.
        const QRectF connector(MarkerSide / 2, MarkerSide, 1, ConnectorHeight);
        p.fillRect(connector, m_state == State::Done ? OnboardingStyle::textPrimary()
                                                     : OnboardingStyle::surfaceBorder());
    }
}

} // namespace sw
