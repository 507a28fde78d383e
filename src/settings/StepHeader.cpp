/*
 * Stacks a large wrapping title over a smaller wrapping subtitle. The labels themselves hold the
 * texts: setTexts() replaces both and the getters read them back.
 */
#include "settings/StepHeader.h"

#include "settings/GuideLabel.h"
#include "ui/PeopleText.h"

#include <QVBoxLayout>

namespace sw {

StepHeader::StepHeader(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
    , m_title(new GuideLabel(title, 26, QFont::Bold, &OnboardingStyle::textPrimary, this))
    , m_subtitle(new GuideLabel(subtitle, 14, QFont::Normal, &OnboardingStyle::textTertiary, this))
{
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
}

QString StepHeader::title() const
{
    return m_title->text();
}

QString StepHeader::subtitle() const
{
    return m_subtitle->text();
}

void StepHeader::setTexts(const QString &title, const QString &subtitle)
{
    // Both texts pass through textForPeople() first, so title() and subtitle() may return
    // something other than what was passed in.
    m_title->setText(textForPeople(title));
    m_subtitle->setText(textForPeople(subtitle));
}

} // namespace sw
