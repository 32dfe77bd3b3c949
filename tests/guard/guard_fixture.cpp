/*
 * Starts the plug-in with one guarded room and turns a message said there into the list of log
 * lines it caused. A test sets its switches, calls screen() and compares the lines, or first cuts
 * them down with ruleLines() to what follows the settings snapshot. Reading the log also empties
 * it, so SetUp reads it once to drop the start-up lines that would otherwise show up in the first
 * comparison.
 */
#include "tests/guard/guard_fixture.h"

#include "services/settings_keys.h"

const QString banner = QString::fromUtf8("Kestrix Plugin 0.0.13 by Zespół Kestrix");

// Filled in while the program loads, like banner, so neither may be used in a namespace-scope
// initialiser of another source file: the order between files is not fixed.
const QStringList screenedLines =
    HostPlay::messageHeadLogLines() + QStringList{
                                          "room is in guarded rooms list \n",
                                          "Room is in list of guarded rooms \n",
                                          "CheckIsAdmin() \n",
                                          "checkign admin db \n",
                                          "this not admin \n",
                                          "not myself or admin \n",
                                          "msg is not mine msg and is not from admin \n",
                                          "Vesk Fields read \n",
                                      };

KickStanza readKick(const QString &stanza)
{
    KickStanza kick;
    QString error;
    // ADD_FAILURE marks the test as failed but does not leave the function, so the caller still
    // gets a KickStanza.
    if (!KickStanzaReader().read(stanza, &kick, &error))
        ADD_FAILURE() << "not a kick stanza (" << error.toStdString()
                      << "): " << stanza.toStdString();
    return kick;
}

void GuardFixture::SetUp()
{
    PluginFixture::SetUp();
    setText(SettingKey::rooms, "lobby");
    ASSERT_TRUE(start());
    takeLog();
}

QStringList GuardFixture::screen(const QString &nick, const QString &text, int fontSize)
{
    say("lobby", nick, text, fontSize);
    return takeLog();
}

QStringList GuardFixture::screen(const QString &nick, const QString &text,
                                 const QList<VeskTextFormat> &formats)
{
    say("lobby", nick, text, formats);
    return takeLog();
}

void GuardFixture::warnFirst(bool on) { setChecked(SettingKey::warnFirst, on); }

QString prefix(const QString &nick) { return banner + " - " + nick + " - "; }

QList<VeskTextFormat> ownFormat(int fontSize)
{
    VeskTextFormat run;
    run.color = "#000000";
    run.fontSize = fontSize;
    run.fontFamily = "Arial";
    run.flags = 1;
    return {run};
}

QString stanza(const QString &room, const QString &nick, const QString &reason,
               const QString &seconds)
{
    return "<p to=\"" + room + "\"><x><i rs=\"" + reason + "\" ex=\"" + seconds + "\" i=\"" + nick +
           "\" a=\"4\"/></x></p>";
}

// The Latin-1 round trip keeps "ó" but not "ł": "Zespół" comes back as "Zespó?".
QString asLogged(const QString &text) { return QString::fromLatin1(text.toLatin1()); }

QStringList ruleLines(const QStringList &lines)
{
    // Without a snapshot line the result is empty, just as it is when no rule wrote anything after
    // the snapshot.
    const int snapshot = lines.indexOf("Vesk Fields read \n");
    return snapshot < 0 ? QStringList() : lines.mid(snapshot + 1);
}
