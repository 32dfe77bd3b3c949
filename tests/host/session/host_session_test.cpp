// The host session with the real plug-in loaded: how its observers follow the events and
// the start-up, how a protocol that a source attaches is announced and keeps its calls,
// and what each way of ending tells the plug-in. The plug-in's own log shows what it was
// told.

#include "tests/support/qt_printers.h"

#include "host/io/console.h"
#include "host/io/exit_status.h"
#include "host/session/host_session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Writes down what it is told, one word per call.
class RecordingObserver : public SessionObserver {
public:
    void pluginStarting() override { steps << QStringLiteral("starting"); }
    void eventBegins(const RoomEvent &event) override
    {
        // The word carries the type's name, as in "begin protocol"; eventEnds() is given no event
        // and so leaves a plain "end".
        steps << QStringLiteral("begin ") + roomEventTypeName(event.type);
    }
    void eventEnds() override { steps << QStringLiteral("end"); }

    // In the order of the calls and not cleared between them. A test compares the whole list, so a
    // step too many or out of place fails it.
    QStringList steps;
};

// A message with one default format run, the same formats that the transcript reader gives a
// message line that names none.
RoomEvent message(const QString &room, const QString &nick, const QString &text)
{
    RoomEvent event;
    event.type = RoomEvent::Type::Message;
    event.room = room;
    event.nick = nick;
    event.text = text;
    event.formats = {defaultFormatRun()};
    return event;
}

class HostSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_NE(m_printed, nullptr);
        m_previousFolder = QDir::currentPath();
        // The plug-in writes its log into the current folder.
        ASSERT_TRUE(QDir::setCurrent(m_folder.path()));
        m_session = std::make_unique<HostSession>(CallOutput::Format::Text, m_console);
        // Loaded after the change of folder, so that the log lands in the temporary folder and not
        // in the one the tests run in.
        ASSERT_EQ(m_session->loadPlugin(qEnvironmentVariable("KESTRIX_BIN_DIR") +
                                        QStringLiteral("/KestrixPlugin.zqx")),
                  ExitStatus::Success);
        // Added after the loading, so the recorded steps begin with the first event that a test
        // handles.
        m_session->addObserver(m_observer);
    }

    // Undoes SetUp() from the inside out: the observer leaves while the session still exists, the
    // session goes while the console's stream is open and the temporary folder is current, and
    // that folder is left before m_folder's destructor removes it.
    void TearDown() override
    {
        m_session->removeObserver(m_observer);
        m_session.reset();
        std::fclose(m_printed);
        QDir::setCurrent(m_previousFolder);
    }

    // Opens the file anew for each call. A log that cannot be opened reads as empty, so a check
    // that a text is absent proves little without one that another text is present.
    QByteArray log() const
    {
        QFile file(m_folder.filePath(QStringLiteral("krx_log.txt")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The flush brings what the console still buffers into the file, and the rewind makes the
    // result the whole output of the test so far, not just what came since the last call.
    QByteArray printed()
    {
        m_console.flush();
        std::rewind(m_printed);
        QByteArray bytes;
        char chunk[4096];
        size_t count = 0;
        while ((count = std::fread(chunk, 1, sizeof chunk, m_printed)) > 0)
            bytes.append(chunk, static_cast<int>(count));
        return bytes;
    }

    QTemporaryDir m_folder;
    QString m_previousFolder;
    // Must stand before m_console: members are initialised in the order of their declaration, and
    // the console takes this stream.
    std::FILE *m_printed = std::tmpfile();
    Console m_console{m_printed, stderr};
    RecordingObserver m_observer;
    std::unique_ptr<HostSession> m_session;
};

TEST_F(HostSessionTest, ObserversFollowEachEventAndTheStartUpInsideTheEventThatNeedsIt)
{
    RoomEvent protocol;
    protocol.type = RoomEvent::Type::Protocol;
    protocol.protocol = QStringLiteral("sim");
    protocol.uid = QStringLiteral("anna");
    m_session->handle(protocol);
    m_session->handle(message(QStringLiteral("cafe"), QStringLiteral("ola"), QStringLiteral("hi")));
    m_session->finish(HostSession::Ending::Unload);

    // The protocol event leaves the plug-in unstarted. The message is the first that needs it
    // running, so "starting" falls between its begin and its end. finish() shows as a step of its
    // own, "begin end".
    EXPECT_EQ(m_observer.steps, (QStringList{"begin protocol", "end", "begin message", "starting",
                                             "end", "begin end", "end"}));
    // The host's step at the end is no event of the rooms.
    EXPECT_EQ(m_session->eventsHandled(), 2);
    EXPECT_TRUE(log().contains("unloading - Logging Stopped."));
}

TEST_F(HostSessionTest, AnAttachedProtocolIsAnnouncedAtStartAndItsCallsGoToItsOwner)
{
    VeskSimProtocol live(QStringLiteral("xmpp"), QStringLiteral("guard"));
    QList<VeskProtocolCall> carriedOut;
    live.setObserver([&](const VeskProtocolCall &call) { carriedOut.append(call); });
    m_session->attachProtocol(live);
    m_session->handle(hostStep(RoomEvent::Type::Start, QStringLiteral("2026-12-24T10:00:00.000Z")));

    const QByteArray started = log();
    const int loggingStarted = started.indexOf("Logging Started");
    const int announced = started.indexOf("Protocol Loaded Signal beeing processed");
    // indexOf() gives -1 for a missing text. Once this position is known to be 0 or more, a
    // greater one for the announcement proves both that it is there and that it comes later.
    ASSERT_GE(loggingStarted, 0) << started.constData();
    EXPECT_GT(announced, loggingStarted) << started.constData();
    // A start made with hostStep() is not counted, unlike the protocol and message events of the
    // test before.
    EXPECT_EQ(m_session->eventsHandled(), 0);

    m_session->handle(
        message(QStringLiteral("lobby"), QStringLiteral("ola"), QStringLiteral("bot.info")));
    ASSERT_EQ(carriedOut.size(), 1);
    EXPECT_EQ(carriedOut.first().kind, VeskProtocolCall::Kind::ConferenceMessage);
    EXPECT_EQ(carriedOut.first().roomId, QStringLiteral("lobby"));
    // The session prints only the calls of its own protocols.
    EXPECT_EQ(printed(), QByteArray());
    // The protocol ends with this body, before TearDown() destroys the session, so it has to be
    // detached here.
    m_session->detachProtocol(live);
}

TEST_F(HostSessionTest, EachEndingTellsThePluginWhatAMessengerWould)
{
    const struct {
        HostSession::Ending ending;
        bool quitLogged;
    } cases[] = {
        {HostSession::Ending::Unload, false},
        {HostSession::Ending::QuitThenUnload, true},
    };
    // Both endings run on one session, so the plug-in must start again after the first. The second
    // round also needs a log that begins anew: an "unloading" line left from the first would make
    // unloaded 0 or more and fail the check.
    for (const auto &c : cases) {
        m_session->handle(hostStep(RoomEvent::Type::Start));
        m_session->finish(c.ending);
        const QByteArray bytes = log();
        EXPECT_EQ(bytes.contains("Vesk Quiting"), c.quitLogged) << bytes.constData();
        const int quit = bytes.indexOf("Vesk Quiting");
        const int unloaded = bytes.indexOf("unloading - Logging Stopped.");
        if (c.quitLogged)
            EXPECT_TRUE(quit >= 0 && unloaded < 0)
                << "quitting closes the log before the unloading: " << bytes.constData();
        else
            EXPECT_GE(unloaded, 0) << bytes.constData();
    }
}

TEST_F(HostSessionTest, NothingIsUnloadedAgainOnceThePluginWasUnloaded)
{
    RoomEvent unload;
    unload.type = RoomEvent::Type::Unload;
    m_session->handle(unload);
    // Taken once the plug-in has been unloaded. Comparing all bytes afterwards catches a late quit
    // line as well as a second unloading.
    const QByteArray afterUnload = log();
    m_session->finish(HostSession::Ending::QuitThenUnload);
    EXPECT_EQ(log(), afterUnload);
}

} // namespace
