/*
 * Moves the keyboard focus through a live window with Tab presses and compares the order found
 * with the order in which the widgets are read on screen. tabChain() collects the ring of focused
 * widgets, and the other two functions turn such a list into text. comesBefore() decides both
 * where the ring begins and which steps go backwards.
 */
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

// A list is read before the rows inside it. Otherwise they are on the same row when they share
// some height, and else the lower one comes later.
bool comesBefore(const QWidget *first, const QWidget *second)
{
    if (first->isAncestorOf(second) || second->isAncestorOf(first))
        return first->isAncestorOf(second);
    const QRect a = onScreen(first);
    const QRect b = onScreen(second);
    // A widget 30 pixels high at y 0 has bottom() 29: one at y 20 shares its row, one at y 30 does
    // not.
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
        // Also ends the walk when Tab leaves the focus where it was.
        if (!focus || chain.contains(focus))
            break;
        chain.append(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    const auto first = std::min_element(chain.begin(), chain.end(), comesBefore);
    // Rotating keeps the Tab order: B, C, A becomes A, B, C when A is read first.
    std::rotate(chain.begin(), first, chain.end());
    return chain;
}

QStringList stepsAgainstReadingOrder(const QList<QWidget *> &chain)
{
    QStringList steps;
    for (qsizetype i = 1; i < chain.size(); ++i) {
        if (!comesBefore(chain.at(i - 1), chain.at(i)))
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
