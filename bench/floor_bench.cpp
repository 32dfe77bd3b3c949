// The floor beside each guarded-message benchmark (see message_floor.h), named as the
// benchmark with "Floor" after "BM_". Before any benchmark runs, every floor's bytes
// are checked against what the plug-in writes and sends for the same message: a floor
// that wrote less than the plug-in would flatter every ratio, so the run stops.

#include "bench/bench_host.h"
#include "bench/message_floor.h"

#include "guard/notices.h"
#include "plugin/kestrix_plugin.h"
#include "registers/warned_register.h"
#include "services/diagnostic_log.h"
#include "services/settings_keys.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Warned is a first link with warnings on, Kicked a link with warnings off, and RepeatKicked a
// link from a nick already in the warned register.
enum class Offence { None, Warned, Kicked, RepeatKicked };

// One message with the settings and register state it meets. The default room is on the guarded
// list "lobby,chess".
struct Scenario {
    const char *name = "";
    QString room = QStringLiteral("lobby");
    QString nick = QStringLiteral("ola");
    QString text;
    QString keywords;
    Offence offence = Offence::None;
};

// Each word, the last included, is followed by a blank: a count of 2 gives "qqqqqqq0 xqqqqqq1 ".
QString keywordsText(int count)
{
    return madeUpWords(count).join(QLatin1Char(' ')) + QLatin1Char(' ');
}

// 56 characters in all: 40 of clean text and 16 for the blank and the link.
QString offenceText() { return cleanText(40) + QStringLiteral(" www.example.com"); }

// Clean messages count as warning first too, so their floor holds the log lines of the warning
// branch.
bool warnsFirst(const Scenario &scenario) { return scenario.offence != Offence::Kicked; }

// The order matters: the reset comes first because it empties the registers, the warning switch is
// set after guardWithEveryRule() has turned it on, and the nick is recorded last so that it is
// still there on delivery.
void prepare(BenchHost &host, const Scenario &scenario)
{
    host.reset();
    host.guardWithEveryRule(scenario.keywords);
    host.setChecked(SettingKey::warnFirst, warnsFirst(scenario));
    if (scenario.offence == Offence::RepeatKicked)
        warnedDb.append(scenario.nick);
}

// Reads the text the plug-in holds at this moment, so the expected notices follow its settings
// instead of a copy kept here. Call it after prepare().
QString settingText(const char *key)
{
    return VeskHost::settingsField(kestrixPlugin, QString::fromLatin1(key))->getText();
}

// All three values go into one arg() call, which replaces the markers in a single pass; a percent
// sign with a digit in the reason text would not be taken for a marker.
QString stanzaFor(const Scenario &scenario, const QString &reason)
{
    // The bench's names and texts hold no character that XML would need escaped.
    return QStringLiteral("<p to=\"%1\"><x><i rs=\"%2\" ex=\"300\" i=\"%3\" a=\"4\"/></x></p>")
        .arg(scenario.room, reason, scenario.nick);
}

// What the links rule logs and sends for the scenario's offence.
void addLinkOffence(const Scenario &scenario, FloorMessage *message)
{
    QByteArray &log = message->logBytes;
    // The warning and the kick reason open with the same prefix, so both are built from it.
    const QString prefix = noticePrefix(infoBanner(), scenario.nick);
    const QString kick = stanzaFor(scenario, prefix + settingText(SettingKey::linkKickText));
    switch (scenario.offence) {
    case Offence::None:
        break;
    case Offence::Warned:
        // The spelling and the blank before each line end are part of the expected bytes, here and
        // in the other cases; correcting them would make the comparison fail.
        log += "msg containg prohibited values \n"
               "User was not found in warned db \n"
               "User is not in warned database - warning him for links in msg \n"
               "Adding user to warned db \n";
        message->sent << prefix + settingText(SettingKey::linkWarningText);
        break;
    case Offence::Kicked:
        log += "user msg contains prohibited values - kicking user \n";
        log += kick.toLatin1();
        message->sent << kick;
        break;
    case Offence::RepeatKicked:
        // The lookup line stands twice on purpose: the comparison is byte for byte, and one copy
        // fewer would stop the run.
        log += "msg containg prohibited values \n"
               "Found user in warned db at specified index \n"
               "Found user in warned db at specified index \n"
               "User is in warned database - kicking for links in msg \n";
        // The stanza is logged without a line end, so the next log text follows it on the same
        // line.
        log += kick.toLatin1();
        log += "Removing user form warned db \n";
        message->sent << kick;
        break;
    }
}

