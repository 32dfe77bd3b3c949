/*
 * Checks an account and its rooms without guarding them: it loads the plug-in and settings, reads
 * the account and state files, has the rooms joined and prints what the bot could do there.
 * checkAccount() takes these steps in turn, returns at the first that fails, then waits in an
 * event loop for a signal from RoomCheck. On finished, printReport() sets what the account and
 * settings need (Needs) against what each room granted (RoomCheckResult) and writes into a Report,
 * whose count of missing items decides the exit status. The settings must be applied before the
 * report, which reads them back from the plug-in.
 */
#include "host/cli/check_command.h"

#include "host/cli/connect_command.h"
#include "host/cli/room_coverage.h"
#include "host/io/console.h"
#include "host/io/exit_status.h"
#include "host/live/account_file.h"
#include "host/live/bot_rights.h"
#include "host/live/lift_state.h"
#include "host/live/room_check.h"
#include "services/settings_keys.h"

#include <QEventLoop>

#include <memory>

namespace {

// What the account file and the settings ask of every room.
struct Needs {
    bool ban = false;     // the settings ban for a time rather than kick
    bool retract = false; // the account file asks for retraction
};

// The report's lines, and how many of them say that something is missing.
class Report {
public:
    void line(const QString &text) { m_text += text + QLatin1Char('\n'); }
    // The count, not the text, decides the verdict and the exit status, so a shortfall that should
    // fail the check has to come through here and not through line().
    void missing(const QString &text)
    {
        ++m_missing;
        line(QStringLiteral("  missing: ") + text);
    }
    int missingCount() const { return m_missing; }
    QByteArray bytes() const { return m_text.toUtf8(); }

private:
    QString m_text;
    int m_missing = 0;
};

// Gives the reason retraction cannot work, or an empty string when it can. The first reason found
// wins: a room with neither moderation nor an archive is reported for the moderation alone, and
// the archive is named only once moderation is there.
QString retractionProblem(const RoomCheckResult &result, const BotRights &rights)
{
    if (result.moderation.isEmpty())
        return QStringLiteral("the room offers no message moderation (Prosody: muc_moderation "
                              "in the group chat service's modules; ejabberd offers none, and an "
                              "account for its rooms takes \"retract\": \"never\")");
    if (!result.archives)
        return QStringLiteral("the room keeps no archive, so its messages carry no id to "
                              "retract them by (Prosody: muc_mam; ejabberd: mod_mam and mam: true "
                              "in the rooms' options)");
    if (!rights.retract)
        return QStringLiteral("retracting needs the moderator role");
    return QString();
}

void reportJoined(const RoomCheckResult &result, const Needs &needs, Report &report)
{
    const BotRights rights = botRights(result.role, result.affiliation);
    report.line(result.room + QStringLiteral(": joined; the bot is ") + roleName(result.role) +
                QStringLiteral(", affiliation ") + affiliationName(result.affiliation));
    if (rights.kick)
        report.line(QStringLiteral("  kick: yes"));
    else
        report.missing(QStringLiteral("kick: kicking needs the moderator role"));
    // Lacking the ban right counts as missing only when the settings ban for a time. With settings
    // that only kick it is a plain line, and the room can still pass.
    if (rights.ban)
        report.line(QStringLiteral("  ban: yes"));
    else if (needs.ban)
        report.missing(QStringLiteral("ban: the settings ban for a time, and banning needs the "
                                      "admin or owner affiliation"));
    else
        report.line(QStringLiteral("  ban: no (needs the admin or owner affiliation; the "
                                   "settings only kick)"));
    // Worked out even when retraction is not asked for, so that the report can still say why it is
    // off; needs.retract decides whether the reason counts as missing.
    const QString problem = retractionProblem(result, rights);
    if (problem.isEmpty())
        report.line(QStringLiteral("  retract: yes (") + result.moderation + QLatin1Char(')'));
    else if (needs.retract)
        report.missing(QStringLiteral("retract: ") + problem);
    else
        report.line(QStringLiteral("  retract: no, and not asked for: ") + problem);
}

void reportRoom(const RoomCheckResult &result, const Needs &needs, Report &report)
{
    switch (result.state) {
    case RoomCheckResult::State::Joined:
        reportJoined(result, needs, report);
        break;
    // Not counted as missing: a room still to be created does not keep the check from ending in
    // Success.
    case RoomCheckResult::State::Missing:
        // Whether the server lets the account create rooms, only a join would show.
        report.line(result.room +
                    QStringLiteral(": does not exist yet; the bot's join creates it where the "
                                   "server lets the account create rooms, and the bot is then "
                                   "its owner"));
        break;
    case RoomCheckResult::State::Refused:
        // A plain line names the room and one counted item gives the reason, so a refused room
        // adds one to the total however many notes follow its condition.
        report.line(result.room + QStringLiteral(": refused the bot's join"));
        report.missing(QStringLiteral("the room: ") + result.condition +
                       (result.membersOnly ? QStringLiteral(" (a members-only room)") : QString()) +
                       (result.passwordProtected ? QStringLiteral(" (a password-protected room)")
                                                 : QString()));
        break;
    case RoomCheckResult::State::NoAnswer:
        report.line(result.room + QStringLiteral(": no answer"));
        report.missing(QStringLiteral("the room did not answer the bot's join in time"));
        break;
    }
}

// Reads the ban time back from the plug-in's field, so it has to run after applySettings().
Needs needsOf(HostSession &session, const XmppAccount &account)
{
    Needs needs;
    const QString banTime =
        session.plugin().getPluginPref(QLatin1String(SettingKey::banTime)).getSelectedId();
    // No choice at all and "0" both mean that nothing is banned for a time; any other id makes the
    // ban right a need.
    needs.ban = !banTime.isEmpty() && banTime != QLatin1String("0");
    needs.retract = account.retraction.when != RetractionSettings::When::Never;
    return needs;
}

// The whole report once the rooms have answered: the exit status.
int printReport(HostSession &session, const XmppAccount &account, const RoomCheck &check)
{
    Report report;
    report.line(QStringLiteral("logged in as ") + account.jid + QStringLiteral(" at ") +
                account.host + QLatin1Char(':') + QString::number(account.port));
    const Needs needs = needsOf(session, account);
    for (const RoomCheckResult &result : check.results())
        reportRoom(result, needs, report);
    const QString guarded =
        session.plugin().getPluginPref(QLatin1String(SettingKey::rooms)).getText();
    // Compares the rooms the account joins with those the settings guard. Each mismatch counts as
    // missing, so a check whose rooms were all joined with full rights can still end as not ready.
    const QStringList coverage = roomCoverageWarnings(account.rooms, guarded);
    report.line(QStringLiteral("guarded rooms:") +
                (coverage.isEmpty() ? QStringLiteral(" the settings guard every room the "
                                                     "account joins, and no other")
                                    : QString()));
    for (const QString &warning : coverage)
        report.missing(warning);
    if (report.missingCount() == 0)
        report.line(QStringLiteral("ready: everything the account file and the settings ask "
                                   "for is in place"));
    else
        report.line(QStringLiteral("not ready: %1 thing(s) missing").arg(report.missingCount()));
    console().print(report.bytes());
    return report.missingCount() == 0 ? ExitStatus::Success : ExitStatus::NotReady;
}

} // namespace

int checkAccount(const CheckOptions &options)
{
    HostSession session(CallOutput::Format::Text, console());
    int status = openSession(session, options.session);
    if (status != ExitStatus::Success)
        return status;
    XmppAccount account;
    std::unique_ptr<LiftState> lifts;
    // The lifts are not used below, but a state file that readAccountFiles() turns down ends the
    // check here, before the login.
    status = readAccountFiles(options.accountPath, options.statePath, &account, &lifts);
    if (status != ExitStatus::Success)
        return status;
    session.applySettings();

    RoomCheck check(account);
    QEventLoop loop;
    // The handlers capture locals by reference, which holds because loop.exec() keeps this
    // function running until one of them quits the loop.
    QObject::connect(&check, &RoomCheck::finished, &loop, [&] {
        status = printReport(session, account, check);
        loop.quit();
    });
    QObject::connect(&check, &RoomCheck::startFailed, &loop, [&](const QString &reason) {
        console().note(reason, Console::Priority::Error);
        status = ExitStatus::ServerRefused;
        loop.quit();
    });
    // Both handlers have to be connected by now: they alone set the final status and end the loop,
    // so a signal missed would leave it waiting.
    check.start();
    loop.exec();
    check.stop();
    return status;
}
