// The fixture of the room guard tests: the plug-in runs with "lobby" guarded, and a
// message from an ordinary sender is one call that hands back the lines it wrote.
#pragma once

#include "tests/support/plugin_fixture.h"

#include "host/session/kick_stanza_reader.h"

#include <QString>
#include <QStringList>

// A kick stanza read back as the host reads it; a stanza that is no kick fails the test.
KickStanza readKick(const QString &stanza);

class GuardFixture : public PluginFixture {
protected:
    void SetUp() override;

    // Says `text` in "lobby" and returns the log lines it wrote.
    QStringList screen(const QString &nick, const QString &text, int fontSize = 10);
    QStringList screen(const QString &nick, const QString &text,
                       const QList<VeskTextFormat> &formats);

    // Switches on warnings before kicks ("ost_set").
    void warnFirst(bool on = true);
};

// The bot.info reply and the head of every notice, as a reader sees it.
extern const QString banner;
QString prefix(const QString &nick);

// The one format run of the plug-in's own room messages.
QList<VeskTextFormat> ownFormat(int fontSize = 8);

// The kick stanza for values that need no escaping.
QString stanza(const QString &room, const QString &nick, const QString &reason,
               const QString &seconds = "0");

// `text` as the log holds it: 8-bit, so "ł" of the banner reads "?".
QString asLogged(const QString &text);

// The lines a message in a guarded room from an ordinary sender writes before the rules.
extern const QStringList screenedLines;
// The lines written after the settings snapshot: what the rules did.
QStringList ruleLines(const QStringList &lines);
