/*
 * Turns a bot's account file, one JSON object, into an XmppAccount, and builds the presence that
 * joins a room. readAccountFile lets an AccountReader fill a fresh account and hands it over only
 * when everything was accepted. The reader parses the file, refuses unknown members and then lets
 * one method per topic check its members and store the result. The first mistake ends the reading
 * with a single message in m_error. Room addresses are stored in lower case, and room passwords
 * are filed under those same strings, which is how roomJoin finds them.
 */
#include "host/live/account_file.h"

#include "host/io/input_file.h"
#include "host/io/json_members.h"
#include "host/io/json_text.h"
#include "host/io/json_values.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>

#include <sys/stat.h>

namespace {

// What one bot can hold: each room is a join, a roster and the occupants' rights, all
// rejoined after every reconnection. The file's own limit follows from it.
constexpr int maxRooms = 20000;
// Leaves about 419 bytes for each of 20000 rooms (8388608 / 20000).
constexpr int maxAccountFileBytes = 8 * 1024 * 1024;
constexpr int maxPasswordFileBytes = 4096;
constexpr int maxCaFileBytes = 4 * 1024 * 1024;
// A day: the bot keeps no more than a room's last few hundred messages anyway.
constexpr int maxRecentMinutes = 24 * 60;

// readAll refuses a file with a name that is not in this list, so a new member has to be added
// here as well as read.
const QStringList knownMembers = {
    QStringLiteral("jid"),
    QStringLiteral("password_file"),
    QStringLiteral("server"),
    QStringLiteral("tls"),
    QStringLiteral("ca_file"),
    QStringLiteral("nick"),
    QStringLiteral("rooms"),
    QStringLiteral("font_size"),
    QStringLiteral("retract"),
    QStringLiteral("retract_recent_minutes"),
    QStringLiteral("management_room"),
    QStringLiteral("managers"),
};

// A room given as an object rather than by its address alone.
const MemberShape roomShape[] = {
    {QLatin1String("jid"), Want::Text, true},
    {QLatin1String("password_file"), Want::Text, false},
};

// local@domain with both parts present and no resource.
bool isBareJid(const QString &jid)
{
    // indexOf gives -1 without an '@' and 0 with nothing before it, so both fail the first test.
    // The same first and last '@' means there is just one. In "a@" it stands at 1, which is not
    // below size - 1, and the missing domain is noticed.
    const int at = jid.indexOf(QLatin1Char('@'));
    return at > 0 && at == jid.lastIndexOf(QLatin1Char('@')) && at < jid.size() - 1 &&
           !jid.contains(QLatin1Char('/')) && !jid.contains(QLatin1Char(' '));
}

// "host:port", "host", "[v6]:port" or "[v6]".
bool splitServer(const QString &server, QString *host, int *port)
{
    QString hostPart = server;
    QString portPart;
    // Brackets keep the colons of an IPv6 address apart from the one before the port: in
    // "[::1]:5222" the bracket closes at 4, the host is the 3 characters from 1, "::1", and the
    // rest is ":5222".
    if (server.startsWith(QLatin1Char('['))) {
        const int close = server.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        hostPart = server.mid(1, close - 1);
        const QString rest = server.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return false;
            portPart = rest.mid(1);
        }
    } else {
        const int colon = server.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0) {
            // Without brackets a second colon leaves open where the port starts, so a bare "::1"
            // is refused.
            if (server.indexOf(QLatin1Char(':')) != colon)
                return false;
            hostPart = server.left(colon);
            portPart = server.mid(colon + 1);
        }
    }
    if (hostPart.isEmpty() || hostPart.contains(QLatin1Char(' ')))
        return false;
    // A null port part means no port was written, and *port keeps the caller's value. "host:"
    // gives an empty part that is not null, goes on to toInt and is refused there.
    if (portPart.isNull()) {
        *host = hostPart;
        return true;
    }
    bool ok = false;
    const int number = portPart.toInt(&ok);
    if (!ok || number < 1 || number > 65535 || portPart.startsWith(QLatin1Char('+')))
        return false;
    *host = hostPart;
    *port = number;
    return true;
}

