// The management room's side of the bot: it hears of everything the bot does (the
// plug-in's warnings and kicks from the bridge, the rest from the live output), keeps the
// counts per rule and the last actions on each nick, posts each to the management room
// through ManagementRoom's folding, and answers the managers' commands from what the
// bridge's pieces know.
#pragma once

#include "host/live/lift_state.h"
#include "host/live/management_room.h"
#include "host/live/message_retraction.h"
#include "host/live/room_moderation.h"
#include "host/live/room_roster.h"
#include "host/session/kick_stanza_reader.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

// The names of the rules whose warning (or, `kick`, kick reason) `text` is for a message
// from `nick`, "links" or "links or keywords"; empty for none.
using NoticeRules = std::function<QString(const QString &text, const QString &nick, bool kick)>;

// What the desk asks of the rest of the bot.
struct ManagementHooks {
    // Whether the settings in force guard `room`.
    std::function<bool(const QString &room)> isGuarded;
    // Reads the settings file again: what became of it, in a sentence.
    std::function<QString()> reload;
    // Whether the bot is logged in.
    std::function<bool()> connected;
};

class ManagementDesk : public QObject, private ManagementActions {
    Q_OBJECT

public:
    // `rooms`: the account's rooms; `post` sends one message to the management room.
    ManagementDesk(const QStringList &rooms, const QStringList &managers, const RoomRoster &roster,
                   const LiftState &lifts, RoomModeration &moderation,
                   const MessageRetraction &retraction, ManagementHooks hooks,
                   std::function<void(const QString &text)> post, QObject *parent = nullptr);

    // The plug-in wrote to `room`: a warning to `nick` for `rule`, or with `rule` empty
    // another message.
    void wrote(const QString &room, const QString &nick, const QString &rule);
    // The plug-in asked for `kick` (its nick as the room knows it) for `rule` (empty: none
    // known).
    void kicked(const KickStanza &kick, const QString &rule);
    // A line of the live output (see LiveOutput::setReportSink).
    void told(const QString &kind, const QString &room, const QString &line);
    // A message from `senderJid` (real bare address, or empty where it cannot be seen):
    // the answer to send back, or empty.
    QString command(const QString &text, const QString &senderJid);

private:
    struct RuleCounts {
        int warnings = 0;
        int kicks = 0;
        int bans = 0;
    };

    void report(const QString &kind, const QString &room, const QString &line);
    void remember(const QString &nick, const QString &line);
    void flushBursts();
    QString roomStatus(const QString &room) const;

    QString status() const override;
    QString bans() const override;
    QString liftNow(const QString &room, const QString &jid) override;
    QString why(const QString &nick) const override;
    QString reload() override;

    QStringList m_rooms;
    const RoomRoster &m_roster;
    const LiftState &m_lifts;
    RoomModeration &m_moderation;
    const MessageRetraction &m_retraction;
    ManagementHooks m_hooks;
    std::function<void(const QString &)> m_post;
    ManagementRoom m_room;
    QElapsedTimer m_clock;
    QTimer m_flushTimer;
    QMap<QString, RuleCounts> m_counts;       // rule names → counts since the start
    QHash<QString, QStringList> m_lastOnNick; // nick → its last actions, oldest first
};
