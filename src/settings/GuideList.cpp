#include "settings/GuideList.h"

#include "settings/GuideDivider.h"
#include "settings/OnboardingStyle.h"

#include <QPainter>
#include <QVBoxLayout>

namespace sw {

GuideList::GuideList(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    // The outline is drawn over the rows' outer pixels, as the rules between them are.
    m_layout->setContentsMargins(1, 1, 1, 1);
    m_layout->setSpacing(0);
}

void GuideList::addRow(QWidget *row)
{
    if (m_rows++ > 0)
        m_layout->addWidget(new GuideDivider(Qt::Horizontal, this));
    m_layout->addWidget(row);
}

void GuideList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(OnboardingStyle::surfaceElevated());
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace sw