QString resolvedPath(const QString &folder, const QString &path)
{
    return QDir::isAbsolutePath(path) ? path : QDir(folder).filePath(path);
}

// Good for one file: m_error is never reset, and the account is filled as the reading goes on, so
// after a failure it is half done and must be thrown away.
class AccountReader {
public:
    AccountReader(const QString &path, XmppAccount *account)
        : m_path(path)
        , m_account(account)
    {}

    // The member `name`, or null when the file leaves it out.
    const simdjson::dom::element *member(const char *name) const { return m_members.value(name); }

    bool read(QString *error)
    {
        // The result is taken from m_error, so a method that returns false must have put a message
        // there first. *error is written only on failure.
        if (!readAll())
            *error = m_error;
        return m_error.isEmpty();
    }

private:
    bool fail(const QString &message)
    {
        m_error = m_path + QStringLiteral(": ") + message;
        return false;
    }

    bool readAll()
    {
        QByteArray bytes;
        QString error;
        if (!readSmallFile(m_path, maxAccountFileBytes, &bytes, &error)) {
            m_error = error;
            return false;
        }
        simdjson::dom::element document;
        JsonMistake mistake;
        if (!parseJson(m_parser, bytes, &document, &mistake)) {
            m_error = inFile(m_path, mistake);
            return false;
        }
        simdjson::dom::object object;
        if (document.get_object().get(object) != simdjson::SUCCESS)
            return fail(QStringLiteral("must hold one JSON object"));
        // An optional member with a misspelt name would otherwise pass for one left out, and its
        // default would apply unnoticed.
        for (const simdjson::dom::key_value_pair pair : object) {
            const QString name = jsonText(pair.key);
            if (!knownMembers.contains(name))
                return fail(QStringLiteral("unknown member ") + quoted(name));
        }
        m_members = JsonMembers(object);
        m_account->folder = QFileInfo(m_path).absolutePath();
        // The order matters, and && stops at the first failure. readServer replaces the host that
        // readJid derived, readTls judges the final host, readNick falls back on the jid,
        // readManagement adds to the list readRooms made, and readPasswords goes through the
        // finished list.
        return readJid() && readServer() && readTls() && readNick() && readRooms() &&
               readFontSize() && readRetraction() && readManagement() && readCaFile() &&
               readPasswords();
    }

    // The member as a string; false after failing when it is present but no string, or
    // missing while `required`.
    bool stringMember(const char *name, bool required, QString *value)
    {
        const QString key = QLatin1String(name);
        const simdjson::dom::element *found = member(name);
        if (found == nullptr) {
            if (required)
                return fail(QStringLiteral("the member ") + quoted(key) +
                            QStringLiteral(" is missing"));
            return true;
        }
        if (!found->is_string())
            return fail(quoted(key) + QStringLiteral(" must be a string, not ") +
                        describeJsonValue(*found));
        *value = toText(*found);
        // A member that is present must not come out null: callers take a null string for one left
        // out and then keep the default.
        if (value->isNull())
            *value = QLatin1String("");
        return true;
    }

    bool readJid()
    {
        QString jid;
        if (!stringMember("jid", true, &jid))
            return false;
        if (!isBareJid(jid))
            return fail(QStringLiteral("\"jid\": ") + quoted(jid) +
                        QStringLiteral(" is no account address of the form name@server"));
        m_account->jid = jid;
        // The domain is the server to reach unless "server" names another: "bot@server" has its
        // '@' at 3, and the host is what follows from 4.
        m_account->host = jid.mid(jid.indexOf(QLatin1Char('@')) + 1);
        return true;
    }

    bool readServer()
    {
        QString server;
        if (!stringMember("server", false, &server))
            return false;
        if (server.isNull())
            return true;
        if (!splitServer(server, &m_account->host, &m_account->port))
            return fail(QStringLiteral("\"server\": ") + quoted(server) +
                        QStringLiteral(" is not of the form host:port"));
        return true;
    }

