/*
 * Builds a column with the brand on top, one row for each entry of allOnboardingSteps and a note
 * at the bottom, and paints its own background. The constructor and setCurrent() both derive the
 * rows' looks from stateOf(), so the current step alone decides what is done and what is still to
 * come. The rows are made once and afterwards only change state.
 */
#include "settings/StepRail.h"

#include "settings/GuideLabel.h"
#include "settings/GuideSymbol.h"
#include "settings/OnboardingStyle.h"
#include "settings/RailRow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QVBoxLayout>

namespace sw {

namespace {

// Progress is judged by the steps' raw values: with the current step at 2, a step at 1 is Done, 2
// is Current and 3 is Upcoming. Going back to an earlier step therefore turns later ones to
// Upcoming again.
RailRow::State stateOf(OnboardingStep step, OnboardingStep current)
{
    if (rawValue(step) < rawValue(current))
        return RailRow::State::Done;
    return step == current ? RailRow::State::Current : RailRow::State::Upcoming;
}

constexpr int RowRightMargin = 8;

} // namespace

StepRail::StepRail(OnboardingStep current, QWidget *parent)
    : QWidget(parent)
    , m_current(current)
{
    // The rows may reach into the right padding: on one line, as the step descriptions are
    // meant to be, they need a little more room in the desktop's fonts than the padding leaves.
    auto *layout = new QVBoxLayout(this);
    // The right margin is narrower than the left one for the rows' sake; the note below makes up
    // the difference for itself.
    layout->setContentsMargins(28, 40, RowRightMargin, 32);
    layout->setSpacing(0);
    layout->addWidget(createBrand());
    layout->addSpacing(44);

    for (std::size_t i = 0; i < allOnboardingSteps.size(); ++i) {
        const OnboardingStep step = allOnboardingSteps[i];
        // Rows are numbered from 1, and the last one is told that it is the last.
        auto *row = new RailRow(int(i) + 1, step, stateOf(step, current),
                                i + 1 == allOnboardingSteps.size(), this);
        // Appended in the order of allOnboardingSteps, because setCurrent() finds a step's row by
        // the same index.
        m_rows.append(row);
        layout->addWidget(row);
    }
    layout->addStretch(1);

    auto *note = new GuideLabel(QStringLiteral("You can change any of this later in Settings."), 11,
                                QFont::Normal, &OnboardingStyle::textTertiary, this);
    note->setWordWrap(true);
    // Adds 28 - 8 = 20 to the layout's 8, so the note wraps at the full padding of 28, as on the
    // left.
    note->setContentsMargins(0, 0, 28 - RowRightMargin, 0);
    layout->addWidget(note);
}

void StepRail::setCurrent(OnboardingStep current)
{
    m_current = current;
    for (std::size_t i = 0; i < allOnboardingSteps.size(); ++i)
        m_rows[int(i)]->setState(stateOf(allOnboardingSteps[i], current));
}

QWidget *StepRail::createBrand()
{
    auto *brand = new QWidget(this);
    auto *row = new QHBoxLayout(brand);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    const QIcon appIcon = QGuiApplication::windowIcon();
    if (!appIcon.isNull()) {
        auto *icon = new QLabel(brand);
        icon->setFixedSize(40, 40);
        // The pixmap is asked for at the screen's pixel ratio, so the 40 × 40 icon stays sharp on
        // high-density screens.
        icon->setPixmap(appIcon.pixmap(QSize(40, 40), devicePixelRatioF()));
        row->addWidget(icon);
    } else {
        // Without an installed icon, the mark is the menu-bar paperclip on a dark tile.
        auto *icon = new GuideSymbol(QStringLiteral("paperclip"), 26,
                                     &OnboardingStyle::surfaceBackground, brand);
        icon->setBackground(&OnboardingStyle::textPrimary);
        icon->setFixedSize(40, 40);
        row->addWidget(icon);
    }

    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(new GuideLabel(QStringLiteral("Stashwell"), 15, QFont::Bold,
                                    &OnboardingStyle::textPrimary, brand));
    names->addWidget(new GuideLabel(QStringLiteral("Setup"), 12, QFont::Normal,
                                    &OnboardingStyle::textTertiary, brand));
    row->addLayout(names);
    row->addStretch(1);
    return brand;
}

void StepRail::paintEvent(QPaintEvent *)
{
    // The temporary painter lives until the end of this statement, so painting is finished before
    // the handler returns.
    QPainter(this).fillRect(rect(), OnboardingStyle::surfaceRaised());
}

} // namespace sw