// The log bytes and the sends of one message, written out line by line from what the
// plug-in is meant to do, not read back from it.
FloorMessage floorMessage(const Scenario &scenario)
{
    FloorMessage message{scenario.text, scenario.nick, {}, {}};
    QByteArray &log = message.logBytes;
    // This one switch picks between two wordings at three places below: the general warning line,
    // the links line and the keywords line.
    const bool warn = warnsFirst(scenario);
    log += "CONF_MSG_RECVD signal \n"
           "acc,proto,room_id,bid,msg,time, proto name... \n"
           "ost_font_size_set \n"
           "Vesk Text Format SET \n"
           "hello msg set \n"
           "Room list set \n"
           "check_r() \n"
           "list of guarded rooms is not empty... \n";
    // An unguarded room ends the message here: the settings lines and the room check are logged,
    // but no rule runs and nothing is sent.
    if (scenario.room != QLatin1String("lobby")) {
        log += "room is not in guarded rooms list \n";
        return message;
    }
    log += "room is in guarded rooms list \n"
           "Room is in list of guarded rooms \n"
           "CheckIsAdmin() \n"
           "checkign admin db \n"
           "this not admin \n"
           "not myself or admin \n"
           "msg is not mine msg and is not from admin \n"
           "Vesk Fields read \n"
           "checking font size \n"
           "msg does not contain system msg \n";
    log += warn ? "Warning set active \n"
                : "Users will not be warned if they break rules, instead kicked \n";
    log += "anti flood selected, but not implemented yet - skipping \n"
           "checking links active \n";
    log += warn ? "warning for links acrive \n"
                : "Warning for links in msg option is not active - users will be kicked "
                  "instead \n";
    // The offence's lines belong between the links setting and the keyword check. The keyword and
    // nick lines follow even after a kick, as the rules after the links rule still report.
    addLinkOffence(scenario, &message);
    log += "checking for keywords is active \n"
           "keywords list is not empty - preparing for check \n";
    log += warn ? "warning option is active for prohibited keyfords in msg \n"
                : "warning for prohibited keywords in msg is not active \n";
    log += "Banning / kicking for links in nick option selected \n";
    return message;
}

// Delivers the scenario's message once and stops the run when the plug-in wrote or
// sent anything other than the floor's bytes.
FloorMessage checkedFloorMessage(const Scenario &scenario)
{
    BenchHost &host = BenchHost::instance();
    prepare(host, scenario);
    // Built after prepare(), because the notice and kick texts are read from the settings that it
    // has just put in place.
    const FloorMessage expected = floorMessage(scenario);
    // Marks where the start-up's own log lines end; mid() below then leaves only what this
    // delivery added.
    const int logBefore = pluginLogSoFar().size();
    // Called for its effect: it switches recording on and throws away earlier sends. Without it
    // the first check would find nothing recorded.
    host.takeSent();
    QList<VeskArg> args = host.message(scenario.room, scenario.nick, scenario.text);
    host.deliver(args);
    const QByteArray written = pluginLogSoFar().mid(logBefore);
    const QStringList sent = host.takeSent();
    // The register is process-wide, and a Warned delivery adds the nick to it. Clearing it before
    // the comparison leaves nothing behind for whatever runs next.
    warnedDb.clear();
    if (written != expected.logBytes || sent != expected.sent) {
        std::fprintf(stderr,
                     "bench: the floor of %s does not match the plug-in\n"
                     "plug-in log:\n%s\nfloor log:\n%s\nplug-in sent: %s\nfloor sent: %s\n",
                     scenario.name, written.constData(), expected.logBytes.constData(),
                     qPrintable(sent.join(QLatin1Char('|'))),
                     qPrintable(expected.sent.join(QLatin1Char('|'))));
        std::abort();
    }
    return expected;
}

