/*
 * Runs the plug-in inside the benchmark process and feeds it room messages through a simulated
 * protocol. The first use of the instance enters a temporary folder and registers the protocol; a
 * benchmark then resets, applies settings, builds an argument list and delivers it. What the
 * plug-in sends back reaches an observer, which counts it and, once asked, keeps its text. The
 * free functions below supply keyword lists, message texts and the log contents that the floors
 * are compared with.
 */
#include "bench/bench_host.h"

#include "harness/host_play.h"
#include "plugin/kestrix_plugin.h"
#include "services/diagnostic_log.h"
#include "services/settings_keys.h"

#include <QFile>

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <utility>

BenchHost &BenchHost::instance()
{
    // Never destroyed: the protocol must outlive the plug-in's connections.
    static BenchHost *host = new BenchHost;
    return *host;
}

BenchHost::BenchHost()
    : m_sim(std::make_unique<VeskSimProtocol>(QStringLiteral("sim"), QStringLiteral("me")))
    , m_signal(QStringLiteral("conference_message_received"))
{
    // Comes before any plug-in start-up, since the log is opened by a relative name and would
    // otherwise land in the caller's folder.
    if (!m_workDir.isValid() || !QDir::setCurrent(m_workDir.path())) {
        std::fprintf(stderr, "bench: cannot enter a temporary folder\n");
        std::abort();
    }
    m_sim->setObserver([this](const VeskProtocolCall &call) {
        if (call.kind == VeskProtocolCall::Kind::Xml)
            ++m_stanzas;
        else
            ++m_messages;
        if (m_recording)
            m_sent << (call.kind == VeskProtocolCall::Kind::Xml ? call.xml : call.text);
    });
    VeskHost::registerProtocol(m_sim.get());
}

void BenchHost::reset()
{
    HostPlay::resetPlugin();
    kestrixPlugin.initPlugin();
    // Zeroed after the start-up, so calls made while starting do not count. Texts already recorded
    // stay until takeSent() is called.
    m_messages = 0;
    m_stanzas = 0;
}

void BenchHost::reopenLog() { openLog(); }

QStringList BenchHost::takeSent()
{
    // Recording starts with the first call, so that timed runs that never ask pay nothing.
    m_recording = true;
    return std::exchange(m_sent, QStringList());
}

static void require(bool settingFound, const char *key)
{
    // Going on with a setting that was not applied would time another configuration under the same
    // benchmark name.
    if (!settingFound) {
        std::fprintf(stderr, "bench: no settings field %s\n", key);
        std::abort();
    }
}

void BenchHost::setText(const char *key, const QString &text)
{
    require(HostPlay::setText(key, text), key);
}

void BenchHost::setChecked(const char *key, bool checked)
{
    require(HostPlay::setChecked(key, checked), key);
}

void BenchHost::setIntValue(const char *key, int value)
{
    require(HostPlay::setIntValue(key, value), key);
}

void BenchHost::setSelectedId(const char *key, const QString &id)
{
    require(HostPlay::setSelectedId(key, id), key);
}

void BenchHost::guardWithEveryRule(const QString &keywords)
{
    // floorMessage() spells out log lines for exactly these settings, so a change here needs the
    // matching change there.
    setText(SettingKey::rooms, QStringLiteral("lobby,chess"));
    setChecked(SettingKey::floodSet, true);
    setChecked(SettingKey::warnFirst, true);
    setSelectedId(SettingKey::banTime, QStringLiteral("2"));
    setChecked(SettingKey::fontSizeSet, true);
    setChecked(SettingKey::banLinks, true);
    setChecked(SettingKey::banKeywords, true);
    setText(SettingKey::keywordList, keywords);
    setChecked(SettingKey::banNickLinks, true);
}

QList<VeskArg> BenchHost::message(const QString &room, const QString &nick,
                                  const QString &text) const
{
    return HostPlay::messageArgs(m_sim->account(), room, nick, text, HostPlay::formatRun(10));
}

void BenchHost::deliver(QList<VeskArg> &args)
{
    VeskHost::fire(m_sim->getPluginId(), m_signal, args);
}

QStringList madeUpWords(int count, int length)
{
    // Letters 'q', 'x' and 'z' only: no such word stands in cleanText().
    static const char letters[] = "qxz";
    QStringList words;
    words.reserve(count);
    for (int n = 0; n < count; ++n) {
        QString word;
        int value = n;
        // Writes n in base 3, lowest digit first: n = 5 with length 7 gives "zxqqqqq", then "5".
        // The decimal suffix keeps words distinct once n passes 3^length and the letters repeat.
        for (int l = 0; l < length; ++l) {
            word += QLatin1Char(letters[value % 3]);
            value /= 3;
        }
        words << word + QString::number(n);
    }
    return words;
}

QString cleanText(int length)
{
    static const QString words =
        QStringLiteral("hello everyone nice weather today shall we meet for a game of chess ");
    QString text;
    text.reserve(length);
    // Whole 68-character phrases are added, then the excess is cut, so a text may end inside a
    // word: length 60 ends in "game o".
    while (text.size() < length)
        text += words;
    text.truncate(length);
    return text;
}

void stopBench(const char *why)
{
    std::fprintf(stderr, "bench: %s\n", why);
    std::abort();
}

QByteArray pluginLogSoFar()
{
    // The file is read through a second handle, which would miss lines still held in the writer's
    // buffer.
    logFile.flush();
    QFile file(QStringLiteral("krx_log.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
