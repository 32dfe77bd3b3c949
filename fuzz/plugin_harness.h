// Plays the messenger against the plug-in's process-wide objects inside a fuzzer
// process: three recording protocols, the settings store, signal delivery, and the
// diagnostic log. The log lands in a folder of this process's own, made in the current
// folder, so that the workers of one run (-jobs, -fork) each keep their own log. The
// process stays in the current folder, against which libFuzzer resolves its own
// relative paths; it steps into its folder only while the plug-in opens the log.
// Everything runs on one thread, as the messenger's event delivery does.
#pragma once

#include "host/explain/log_tail.h"

#include "vesk_host.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>

struct RecordedCall {
    VeskProtocol *protocol = nullptr;
    VeskProtocolCall call;
};

class PluginHarness {
public:
    PluginHarness();

    // A fresh start-up: initial settings, empty registers, no connections, "late" not
    // registered, then initPlugin() with "sim" and "alt" registered.
    void reset();

    // "sim" (account "me") and "alt" (account "Ola") are registered at start-up; "late"
    // (an empty account id) only when a protocol_loaded event announces it.
    VeskSimProtocol &sim() { return *m_sim; }
    VeskSimProtocol &alt() { return *m_alt; }
    VeskSimProtocol &late() { return *m_late; }

    void start();
    // Lets go of what an input left behind: the settings it set, the registers, the
    // connections, "late", the recorded calls. An input's allocations then end with it,
    // and libFuzzer's leak check, which runs after any input that ends with more
    // allocations than it began with, runs only for one that really leaks.
    void release();
    void fire(const QString &sourceId, const QString &signal, QList<VeskArg> args);

    // The calls the plug-in made on any protocol since the last take.
    QList<RecordedCall> takeCalls();
    // The log bytes written since the last take; after a start-up, from the beginning.
    // False once what was read is not the run's whole log (vesk-host's own reading of the
    // tail says why: the file shrank without a start-up, or a start-up did not write it).
    bool takeLog(QByteArray *bytes);

    // The plug-in's reply to "bot.info", learnt once at construction.
    QString banner() const { return m_banner; }

private:
    std::unique_ptr<VeskSimProtocol> m_sim;
    std::unique_ptr<VeskSimProtocol> m_alt;
    std::unique_ptr<VeskSimProtocol> m_late;
    QList<RecordedCall> m_calls;
    QString m_logFolder;
    LogTail m_log;
    QString m_banner;
};