    bool readTls()
    {
        QString tls;
        if (!stringMember("tls", false, &tls))
            return false;
        if (tls.isNull() || tls == QLatin1String("required"))
            return true;
        if (tls != QLatin1String("disabled"))
            return fail(QStringLiteral("\"tls\" is \"required\" or \"disabled\", not ") +
                        quoted(tls));
        // Without TLS the password and every room's traffic cross the network in the
        // clear: only a server on this machine is accepted.
        if (member("server") == nullptr || !QHostAddress(m_account->host).isLoopback())
            return fail(QStringLiteral("\"tls\": \"disabled\" is accepted only when \"server\" "
                                       "is a loopback address such as 127.0.0.1:5222"));
        // QHostAddress reads only numeric addresses, so a name such as "localhost" does not get
        // this far.
        m_account->tlsRequired = false;
        return true;
    }

    bool readNick()
    {
        QString nick;
        if (!stringMember("nick", false, &nick))
            return false;
        // The default is the part before the '@', "bot" for "bot@server".
        if (nick.isNull())
            nick = m_account->jid.left(m_account->jid.indexOf(QLatin1Char('@')));
        // trimmed() serves this test only: a nick of spaces is refused, but spaces around a nick
        // are kept.
        if (nick.trimmed().isEmpty() || nick.contains(QLatin1Char('/')))
            return fail(QStringLiteral("\"nick\" must be a non-empty nick without '/'"));
        m_account->nick = nick;
        return true;
    }

    bool readRooms()
    {
        const simdjson::dom::element *rooms = member("rooms");
        if (rooms == nullptr)
            return fail(QStringLiteral("the member \"rooms\" is missing"));
        simdjson::dom::array list;
        if (rooms->get_array().get(list) != simdjson::SUCCESS)
            return fail(QStringLiteral("\"rooms\" must be an array of room addresses, not ") +
                        describeJsonValue(*rooms));
        int index = 0;
        for (const simdjson::dom::element room : list) {
            if (!readRoom(room, ++index))
                return false;
            // Tested after each item, so reading stops at the 20001st different room; repeats do
            // not grow the list.
            if (m_account->rooms.size() > maxRooms)
                return fail(QStringLiteral("\"rooms\" lists more than %1 rooms, more than one bot "
                                           "can guard: share them among several bots")
                                .arg(maxRooms));
        }
        // The management room does not count here, as it is added later: "rooms" itself has to
        // name at least one room.
        if (m_account->rooms.isEmpty())
            return fail(QStringLiteral("\"rooms\" lists no room to join"));
        return true;
    }

    // One item of "rooms": the room's address, or an object with it as "jid" and the
    // optional "password_file" of a password-protected room.
    bool readRoom(const simdjson::dom::element &room, int index)
    {
        const QString item = QStringLiteral("\"rooms\" item %1").arg(index);
        simdjson::dom::element address = room;
        QString passwordFile;
        simdjson::dom::object object;
        if (room.get_object().get(object) == simdjson::SUCCESS) {
            const JsonMembers members(object);
            QString error;
            if (!members.check(
                    roomShape, [&] { return item; }, &error))
                return fail(error);
            // Relies on check() having refused an object without the required "jid".
            address = *members.value("jid");
            passwordFile = members.text("password_file");
            // In m_roomPasswordFiles an empty name stands for a room without a password, so a
            // member given as empty is refused instead of being taken for that.
            if (members.contains("password_file") && passwordFile.isEmpty())
                return fail(QStringLiteral("\"password_file\" of ") + item +
                            QStringLiteral(" names no file"));
        }
        if (!address.is_string() || !isBareJid(toText(address)))
            return fail(item + QStringLiteral(" is no room address of the form "
                                              "room@conference.server"));
        // Servers compare room addresses case-blind and report them in lower case.
        const QString jid = toText(address).toLower();
        // A room listed twice is kept once if both items name the same password file. With
        // different files, or one with and one without, it cannot be told which is meant, and the
        // account is refused.
        const auto listed = m_roomPasswordFiles.constFind(jid);
        if (listed != m_roomPasswordFiles.cend()) {
            if (*listed != passwordFile)
                return fail(item + QStringLiteral(": ") + jid +
                            QStringLiteral(" is listed before with another \"password_file\""));
            return true;
        }
        // The key is the same lower-case address that goes into rooms; readPasswords looks the
        // file up by that.
        m_roomPasswordFiles.insert(jid, passwordFile);
        m_account->rooms.append(jid);
        return true;
    }

