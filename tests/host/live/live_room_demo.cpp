// The guard bot at work in a live room, for scripts/demo: a throw-away Prosody on
// loopback that archives its rooms and lets moderators retract messages, `vesk-host
// connect` as the bot, anna who keeps the room, ola who posts a link twice and is warned,
// then kicked (her message retracted), and mia, a manager who reads the bot's report in
// the management room and asks it for its status. Prints what each side sees; stops
// everything it started.
#include "tests/host/live/bot_process.h"
#include "tests/host/live/chat_user.h"
#include "tests/host/live/event_wait.h"
#include "tests/host/live/prosody_server.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

namespace {

const QString room = QStringLiteral("lobby@conference.localhost");
const QString modsRoom = QStringLiteral("mods@conference.localhost");

// Flushes after each line so that the text appears while the demo is still waiting, even when
// stdout is a pipe. The UTF-8 copy lives until the end of the printf statement, so the pointer
// into it holds for the call.
void say(const QString &text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Prints what is new since the last call: the bot's output and each person's view.
class Narrator {
public:
    // Keeps a reference to the bot and plain pointers to the people and owns none of them, so they
    // must outlive it. In main() it is declared after them and is therefore destroyed first.
    Narrator(BotProcess &bot, const std::map<QString, ChatUser *> &people)
        : m_bot(bot)
        , m_people(people)
    {}

    // Each source has its own count of entries already printed. With 3 bot lines printed earlier
    // and 5 there now, indexes 3 and 4 are printed and the count becomes 5. The bot's lines come
    // first, then the people in the map's order (anna, mia, ola), so the order between sources is
    // not the order in time.
    void show()
    {
        // Works on one copy of the list, so the count stored below covers exactly the lines
        // printed here.
        const QStringList lines = m_bot.outLines();
        for (int index = m_botLines; index < lines.size(); ++index)
            say(QStringLiteral("  [bot]  ") + lines.at(index));
        m_botLines = lines.size();
        for (const auto &[name, person] : m_people) {
            const QList<RoomMessage> &messages = person->messages();
            // A name not seen before gets the count 0 from operator[], so the first call prints
            // that person's messages from the start.
            for (int index = m_seen[name]; index < messages.size(); ++index)
                say(QStringLiteral("  [%1 sees]  %2: %3")
                        .arg(name, messages.at(index).nick, messages.at(index).body));
            m_seen[name] = messages.size();
        }
    }

private:
    BotProcess &m_bot;
    std::map<QString, ChatUser *> m_people;
    int m_botLines = 0;
    std::map<QString, int> m_seen;
};

// True only if the file opened and the write took every byte; a short write or the -1 of an error
// gives false. An existing file is replaced. The file is closed when the function returns.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Returns the exit status 1, so that main() can leave with one `return fail(...)`, which also runs
// the destructors of everything created so far.
int fail(const QString &why)
{
    std::fprintf(stderr, "live room demo: %s\n", why.toUtf8().constData());
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Comes before the server, the bot and the chat clients, because Qt's event handling needs the
    // application object.
    QCoreApplication app(argc, argv);
    ProsodyServer server;
    server.setRoomModules({QStringLiteral("muc_mam"), QStringLiteral("muc_moderation")});
    // The single source for the accounts made on the server and for the later logins of the
    // people. The bot's entry must equal the text written to bot.password below.
    const std::map<QString, QString> passwords = {
        {QStringLiteral("bot"), QStringLiteral("bot-demo-1")},
        {QStringLiteral("anna"), QStringLiteral("anna-demo-1")},
        {QStringLiteral("ola"), QStringLiteral("ola-demo-1")},
        {QStringLiteral("mia"), QStringLiteral("mia-demo-1")}};
    // Modules and accounts are all handed over before start().
    for (const auto &[user, password] : passwords) {
        if (!server.addAccount(user, password))
            return fail(server.errorText());
    }
    if (!server.start())
        return fail(server.errorText());
    say(QStringLiteral("Prosody runs on 127.0.0.1:%1 from a throw-away folder.")
            .arg(server.port()));

    // Deleted with its files when main() ends. It is declared before the bot, so the bot object
    // goes first and the folder outlasts it.
    QTemporaryDir work;
    const QString account = work.filePath(QStringLiteral("bot.account.json"));
    const QString settings = work.filePath(QStringLiteral("lobby.settings.json"));
    // Built after server.start() because it carries the running server's port. The password file
    // is given by its bare name and lies in the same folder as the account file, the one the bot
    // is started with.
    const QJsonObject accountFile{
        {QStringLiteral("jid"), QStringLiteral("bot@localhost")},
        {QStringLiteral("password_file"), QStringLiteral("bot.password")},
        {QStringLiteral("server"), QStringLiteral("127.0.0.1:%1").arg(server.port())},
        {QStringLiteral("tls"), QStringLiteral("disabled")},
        {QStringLiteral("rooms"), QJsonArray{room}},
        {QStringLiteral("management_room"), modsRoom},
        {QStringLiteral("managers"), QJsonArray{QStringLiteral("mia@localhost")}}};
    // With these values the first link brings a warning and the second a kick, which the two steps
    // with ola below depend on.
    const QJsonObject settingsFile{{QStringLiteral("rooms"), room},
                                   {QStringLiteral("ban_linki"), true},
                                   {QStringLiteral("ost_set"), true},
                                   {QStringLiteral("ban_count2"), QStringLiteral("0")}};
    const QString password = work.filePath(QStringLiteral("bot.password"));
    // The chain stops at the first failure. Permissions are set after the write because the file
    // has to exist by then.
    if (!writeFile(password, "bot-demo-1\n") ||
        !QFile::setPermissions(password, QFile::ReadOwner | QFile::WriteOwner) ||
        !writeFile(account, QJsonDocument(accountFile).toJson()) ||
        !writeFile(settings, QJsonDocument(settingsFile).toJson()))
        return fail(QStringLiteral("cannot write the bot's files"));
    say(QStringLiteral("\nThe bot's account file:\n") +
        QString::fromUtf8(QJsonDocument(accountFile).toJson()).trimmed());
    say(QStringLiteral("Its settings file:\n") +
        QString::fromUtf8(QJsonDocument(settingsFile).toJson()).trimmed());

    say(QStringLiteral("\n$ vesk-host connect --account bot.account.json --settings "
                       "lobby.settings.json"));
    BotProcess bot;
    bot.start(work.path(),
              {QStringLiteral("--account"), account, QStringLiteral("--settings"), settings});
    // The people log in only after the bot has reported the management room as joined. On a
    // timeout the bot's error output goes into the message, since it is the best hint at the
    // cause.
    if (!waitUntil([&] {
            return bot.outLines()
                .join(QLatin1Char('\n'))
                .contains(QStringLiteral("joined ") + modsRoom);
        }))
        return fail(QStringLiteral("the bot did not join: ") + bot.errText());

    ChatUser anna(QStringLiteral("anna"), passwords.at(QStringLiteral("anna")), server.port());
    ChatUser ola(QStringLiteral("ola"), passwords.at(QStringLiteral("ola")), server.port());
    ChatUser mia(QStringLiteral("mia"), passwords.at(QStringLiteral("mia")), server.port());
    // All three log in before anyone joins a room, and the first failure skips the rest.
    if (!anna.login() || !ola.login() || !mia.login() || !anna.join(room, QStringLiteral("anna")) ||
        !ola.join(room, QStringLiteral("ola")) || !mia.join(modsRoom, QStringLiteral("mia")))
        return fail(QStringLiteral("the users could not join"));
    Narrator narrator(bot, {{QStringLiteral("anna"), &anna},
                            {QStringLiteral("ola"), &ola},
                            {QStringLiteral("mia"), &mia}});
    // Prints what the bot wrote while starting, so that the later calls show only the effect of
    // their own step.
    narrator.show();
    say(QStringLiteral("anna and ola have joined %1, mia the management room %2.")
            .arg(room, modsRoom));

    const QString linkText = QStringLiteral("cheap watches at www.example.com");
    say(QStringLiteral("\nola writes: ") + linkText);
    ola.say(room, linkText);
    // The result is ignored: after a timeout the demo goes on and shows what has arrived. Only the
    // kick decides the exit status.
    waitUntil([&] { return ola.hasMessageContaining(QStringLiteral("OSTRZEGAM")); });
    // The wait above ends once ola has the warning. This pause lets the bot's own output and
    // anna's copy arrive before they are printed.
    runEventsFor(200);
    narrator.show();

    say(QStringLiteral("\nola writes the link again: ") + linkText);
    ola.say(room, linkText);
    // A code of 0 means that ola is still in the room; any other value ends the wait.
    waitUntil([&] { return ola.removedCode() != 0; });
    runEventsFor(200);
    narrator.show();
    // 307 is the multi-user chat status for a kick. A ban would carry 301 and print nothing here.
    if (ola.removedCode() == 307)
        say(QStringLiteral("  [ola sees]  kicked from the room: ") + ola.removalReason());
    // Asks anna's client, so the removal is confirmed by another occupant and not just by ola's
    // own session.
    say(QStringLiteral("  [anna sees]  ola is %1 the room")
            .arg(anna.seesOccupant(QStringLiteral("ola")) ? QStringLiteral("still in")
                                                          : QStringLiteral("no longer in")));
    // The retraction reaches anna as a message apart from the kick, so it gets a wait of its own.
    // If none comes, the line is left out and the demo continues.
    if (waitUntil([&] { return !anna.retractedIds().isEmpty(); }, 3000))
        say(QStringLiteral("  [anna sees]  a moderator retracted the message ") +
            anna.retractedIds().first());

    say(QStringLiteral("\nmia asks the bot in %1: !status").arg(modsRoom));
    mia.say(modsRoom, QStringLiteral("!status"));
    waitUntil([&] { return mia.hasMessageContaining(QStringLiteral("Connected.")); });
    narrator.show();

    say(QStringLiteral("\nSIGTERM to the bot: it leaves the room and exits."));
    // The error text and exit status are read after stop(), when the bot has had its chance to
    // write its last lines. The server is stopped last, so the bot can still take leave of it.
    bot.stop();
    say(bot.errText().trimmed());
    say(QStringLiteral("exit status %1").arg(bot.exitCode()));
    server.stop();
    // Once the setup has succeeded, the kick alone decides the result; the warning, the retraction
    // and the status reply are only printed.
    return ola.removedCode() == 307 ? 0 : 1;
}
