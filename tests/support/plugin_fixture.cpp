/*
 * Drives the plug-in as the messenger would, with each test in its own temporary folder. Signals
 * go in through the host with arguments built by HostPlay, and what comes out is read from two
 * places: the calls that the observers of the protocols append to one shared list, and the log
 * file in the current folder. The log is read by relative path, so the folder has to stay current
 * for the whole test.
 */
#include "tests/support/plugin_fixture.h"

#include "plugin/kestrix_plugin.h"

#include <QDir>
#include <QFile>

void PluginFixture::SetUp()
{
    ASSERT_TRUE(m_workDir.isValid());
    m_previousDir = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_workDir.path()));
    HostPlay::resetPlugin();
    addProtocol(QStringLiteral("sim"), QStringLiteral("me"));
}

void PluginFixture::TearDown()
{
    // The host was given plain pointers to the protocols, so the plug-in is reset while they still
    // exist. The old folder is restored last, before the temporary one is removed with the
    // fixture.
    HostPlay::resetPlugin();
    m_protocols.clear();
    QDir::setCurrent(m_previousDir);
}

VeskSimProtocol &PluginFixture::addProtocol(const QString &id, const QString &uid)
{
    // Each protocol is allocated on its own, so its address and the returned reference stay valid
    // when the vector grows.
    m_protocols.push_back(std::make_unique<VeskSimProtocol>(id, uid));
    VeskSimProtocol &protocol = *m_protocols.back();
    // All protocols append to the same list, which keeps the calls in order across protocols.
    protocol.setObserver([this](const VeskProtocolCall &call) { sent.append(call); });
    VeskHost::registerProtocol(&protocol);
    return protocol;
}

bool PluginFixture::start()
{
    // Start-up empties the log: takeLog reads it from its beginning again.
    m_logTaken = 0;
    return kestrixPlugin.initPlugin();
}

void PluginFixture::fire(const QString &sourceId, const QString &signal, QList<VeskArg> args)
{
    VeskHost::fire(sourceId, signal, args);
}

void PluginFixture::fireCore(const QString &signal, QList<VeskArg> args)
{
    fire(QString::fromLatin1(VeskHost::coreSourceId), signal, std::move(args));
}

void PluginFixture::say(const QString &room, const QString &nick, const QString &text, int fontSize)
{
    say(room, nick, text, HostPlay::formatRun(fontSize));
}

void PluginFixture::say(const QString &room, const QString &nick, const QString &text,
                        const QList<VeskTextFormat> &formats, VeskSimProtocol *protocol)
{
    // Without a protocol the message comes from the first one registered, and source id and
    // account are both taken from the same protocol.
    VeskSimProtocol &via = protocol ? *protocol : sim();
    fire(via.getPluginId(), QStringLiteral("conference_message_received"),
         HostPlay::messageArgs(via.account(), room, nick, text, formats));
}

void PluginFixture::join(const QString &room, const QString &nick, int status)
{
    fire(sim().getPluginId(), QStringLiteral("conference_buddy_joined"),
         HostPlay::joinedArgs(sim().account(), room, nick, status));
}

void PluginFixture::changeStatus(const QString &room, const QString &nick, int status)
{
    fire(sim().getPluginId(), QStringLiteral("conference_buddy_changed"),
         HostPlay::changedArgs(sim().account(), room, nick, status));
}

void PluginFixture::setText(const char *key, const QString &text)
{
    ASSERT_TRUE(HostPlay::setText(key, text)) << "no settings field " << key;
}

void PluginFixture::setChecked(const char *key, bool checked)
{
    ASSERT_TRUE(HostPlay::setChecked(key, checked)) << "no settings field " << key;
}

void PluginFixture::setIntValue(const char *key, int value)
{
    ASSERT_TRUE(HostPlay::setIntValue(key, value)) << "no settings field " << key;
}

void PluginFixture::setSelectedId(const char *key, const QString &id)
{
    ASSERT_TRUE(HostPlay::setSelectedId(key, id)) << "no settings field " << key;
}

QByteArray PluginFixture::logBytes()
{
    // Read by path, with the log left as it is: what a handler call wrote must be on
    // disk by the time the call returns.
    QFile file(QStringLiteral("krx_log.txt"));
    // A log that does not exist yet reads as empty, so a test can ask for it before anything was
    // written.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QStringList splitLogLines(const QByteArray &bytes)
{
    QStringList lines;
    int begin = 0;
    while (begin < bytes.size()) {
        int end = bytes.indexOf('\n', begin);
        // The line feed stays with its line, and a rest without one becomes the last line: "a\nb"
        // gives "a\n" and "b". Empty input gives no lines.
        end = end < 0 ? bytes.size() : end + 1;
        lines << QString::fromLatin1(bytes.mid(begin, end - begin));
        begin = end;
    }
    return lines;
}

QStringList PluginFixture::logLines() { return splitLogLines(logBytes()); }

QStringList PluginFixture::takeLog()
{
    const QByteArray bytes = logBytes();
    const QStringList lines = splitLogLines(bytes.mid(m_logTaken));
    // Remembers the size that was read, not the number of lines. With 100 bytes taken and 140 in
    // the file, the next call returns the last 40.
    m_logTaken = bytes.size();
    return lines;
}

QList<VeskProtocolCall> PluginFixture::sentMessages() const
{
    QList<VeskProtocolCall> messages;
    for (const VeskProtocolCall &call : sent) {
        if (call.kind == VeskProtocolCall::Kind::ConferenceMessage)
            messages << call;
    }
    return messages;
}

QStringList PluginFixture::sentStanzas() const
{
    QStringList stanzas;
    for (const VeskProtocolCall &call : sent) {
        if (call.kind == VeskProtocolCall::Kind::Xml)
            stanzas << call.xml;
    }
    return stanzas;
}
