// A person in the rooms, played by a QXmpp client in the test process: joins, writes,
// changes roles and affiliations as the room allows, and keeps what it receives.
#pragma once

#include <QXmppClient.h>
#include <QXmppMessage.h>
#include <QXmppMucIq.h>
#include <QXmppPresence.h>

#include <QList>
#include <QSet>
#include <QString>

struct RoomMessage {
    QString room;
    QString nick;
    QString body;
    QString xhtml;
    bool delayed = false;
    QString stanzaId; // the room's (XEP-0359), when it archives
};

class ChatUser {
public:
    // Logs in as user@localhost on address:port without TLS.
    ChatUser(const QString &user, const QString &password, int port,
             const QString &address = QStringLiteral("127.0.0.1"));
    ~ChatUser();
    ChatUser(const ChatUser &) = delete;
    ChatUser &operator=(const ChatUser &) = delete;

    bool login();
    QString bareJid() const { return m_user + QStringLiteral("@localhost"); }

    // Joins with `nick` (and the room's `password`) and waits for the room's own
    // presence of this user.
    bool join(const QString &room, const QString &nick, const QString &password = QString());
    bool leave(const QString &room);
    bool changeNick(const QString &room, const QString &newNick);
    // Asks for `newNick` without waiting for the room's answer; what is said next is said
    // under it.
    void takeNick(const QString &room, const QString &newNick);
    void say(const QString &room, const QString &text, const QString &xhtml = QString());
    // A direct message (type chat) to `to`, an account or an occupant's room address.
    void tell(const QString &to, const QString &text);
    // A subject change that also carries the text as its body.
    void setSubject(const QString &room, const QString &subject);
    // Sends a groupchat message to `room` with `children` (raw XML) as its content.
    void sayRaw(const QString &room, const QString &children);

    // Waits for the server's answer; true when it granted the change.
    bool setAffiliation(const QString &room, const QString &jid,
                        QXmppMucItem::Affiliation affiliation);
    bool setRole(const QString &room, const QString &nick, QXmppMucItem::Role role);
    // As the room's owner: submits the room configuration fields `fields` (name without
    // the "muc#roomconfig_" prefix → value); true when the room took them.
    bool configureRoom(const QString &room, const QList<QPair<QString, QString>> &fields);
    // The features the room's service discovery shows ("muc_persistent", ...); empty
    // when there is no such room or no answer came.
    QStringList roomFeatures(const QString &room);

    const QList<RoomMessage> &messages() const { return m_messages; }
    // The first message received in `room` from `nick` whose body contains `part`.
    bool waitForMessage(const QString &room, const QString &nick, const QString &part,
                        int timeoutMs = 10000) const;
    bool hasMessageContaining(const QString &part) const;
    // The ids of the messages a moderator of `room` retracted, as the room announced it.
    const QStringList &retractedIds() const { return m_retractedIds; }
    // The bodies of `room`'s archive (MAM), a retracted message's empty; false if the
    // archive did not answer.
    bool archivedBodies(const QString &room, QStringList *bodies);

    // Set when the room removes this user: 307 kicked, 301 banned; with the reason given.
    int removedCode() const { return m_removedCode; }
    QString removalReason() const { return m_removalReason; }
    bool inRoom() const { return m_inRoom; }
    // This user's affiliation as the room last told it.
    QXmppMucItem::Affiliation affiliation() const { return m_affiliation; }
    // The nicks present in the room as this user sees them, itself included.
    bool seesOccupant(const QString &nick) const { return m_occupants.contains(nick); }
    // The error text of the last refused join ("refused" when it had none), or empty.
    QString joinError() const { return m_joinError; }

private:
    bool adminRequest(const QString &room, const QXmppMucItem &item);
    // Sends `iq` and waits for its answer; true for a result.
    bool request(const QXmppIq &iq);
    void onPresence(const QXmppPresence &presence);

    QString m_user;
    QString m_password;
    int m_port;
    QString m_address;
    QXmppClient m_client;
    QString m_room;
    QString m_nick;
    bool m_inRoom = false;
    QXmppMucItem::Affiliation m_affiliation = QXmppMucItem::UnspecifiedAffiliation;
    bool m_joinRefused = false;
    QString m_joinError;
    int m_removedCode = 0;
    QString m_removalReason;
    QList<RoomMessage> m_messages;
    QStringList m_retractedIds;
    class QXmppMamManager *m_archive;
    QSet<QString> m_occupants;
    QHash<QString, int> m_answers; // IQ id → 1 result, -1 error
};
