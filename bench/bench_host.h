// Plays the messenger for the benchmarks: one protocol "sim" whose account is "me",
// the plug-in started in a temporary folder (so every message writes a real
// krx_log.txt), settings changed through the host's store, and room messages
// delivered through VeskHost::fire as the messenger delivers them.
#pragma once

#include "vesk_host.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class BenchHost {
public:
    // The one host of the process: the plug-in's objects are process-wide.
    static BenchHost &instance();

    // Initial settings, empty registers, and a fresh start-up (the log emptied).
    void reset();

    void setText(const char *key, const QString &text);
    void setChecked(const char *key, bool checked);
    void setIntValue(const char *key, int value);
    void setSelectedId(const char *key, const QString &id);

    // Guards "lobby" and "chess" and switches every rule on, warnings first, with the
    // keyword list `keywords`.
    void guardWithEveryRule(const QString &keywords);

    // The argument list of a room message in one format run of size 10.
    QList<VeskArg> message(const QString &room, const QString &nick, const QString &text) const;
    void deliver(QList<VeskArg> &args);

    // Empties the log now and then, so that a long run does not fill the disk.
    // Call it once per iteration; it pauses the clock only when it acts.
    template <typename State>
    void keepLogSmall(State &state)
    {
        if ((++m_delivered & 0x3fff) == 0) {
            state.PauseTiming();
            reopenLog();
            state.ResumeTiming();
        }
    }

    // Calls the plug-in made on the protocol since the last reset.
    qint64 messagesSent() const { return m_messages; }
    qint64 stanzasSent() const { return m_stanzas; }
    // The texts of every notice and stanza sent since the last call, in order.
    QStringList takeSent();

private:
    BenchHost();
    void reopenLog();

    QTemporaryDir m_workDir;
    std::unique_ptr<VeskSimProtocol> m_sim;
    QString m_signal;
    qint64 m_delivered = 0;
    qint64 m_messages = 0;
    qint64 m_stanzas = 0;
    QStringList m_sent;
    bool m_recording = false;
};

// `count` distinct lower-case words of `length` letters, none of them in ordinary text.
QStringList madeUpWords(int count, int length = 7);
// A clean message of exactly `length` characters: words and blanks, no link, no keyword.
QString cleanText(int length);

// Ends the benchmark program when what it would time is not what it claims to time.
[[noreturn]] void stopBench(const char *why);
// Everything the plug-in's log holds now, its pending lines flushed first.
QByteArray pluginLogSoFar();
