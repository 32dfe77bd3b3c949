// The signals an operator sends a running bot, as Qt signals on the event loop: SIGINT,
// SIGTERM, SIGQUIT and SIGUSR1 ask it to stop (leave the rooms, let the plug-in shut
// down, exit 0), SIGHUP to read its settings file again, as daemons do. The handler only
// writes the signal's number into a pipe that a socket notifier watches.
#pragma once

#include <QObject>

class QSocketNotifier;

class ProcessSignals : public QObject {
    Q_OBJECT

public:
    explicit ProcessSignals(QObject *parent = nullptr);
    // The signals get their default handling back.
    ~ProcessSignals() override;

Q_SIGNALS:
    void stopRequested();
    void reloadRequested();

private:
    void readPending();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};