    bool readFontSize()
    {
        const simdjson::dom::element *found = member("font_size");
        if (found == nullptr)
            return true;
        int size = 0;
        if (!toInteger(*found, &size) || size < 1 || size > 999)
            return fail(QStringLiteral("\"font_size\" must be an integer from 1 to 999, not ") +
                        describeJsonValue(*found));
        m_account->fontSize = size;
        return true;
    }

    // The management room is joined as the rooms are, and guarded only if the settings say so.
    bool readManagement()
    {
        QString room;
        if (!stringMember("management_room", false, &room))
            return false;
        if (!room.isNull()) {
            if (!isBareJid(room))
                return fail(QStringLiteral("\"management_room\": ") + quoted(room) +
                            QStringLiteral(" is no room address of the form "
                                           "room@conference.server"));
            m_account->managementRoom = room.toLower();
            // A room already in the list is not added twice. One that is named only here has no
            // entry in m_roomPasswordFiles, so a management room with a password must be listed in
            // "rooms" too.
            if (!m_account->rooms.contains(m_account->managementRoom))
                m_account->rooms.append(m_account->managementRoom);
        }
        const simdjson::dom::element *managers = member("managers");
        if (managers == nullptr)
            return true;
        simdjson::dom::array list;
        if (managers->get_array().get(list) != simdjson::SUCCESS)
            return fail(QStringLiteral("\"managers\" must be an array of account addresses, not ") +
                        describeJsonValue(*managers));
        int index = 0;
        for (const simdjson::dom::element manager : list) {
            ++index;
            if (!manager.is_string() || !isBareJid(toText(manager)))
                return fail(QStringLiteral("\"managers\" item %1 is no account address of the "
                                           "form name@server")
                                .arg(index));
            m_account->managers.append(toText(manager).toLower());
        }
        return true;
    }

    bool readRetraction()
    {
        QString when;
        if (!stringMember("retract", false, &when))
            return false;
        // A null string equals none of these words, so a missing member, like "kicked", leaves the
        // setting the account started with.
        if (when == QLatin1String("never"))
            m_account->retraction.when = RetractionSettings::When::Never;
        else if (when == QLatin1String("offences"))
            m_account->retraction.when = RetractionSettings::When::Offences;
        else if (!when.isNull() && when != QLatin1String("kicked"))
            return fail(
                QStringLiteral("\"retract\" is \"never\", \"kicked\" or \"offences\", not ") +
                quoted(when));
        const simdjson::dom::element *minutes = member("retract_recent_minutes");
        if (minutes == nullptr)
            return true;
        int count = 0;
        if (!toInteger(*minutes, &count) || count < 0 || count > maxRecentMinutes)
            return fail(QStringLiteral("\"retract_recent_minutes\" must be an integer from 0 to "
                                       "%1, not ")
                            .arg(maxRecentMinutes) +
                        describeJsonValue(*minutes));
        m_account->retraction.recentMinutes = count;
        return true;
    }

