#include "host/cli/archive_command.h"

#include "host/io/console.h"
#include "host/io/exit_status.h"
#include "host/live/account_file.h"
#include "host/live/archive_transcript.h"
#include "host/live/incoming_stanzas.h"
#include "host/live/room_archive.h"
#include "host/live/xmpp_connection.h"
#include "host/replay/transcript_writer.h"

#include <QXmppClient.h>

#include <QEventLoop>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <cstdio>
#include <unistd.h>

namespace {

// "N messages so far" on standard error, rewritten in place, when that is a terminal.
class ArchiveProgress {
public:
    explicit ArchiveProgress(const QString &room)
        : m_room(room)
        , m_shown(::isatty(STDERR_FILENO) == 1)
    {}

    void show(qint64 messages)
    {
        if (!m_shown)
            return;
        const QString line = QStringLiteral("\r%1%2: %3 messages\x1b[K")
                                 .arg(QLatin1String(programPrefix), m_room)
                                 .arg(messages);
        std::fputs(line.toUtf8().constData(), stderr);
        std::fflush(stderr);
        m_written = true;
    }

    // Makes room for a line of its own.
    void clear()
    {
        if (!m_written)
            return;
        std::fputs("\r\x1b[K", stderr);
        m_written = false;
    }

private:
    QString m_room;
    bool m_shown;
    bool m_written = false;
};

// What the transcript cannot show, said once the room has told who has rights; the bot
// itself is none of them.
QString rightsNote(const QString &room, const QList<RoomPerson> &people, const QString &botJid,
                   const QString &botNick)
{
    QSet<QString> joined;
    int addressOnly = 0;
    for (const RoomPerson &person : people) {
        if (person.status == 0 || person.jid == botJid || person.nick == botNick)
            continue;
        if (person.nick.isEmpty())
            ++addressOnly;
        else
            joined.insert(person.nick);
    }
    QString note = QStringLiteral("the archive of ") + room +
                   QStringLiteral(" tells who wrote what and when, not who was a moderator "
                                  "then: the transcript gives %1 the rights the room shows now")
                       .arg(joined.size() == 1 ? QStringLiteral("1 person")
                                               : QStringLiteral("%1 people").arg(joined.size()));
    if (addressOnly > 0)
        note += QStringLiteral(", and has no nick for %1 more owners or admins known by "
                               "address alone")
                    .arg(addressOnly);
    return note;
}

// A resource of its own, so that fetching never takes over a bot's session on the same
// account (the server would end that one).
QString archiveResource()
{
    return QStringLiteral("kestrix-archive-") +
           QString::number(QRandomGenerator::global()->generate(), 16);
}

} // namespace

bool readUtcTime(const QString &text, QDateTime *time)
{
    static const QRegularExpression shape(
        QStringLiteral(R"(^\d{4}-\d{2}-\d{2}(T\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?Z)?$)"));
    if (!shape.match(text).hasMatch())
        return false;
    QString full = text;
    if (!full.contains(QLatin1Char('T')))
        full += QStringLiteral("T00:00:00Z");
    const QDateTime read = QDateTime::fromString(full, Qt::ISODateWithMs);
    if (!read.isValid())
        return false;
    *time = read.toUTC();
    return true;
}

namespace {

// One fetch on its own connection: the login, the archive's pages written as they come,
// and the end, with the exit status.
class ArchiveFetch {
public:
    ArchiveFetch(const XmppAccount &account, const ArchiveOptions &options)
        : m_room(options.room.toLower())
        , m_botJid(account.jid.toLower())
        , m_botNick(account.nick)
        , m_archive(new RoomArchive({m_room, account.nick, account.roomPasswords.value(m_room),
                                     options.since, options.until, account.fontSize}))
        , m_connection(m_client, account)
        , m_transcript(m_room, account.nick)
        , m_progress(m_room)
    {
        if (!IncomingStanzaGate::install(m_client))
            console().note(QStringLiteral("warning: this QXmpp keeps its socket elsewhere: "
                                          "stanzas nested deeper than %1 elements are not "
                                          "unwrapped")
                               .arg(StanzaNesting::defaultMaxDepth));
        // Ahead of the client's own service discovery, which would take the room's answer.
        m_client.insertExtension(0, m_archive); // the client owns it
        connectConnection();
        connectArchive();
    }

