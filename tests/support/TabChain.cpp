#include "support/TabChain.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace sw::test {

namespace {

QRect onScreen(const QWidget *widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// Same row when they share some height; otherwise the lower one comes later.
bool comesBefore(const QRect &a, const QRect &b)
{
    const bool sameRow = a.top() < b.bottom() && b.top() < a.bottom();
    if (sameRow)
        return a.center().x() < b.center().x();
    return a.center().y() < b.center().y();
}

QString spokenName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    const QString name = face ? face->text(QAccessible::Name) : QString();
    return name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name;
}

} // namespace

QList<QWidget *> tabChain(QWidget *start)
{
    QList<QWidget *> chain;
    start->setFocus(Qt::OtherFocusReason);
    for (int step = 0; step < 300; ++step) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus || chain.contains(focus))
            break;
        chain.append(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    const auto first = std::min_element(chain.begin(), chain.end(), [](QWidget *a, QWidget *b) {
        return comesBefore(onScreen(a), onScreen(b));
    });
    std::rotate(chain.begin(), first, chain.end());
    return chain;
}

QStringList stepsAgainstReadingOrder(const QList<QWidget *> &chain)
{
    QStringList steps;
    for (qsizetype i = 1; i < chain.size(); ++i) {
        // A list is read before the rows inside it.
        if (chain.at(i - 1)->isAncestorOf(chain.at(i)))
            continue;
        if (!comesBefore(onScreen(chain.at(i - 1)), onScreen(chain.at(i))))
            steps.append(spokenName(chain.at(i - 1)) + QStringLiteral(" -> ") +
                         spokenName(chain.at(i)));
    }
    return steps;
}

QString spokenChain(const QList<QWidget *> &chain)
{
    QStringList names;
    for (QWidget *widget : chain)
        names.append(spokenName(widget));
    return names.join(QStringLiteral(" | "));
}

} // namespace sw::test