    bool readCaFile()
    {
        QString caFile;
        if (!stringMember("ca_file", false, &caFile))
            return false;
        if (caFile.isNull())
            return true;
        const QString path = resolvedPath(m_account->folder, caFile);
        QByteArray bytes;
        QString error;
        if (!readSmallFile(path, maxCaFileBytes, &bytes, &error))
            return fail(QStringLiteral("\"ca_file\": ") + error);
        m_account->extraCaCertificates = QSslCertificate::fromData(bytes, QSsl::Pem);
        // fromData reports no error: an empty list is the only sign that the file held no usable
        // certificate.
        if (m_account->extraCaCertificates.isEmpty())
            return fail(QStringLiteral("\"ca_file\": ") + path +
                        QStringLiteral(" holds no PEM certificate"));
        return true;
    }

    // Last, so that a mistake elsewhere is reported without touching the secrets.
    bool readPasswords()
    {
        QString passwordFile;
        if (!stringMember("password_file", true, &passwordFile) ||
            !readSecret(QStringLiteral("\"password_file\""), passwordFile, &m_account->password))
            return false;
        for (const QString &room : qAsConst(m_account->rooms)) {
            // Empty for a room without a password file and for a management room that is not in
            // "rooms"; both are skipped and get no entry in roomPasswords.
            const QString file = m_roomPasswordFiles.value(room);
            QString password;
            if (file.isEmpty())
                continue;
            if (!readSecret(room + QStringLiteral(": \"password_file\""), file, &password))
                return false;
            m_account->roomPasswords.insert(room, password);
        }
        return true;
    }

    // The first line of the password file `file` (relative to the account file's
    // folder), which `member` names in messages.
    bool readSecret(const QString &member, const QString &file, QString *secret)
    {
        const QString path = resolvedPath(m_account->folder, file);
        QByteArray bytes;
        QString error;
        if (!readSmallRegularFile(path, maxPasswordFileBytes, &bytes, &error))
            return fail(member + QStringLiteral(": ") + error);
        // Cuts at the first line feed and drops one carriage return before it: in "secret\r\n" the
        // line feed is at 7 and the end moves from 7 to 6. Other white space stays part of the
        // password.
        int end = bytes.indexOf('\n');
        if (end < 0)
            end = bytes.size();
        if (end > 0 && bytes.at(end - 1) == '\r')
            --end;
        *secret = QString::fromUtf8(bytes.constData(), end);
        struct stat status;
        // A mode of 0640 has a group bit set and adds a warning, 0600 does not. The password is
        // used all the same, and a failing stat() is passed over.
        if (::stat(QFile::encodeName(path).constData(), &status) == 0 &&
            (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            m_account->warnings << path + QStringLiteral(": other users can read or change the "
                                                         "password (mode %1); chmod 600 it")
                                              .arg(status.st_mode & 0777, 4, 8, QLatin1Char('0'));
        if (secret->isEmpty())
            return fail(member + QStringLiteral(": ") + path +
                        QStringLiteral(" holds no password on its first line"));
        return true;
    }

    QString m_path;
    XmppAccount *m_account;
    // Owns the parsed document that the elements in m_members point into, so it must live as long
    // as they are used and parse nothing else meanwhile.
    simdjson::dom::parser m_parser;
    JsonMembers m_members;
    QHash<QString, QString> m_roomPasswordFiles; // room → its "password_file", or empty
    QString m_error;
};

} // namespace

bool readAccountFile(const QString &path, XmppAccount *account, QString *error)
{
    // A fresh account, so that a failure leaves *account untouched and a success carries over
    // nothing it held before.
    XmppAccount read;
    AccountReader reader(path, &read);
    if (!reader.read(error))
        return false;
    *account = read;
    return true;
}

QXmppPresence roomJoin(const XmppAccount &account, const QString &room, const QString &nick)
{
    QXmppPresence join;
    join.setTo(room + QLatin1Char('/') + nick);
    join.setMucSupported(true);
    // The lookup is exact, so the room must be given in lower case, as in account.rooms. Without
    // an entry the join carries no password.
    const auto password = account.roomPasswords.constFind(room);
    if (password != account.roomPasswords.cend())
        join.setMucPassword(*password);
    return join;
}