    int run()
    {
        m_connection.start();
        m_loop.exec();
        m_connection.stop([this] { m_archive->leave(); });
        if (m_status == ExitStatus::Success)
            console().note(QStringLiteral("%1 messages of %2 written").arg(m_written).arg(m_room));
        return m_status;
    }

private:
    void connectConnection()
    {
        QObject::connect(&m_connection, &XmppConnection::loggedIn, m_archive, &RoomArchive::start);
        QObject::connect(&m_connection, &XmppConnection::startFailed,
                         [this](const QString &reason) { end(ExitStatus::ServerRefused, reason); });
        // Queued, so that this comes after the connection's own word on the loss.
        QObject::connect(
            &m_connection, &XmppConnection::lost, &m_connection,
            [this] {
                end(ExitStatus::ServerRefused,
                    QStringLiteral("lost the connection to the server after %1 messages: the "
                                   "transcript is incomplete")
                        .arg(m_written));
            },
            Qt::QueuedConnection);
    }

    void connectArchive()
    {
        QObject::connect(m_archive, &RoomArchive::notice, [this](const QString &text) {
            m_progress.clear();
            console().note(text);
        });
        QObject::connect(m_archive, &RoomArchive::failed, [this](const QString &reason) {
            end(ExitStatus::ServerRefused,
                m_written > 0 ? reason + QStringLiteral(" (after %1 messages: the transcript "
                                                        "is incomplete)")
                                             .arg(m_written)
                              : reason);
        });
        QObject::connect(m_archive, &RoomArchive::peopleKnown,
                         [this](const QList<RoomPerson> &people) {
                             console().note(rightsNote(m_room, people, m_botJid, m_botNick));
                             for (const RoomEvent &event : m_transcript.opening(people))
                                 print(event);
                         });
        QObject::connect(m_archive, &RoomArchive::messageArchived,
                         [this](const RoomEvent &message) {
                             print(m_transcript.message(message));
                             ++m_written;
                         });
        QObject::connect(m_archive, &RoomArchive::pageDone, [this](qint64 messages) {
            if (!console().flush())
                end(ExitStatus::OutputFailed);
            else
                m_progress.show(messages);
        });
        QObject::connect(m_archive, &RoomArchive::finished, [this] { end(ExitStatus::Success); });
    }

    // The event's transcript line, written as the recording of a live session writes it.
    void print(const RoomEvent &event)
    {
        m_line.resize(0); // keeps its room from line to line
        appendTranscriptLine(m_line, event, QString());
        m_line.append('\n');
        console().print(m_line);
    }

    // The first end counts; a connection that goes down as the fetch stops is no failure.
    void end(int status, const QString &reason = QString())
    {
        if (m_over)
            return;
        m_over = true;
        m_progress.clear();
        if (!reason.isEmpty())
            console().note(reason);
        m_status = status;
        m_loop.quit();
    }

    QString m_room;
    QString m_botJid;
    QString m_botNick;
    QXmppClient m_client;
    RoomArchive *m_archive;
    XmppConnection m_connection;
    const ArchiveTranscript m_transcript;
    ArchiveProgress m_progress;
    QByteArray m_line;
    QEventLoop m_loop;
    int m_status = ExitStatus::Success;
    bool m_over = false;
    qint64 m_written = 0;
};

} // namespace

int fetchArchive(const ArchiveOptions &options)
{
    XmppAccount account;
    QString error;
    if (!readAccountFile(options.accountPath, &account, &error)) {
        console().report(error);
        return ExitStatus::BadInput;
    }
    for (const QString &warning : qAsConst(account.warnings))
        console().note(warning);
    account.resource = archiveResource();
    ArchiveFetch fetch(account, options);
    return fetch.run();
}