void runFloor(benchmark::State &state, const Scenario &scenario)
{
    // The check runs again for each benchmark, so variants that main() does not try, such as long
    // texts or long keyword lists, are compared before they are timed.
    const FloorMessage message = checkedFloorMessage(scenario);
    MessageFloor floor(scenario.keywords);
    timeFloor(state, floor, message);
    // Sends expected per message: 0 for a clean or unguarded one, 1 for each kind of offence.
    state.counters["sent/msg"] = double(message.sent.size());
}

// Gives a 60-character clean text or the link text, with ten keywords, in "lobby". Callers change
// single fields afterwards, before handing the scenario on.
Scenario scenario(const char *name, Offence offence = Offence::None)
{
    Scenario s;
    s.name = name;
    s.text = offence == Offence::None ? cleanText(60) : offenceText();
    s.keywords = keywordsText(10);
    s.offence = offence;
    return s;
}

void BM_FloorUnguardedRoom(benchmark::State &state)
{
    Scenario s = scenario("BM_FloorUnguardedRoom");
    // Any name other than "lobby" takes the early return in floorMessage(); this one is also
    // absent from the guarded list.
    s.room = QStringLiteral("garden");
    runFloor(state, s);
}
BENCHMARK(BM_FloorUnguardedRoom);

void BM_FloorGuardedCleanMessage(benchmark::State &state)
{
    runFloor(state, scenario("BM_FloorGuardedCleanMessage"));
}
BENCHMARK(BM_FloorGuardedCleanMessage);

void BM_FloorOffenceWarned(benchmark::State &state)
{
    runFloor(state, scenario("BM_FloorOffenceWarned", Offence::Warned));
}
BENCHMARK(BM_FloorOffenceWarned);

void BM_FloorOffenceKicked(benchmark::State &state)
{
    runFloor(state, scenario("BM_FloorOffenceKicked", Offence::Kicked));
}
BENCHMARK(BM_FloorOffenceKicked);

void BM_FloorRepeatOffenceKicked(benchmark::State &state)
{
    runFloor(state, scenario("BM_FloorRepeatOffenceKicked", Offence::RepeatKicked));
}
BENCHMARK(BM_FloorRepeatOffenceKicked);

void BM_FloorKeywordList(benchmark::State &state)
{
    Scenario s = scenario("BM_FloorKeywordList");
    // The expected log bytes stay the same for every list size; only the list handed to
    // MessageFloor grows.
    s.keywords = keywordsText(int(state.range(0)));
    runFloor(state, s);
}
// Runs with 10, 100, 1000 and 10000 words.
BENCHMARK(BM_FloorKeywordList)->RangeMultiplier(10)->Range(10, 10000);

void BM_FloorMessageLength(benchmark::State &state)
{
    Scenario s = scenario("BM_FloorMessageLength");
    // Replaces only the text. A clean message's log lines do not contain it, so the expected bytes
    // are the same at each length.
    s.text = cleanText(int(state.range(0)));
    runFloor(state, s);
}
BENCHMARK(BM_FloorMessageLength)->RangeMultiplier(10)->Range(10, 10000);

} // namespace

int main(int argc, char **argv)
{
    // Every floor checked once before any timing, whatever the filter selects.
    for (Offence offence : {Offence::None, Offence::Warned, Offence::Kicked, Offence::RepeatKicked})
        checkedFloorMessage(scenario("start-up check", offence));
    Scenario unguarded = scenario("start-up check, unguarded room");
    unguarded.room = QStringLiteral("garden");
    checkedFloorMessage(unguarded);

    // Takes the library's own flags out of argv, so whatever remains is reported as unrecognized
    // and ends the program with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
