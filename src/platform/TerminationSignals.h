#pragma once

#include <QObject>

class QSocketNotifier;

namespace sw {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread, so that the program
// quits through its normal termination (saving the history) instead of dying mid-write.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace sw
