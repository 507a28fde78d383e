/*
 * Paints a checkable row from the base class's checked state, with a square box on the left and
 * the title beside it. The same constants for box, gap and trailing space feed the size hint and
 * the painting, which keeps the two in step.
 */
#include "settings/CheckboxRow.h"

#include "settings/GuideSymbol.h"
#include "settings/OnboardingStyle.h"
#include "ui/PeopleText.h"

#include <QPainter>

namespace sw {

namespace {
constexpr int BoxSide = 16;
constexpr int Spacing = 8;
constexpr int TrailingSpace = 8;
} // namespace

CheckboxRow::CheckboxRow(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(textForPeople(title));
    setCheckable(true);
    // Screen readers get the title as passed in, not the result of textForPeople.
    setAccessibleName(title);
    setFont(OnboardingStyle::font(13, QFont::Medium));
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(38);
}

QSize CheckboxRow::sizeHint() const
{
    return {BoxSide + Spacing + fontMetrics().horizontalAdvance(text()) + TrailingSpace, 38};
}

void CheckboxRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The rectangle is 15 wide because its 1-pixel outline adds half a pixel on each side, which
    // makes 16; the checked fill has no outline and is widened to match.
    const QRectF box(0.5, (height() - BoxSide) / 2 + 0.5, BoxSide - 1, BoxSide - 1);
    if (isChecked()) {
        p.fillRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), OnboardingStyle::textPrimary());
        GuideSymbol::paint(p, box, QStringLiteral("checkmark"), 9,
                           OnboardingStyle::surfaceBackground());
    } else {
        p.fillRect(box, OnboardingStyle::surfaceBackground());
        p.setPen(OnboardingStyle::surfaceBorder());
        p.drawRect(box);
    }
    const QRect textRect(BoxSide + Spacing, 0, width() - BoxSide - Spacing - TrailingSpace,
                         height());
    p.setPen(OnboardingStyle::textSecondary());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
    if (OnboardingStyle::showsFocus(this)) {
        p.setPen(OnboardingStyle::surfaceBorder());
        p.drawRect(rect().adjusted(0, 4, -1, -5));
    }
}

} // namespace sw
