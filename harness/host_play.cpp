/*
 * Drives the plug-in from outside by changing the state it shares with the host: connections,
 * settings fields, the log and the two registers. A run starts with resetPlugin(), then sets
 * fields by key, then builds argument lists for the signals it raises. The expected log lines are
 * kept here too, for comparison with what the plug-in wrote.
 */
#include "harness/host_play.h"

#include "plugin/kestrix_plugin.h"
#include "registers/admin_register.h"
#include "registers/warned_register.h"
#include "services/diagnostic_log.h"

namespace HostPlay {

namespace {

// Gives null for a key the page does not have; the setters below test for that and return false
// without changing anything.
VeskField *field(const char *key)
{
    return VeskHost::settingsField(kestrixPlugin, QString::fromLatin1(key));
}

} // namespace

// The registers outlive a run: a nick left in warnedDb would be kicked at its first offence in the
// next run instead of being warned.
void resetPlugin()
{
    closeLog();
    VeskHost::disconnectAll();
    VeskHost::acceptAllConnections();
    VeskHost::resetSettings(kestrixPlugin);
    warnedDb.clear();
    adminDb.clear();
}

bool setText(const char *key, const QString &text)
{
    VeskField *found = field(key);
    if (found != nullptr)
        VeskHostFields::setText(*found, text);
    return found != nullptr;
}

bool setChecked(const char *key, bool checked)
{
    VeskField *found = field(key);
    if (found != nullptr)
        VeskHostFields::setChecked(*found, checked);
    return found != nullptr;
}

bool setIntValue(const char *key, int value)
{
    VeskField *found = field(key);
    if (found != nullptr)
        VeskHostFields::setIntValue(*found, value);
    return found != nullptr;
}

bool setSelectedId(const char *key, const QString &id)
{
    VeskField *found = field(key);
    if (found != nullptr)
        VeskHostFields::setSelectedId(*found, id);
    return found != nullptr;
}

QList<VeskTextFormat> formatRun(int fontSize)
{
    VeskTextFormat run;
    run.color = QStringLiteral("#000000");
    run.fontSize = fontSize;
    run.fontFamily = QStringLiteral("Arial");
    return {run};
}

QList<VeskArg> messageArgs(VeskAccountConnection *account, const QString &room, const QString &nick,
                           const QString &text, const QList<VeskTextFormat> &formats)
{
    // The order is the signal's own, as the arguments carry no names. The time is a constant, so
    // equal inputs give equal lists.
    return {VeskArg(account),
            VeskArg(room),
            VeskArg(nick),
            VeskArg(text),
            VeskArg(QStringLiteral("12:00:00")),
            VeskArg(formats)};
}

QList<VeskArg> joinedArgs(VeskAccountConnection *account, const QString &room, const QString &nick,
                          int status)
{
    return {VeskArg(account), VeskArg(room), VeskArg(nick), VeskArg(status), VeskArg(nick)};
}

QList<VeskArg> changedArgs(VeskAccountConnection *account, const QString &room, const QString &nick,
                           int status)
{
    return {VeskArg(account), VeskArg(room), VeskArg(nick), VeskArg(status)};
}

const QStringList &startupLogLines()
{
    // These must match the log character for character, with the spelling and the blank before
    // each line end as they are.
    static const QStringList lines = {
        QStringLiteral("Kestrix Plugin Loaded 0.0.13 - Logging Started \n"),
        QStringLiteral("Vesk Plugin Manager instance \n"),
        QStringLiteral("Protocol Siglnals Connected \n"),
        QStringLiteral("VESK_PLUGIN_CORE Signals \n"),
    };
    return lines;
}

const QStringList &messageHeadLogLines()
{
    // Order matters here as well: the font size is read before the room list, and the room check
    // comes after both.
    static const QStringList lines = {
        QStringLiteral("CONF_MSG_RECVD signal \n"),
        QStringLiteral("acc,proto,room_id,bid,msg,time, proto name... \n"),
        QStringLiteral("ost_font_size_set \n"),
        QStringLiteral("Vesk Text Format SET \n"),
        QStringLiteral("hello msg set \n"),
        QStringLiteral("Room list set \n"),
        QStringLiteral("check_r() \n"),
        QStringLiteral("list of guarded rooms is not empty... \n"),
    };
    return lines;
}

} // namespace HostPlay
