// How XMPP's room roles, affiliations and error conditions read for the plug-in and
// for the operator.
#pragma once

#include <QXmppMucIq.h>
#include <QXmppStanza.h>

#include <QString>

// The member status the plug-in's admin register acts on: 6 for an owner, 3 for an
// admin, 2 for a moderator, 0 for everyone else.
int memberStatus(QXmppMucItem::Role role, QXmppMucItem::Affiliation affiliation);

// The error condition as XMPP names it ("forbidden", "item-not-found", ...).
QString conditionName(const QXmppStanza::Error &error);

// The names the plug-in knows the rooms' people by. The plug-in exempts the account's
// uid (in any letter case, also inside a longer nick) and the server's sender `system`;
// the bot's own occupant is handed over under the uid, and an occupant whose nick would
// pass for either under a nick that cannot.
class PluginNames {
public:
    // `uid`: the account's uid, which no occupant may learn; see freshUid().
    explicit PluginNames(const QString &uid);

    // An id made afresh for each run: random, and holding a character that XML cannot
    // carry, so that no nick a server delivers can contain it.
    static QString freshUid();

    const QString &uid() const { return m_uid; }
    // How the plug-in is to know the occupant `nick`, the bot's own when `isBot`.
    QString forPlugin(const QString &nick, bool isBot) const;
    // The occupant's nick in the room for a nick the plug-in names.
    QString inRoom(const QString &pluginNick) const;

private:
    bool passesForExempt(const QString &nick) const;

    QString m_uid;
};
