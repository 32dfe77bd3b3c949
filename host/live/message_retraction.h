// Offending messages taken back from a room for everyone (XEP-0425 message moderation),
// each addressed by the id the room stamped on it (XEP-0359): the message the plug-in
// kicked or banned its sender for, with "offences" also one it warned for, and on a ban
// the banned address's other messages of the last minutes. What a room offers is asked
// once it has taken the bot in; a room without moderation is reported once, and its
// messages stay.
#pragma once

#include "host/live/live_output.h"
#include "host/live/stanza_outlet.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <deque>

class QXmppDiscoveryIq;
class QXmppIq;

struct RetractionSettings {
    enum class When { Never, Kicked, Offences };

    When when = When::Kicked;
    int recentMinutes = 0; // on a ban, the banned address's messages from this long ago
};

// A message as the room stamped it.
struct StampedMessage {
    QString room;
    QString nick;
    QString jid; // the sender's real bare address, or empty
    QString stanzaId;
    QDateTime arrived;
};

class MessageRetraction {
public:
    // How many of each room's recent messages are kept for a ban's clean-up.
    static constexpr int recentPerRoom = 500;

    MessageRetraction(const RetractionSettings &settings, LiveOutput &output, StanzaOutlet &outlet);

    // The bot is in `room` (again): what the room offers is asked afresh.
    void roomJoined(const QString &room);
    // A message arrived in one of the rooms (kept only for a ban's clean-up).
    void messageSeen(const StampedMessage &message);
    // The plug-in kicked (`banned`: banned) the sender of `message` while handling it.
    void kicked(const StampedMessage &message, const QString &reason, bool banned);
    // The plug-in warned the sender of `message` while handling it.
    void warned(const StampedMessage &message, const QString &reason);

    // Whether `room` said it offers message moderation.
    bool offersModeration(const QString &room) const
    {
        const Offer offer = m_offers.value(room, Offer::None);
        return offer == Offer::Version0 || offer == Offer::Version1;
    }

    // The room's answer to what it offers.
    void handleInfo(const QXmppDiscoveryIq &info);
    // True when `iq` answers one of the retractions or questions sent from here.
    bool handleAnswer(const QXmppIq &iq);
    // No answer will come to what is in flight: it is reported as not done.
    void connectionLost();

private:
    enum class Offer { Asking, Version0, Version1, None };
    struct Retraction {
        QString room;
        QString nick;
        QString stanzaId;
        QString reason;
    };

    void retract(const Retraction &retraction);
    void send(const Retraction &retraction, Offer version);
    void offerLearnt(const QString &room, Offer offer);

    RetractionSettings m_settings;
    LiveOutput &m_output;
    StanzaOutlet &m_outlet;
    QHash<QString, Offer> m_offers;                      // room → what it offers
    QHash<QString, QString> m_questions;                 // disco IQ id → room
    QHash<QString, QList<Retraction>> m_waiting;         // room → retractions until it answers
    QHash<QString, Retraction> m_inFlight;               // IQ id → retraction
    QHash<QString, std::deque<StampedMessage>> m_recent; // room → its last messages
    QSet<QString> m_reportedUnavailable;                 // once each, for good
};
