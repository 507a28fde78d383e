#pragma once

#include <QList>
#include <QStringList>

class QWidget;

namespace sw::test {

// The widgets Tab visits, pressed again and again from `start` (which takes the focus first)
// until one comes round again, beginning with the one nearest the window's top left. Main
// thread only; the window must be shown and active.
QList<QWidget *> tabChain(QWidget *start);

// Each step of the chain that goes back against reading order (left to right along a row, rows
// from top to bottom, a list before its rows), as "from -> to" with their spoken names; empty
// when Tab reads the window like a page.
QStringList stepsAgainstReadingOrder(const QList<QWidget *> &chain);

// The spoken names of the chain, for a failure's message.
QString spokenChain(const QList<QWidget *> &chain);

} // namespace sw::test
