// Reading one room's message archive (XEP-0313, with result-set paging) and what the room
// tells of its people's rights, as an extension of the bot's client: the room's features
// (it must exist and archive), a join without history to see who moderates it now, its
// owner, admin and member lists (muc#admin), then the archive page by page. Archived
// messages count only when the room itself delivers them for the query sent from here.
#pragma once

#include "host/live/archive_transcript.h"
#include "host/session/room_event.h"

#include <QXmppClientExtension.h>

#include <QDateTime>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

class RoomArchive : public QXmppClientExtension {
    Q_OBJECT

public:
    struct Request {
        QString room; // bare, in lower case
        QString nick; // the bot's, for the join
        QString password;
        QDateTime since; // invalid: from the archive's start
        QDateTime until; // invalid: to its end
        int fontSize = 10;
    };

    explicit RoomArchive(const Request &request);

    // Once the client is logged in. Ends with finished() or failed().
    void start();
    // Leaves the room if the join went through.
    void leave();

    bool handleStanza(const QDomElement &stanza) override;

    // How long the room may take to answer one request.
    static constexpr int answerTimeoutMs = 30 * 1000;
    // What each page asks for; the server may send fewer.
    static constexpr int pageSize = 250;

Q_SIGNALS:
    // Something the transcript has to go without; the fetch goes on.
    void notice(const QString &text);
    // The room or its archive cannot be read; nothing follows.
    void failed(const QString &reason);
    // Everyone with rights the room told of, once the archive has answered (after the
    // notices, before the first message).
    void peopleKnown(const QList<RoomPerson> &people);
    void messageArchived(const RoomEvent &message);
    // One page is through; `messages` in all so far.
    void pageDone(qint64 messages);
    void finished();

private:
    enum class Step { Idle, Features, Joining, Lists, Pages, Done };
    enum class Answer { Features, List, Page };

    QString send(QXmppIq &iq, Answer kind);
    void handleAnswer(const QDomElement &iq, Answer kind);
    void onFeatures(const QDomElement &iq);
    void join();
    void onPresence(const QDomElement &presence);
    void onJoinTimeout();
    void askForLists();
    void onList(const QDomElement &iq);
    void askForPage();
    void onPage(const QDomElement &iq);
    void onArchivedMessage(const QDomElement &result);
    // The notes and the people, once the archive has answered.
    void tellPeople();
    void refuseReading(const QString &condition);
    void fail(const QString &reason);

    Request m_request;
    Step m_step = Step::Idle;
    QTimer m_answerTimer;
    QHash<QString, Answer> m_waiting; // IQ id → what it asks
    QList<RoomPerson> m_people;
    QStringList m_notes;                 // for notice(), once the archive answers
    QHash<QString, QString> m_listNames; // IQ id → the list it asks for, until answered
    QStringList m_unreadLists;
    bool m_peopleTold = false;
    bool m_joined = false;
    QString m_queryId;
    QString m_after; // the last archive id of the page before
    qint64 m_messages = 0;
    int m_pageResults = 0; // of the page being read, with those that carry no text
};
