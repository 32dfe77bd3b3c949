// A fixture that plays the messenger against the plug-in's process-wide objects: it
// registers recording protocols, changes settings, fires signals and reads back the
// diagnostic log, the calls made on the protocols and the two registers. Every test
// runs in a fresh folder, so the log file of one test never meets another's.
#pragma once

#include "harness/host_play.h"
#include "tests/support/qt_printers.h"

#include "vesk_host.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class PluginFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The protocol "sim" with the account "me", registered before every test.
    VeskSimProtocol &sim() { return *m_protocols.front(); }
    VeskSimProtocol &addProtocol(const QString &id, const QString &uid);

    bool start();
    void fire(const QString &sourceId, const QString &signal, QList<VeskArg> args);
    void fireCore(const QString &signal, QList<VeskArg> args = {});

    // A room message through "sim" in one format run of `fontSize`.
    void say(const QString &room, const QString &nick, const QString &text, int fontSize = 10);
    void say(const QString &room, const QString &nick, const QString &text,
             const QList<VeskTextFormat> &formats, VeskSimProtocol *protocol = nullptr);
    void join(const QString &room, const QString &nick, int status);
    void changeStatus(const QString &room, const QString &nick, int status);

    void setText(const char *key, const QString &text);
    void setChecked(const char *key, bool checked);
    void setIntValue(const char *key, int value);
    void setSelectedId(const char *key, const QString &id);

    // The whole log, split after each line feed (a stanza runs into the next line).
    QStringList logLines();
    // The lines written since the last call of takeLog (or since the test began).
    QStringList takeLog();

    // Every call the plug-in made on a protocol, in order.
    QList<VeskProtocolCall> sent;
    QList<VeskProtocolCall> sentMessages() const;
    QStringList sentStanzas() const;

private:
    QByteArray logBytes();

    QTemporaryDir m_workDir;
    QString m_previousDir;
    std::vector<std::unique_ptr<VeskSimProtocol>> m_protocols;
    int m_logTaken = 0;
};

using HostPlay::formatRun;
QStringList splitLogLines(const QByteArray &bytes);
