// The moderators' room: what the bot does in the guarded rooms, one line each, with a
// burst folded into a count so that a flood never floods the moderators; and the
// managers' commands, each answered in one message. Who may command is decided by the
// sender's real address, never by a nick. No connection and no timer: lines and commands
// in, messages out, the time given, so that it is tested alone.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

// What the commands read and do, from the rest of the bot. Each answer is the text of
// one message.
class ManagementActions {
public:
    virtual ~ManagementActions() = default;
    virtual QString status() const = 0;
    virtual QString bans() const = 0;
    virtual QString liftNow(const QString &room, const QString &jid) = 0;
    virtual QString why(const QString &nick) const = 0;
    virtual QString reload() = 0;
};

class ManagementRoom {
public:
    static constexpr int linesPerBurst = 3;
    static constexpr qint64 burstMs = 10000;
    static constexpr qint64 replyIntervalMs = 2000; // per sender

    // `managers`: bare addresses; compared case-blind.
    ManagementRoom(const QStringList &managers, ManagementActions &actions);

    // A line about one thing of `kind` ("warning", "kick", "ban", "lift", "refusal",
    // "retraction", "room", "connection") in `room` (empty for the connection) at `nowMs`:
    // what to post now. Beyond the first few of a kind and room within a burst, lines are
    // counted instead.
    QStringList report(const QString &kind, const QString &room, const QString &line, qint64 nowMs);
    // The counts of the bursts that are over by `nowMs`, one line each.
    QStringList flush(qint64 nowMs);
    // When the next burst is over; -1 when none is under way.
    qint64 nextFlushMs() const;

    // A message `text` from `senderJid` (the real bare address, empty where the room
    // hides it): the answer, or nothing when the text is no command or this sender was
    // answered moments ago.
    QString command(const QString &text, const QString &senderJid, qint64 nowMs);

    static QString helpText();

private:
    struct Burst {
        qint64 startedMs = 0;
        int lines = 0;
        QString kind;
        QString room;
    };

    QString obey(const QString &name, const QString &arguments);
    bool mayAnswer(const QString &sender, qint64 nowMs);

    QSet<QString> m_managers; // lower case
    ManagementActions &m_actions;
    QHash<QString, Burst> m_bursts;       // kind + '\n' + room
    QHash<QString, qint64> m_lastAnswers; // sender → when last answered
};
