/*
 * Connects the host's signals to the guard's work. Initialisation opens the log, hooks up the
 * protocols already registered, then listens to the core for later ones, which go through the same
 * connecting step. Message signals are passed on to the screening and member signals to the admin
 * register, so the handlers here hold no rules of their own. Lines written before the log is
 * opened or after it is closed fall outside this sequence.
 */
#include "plugin/kestrix_plugin.h"

#include "guard/message_pipeline.h"
#include "registers/membership_events.h"
#include "services/diagnostic_log.h"
#include "services/windows1250_text.h"

#include <QObject>

namespace {

// The source id under which the core's own signals are connected, in the place where a protocol's
// plug-in id stands for conference signals.
const char *const coreSourceId = "__VeskPluginCore";

} // namespace

KestrixPlugin::KestrixPlugin() { registerSettingsFields(); }

QString KestrixPlugin::getPluginName() { return QStringLiteral("KestrixPlugin"); }

QString KestrixPlugin::getDisplayName() { return QObject::tr("Kestrix Plugin"); }

QString KestrixPlugin::getInfoText(qint32) { return QString(); }

QString KestrixPlugin::getAuthor()
{
    return fromWindows1250("Zesp\xf3\xb3 Kestrix"); // Zespół Kestrix
}

// The literal is broken after \xb9 because a hex escape takes in every hex digit that follows:
// unbroken, the "c" of "cy" would become part of it. The "w" after \xf3 is no hex digit and needs
// no break.
QString KestrixPlugin::getDescription()
{
    // Bot pilnujący pokojów na czatach veskowych
    return fromWindows1250("Bot pilnuj\xb9"
                           "cy pokoj\xf3w na czatach veskowych");
}

int KestrixPlugin::getVersion() { return 13; }

QString KestrixPlugin::getHomepage() { return QStringLiteral("https://kestrix.example/"); }

QString KestrixPlugin::getEmail() { return QStringLiteral("support@kestrix.example"); }

// Used both for protocols found at start and for those announced later, so a new conference signal
// added here reaches both. The casts turn pointers to this class's members into the Handler type,
// and the results of the connections are not passed back.
void KestrixPlugin::connectProtocol(const QString &sourceId)
{
    slotConnect(sourceId, QStringLiteral("conference_message_received"),
                static_cast<Handler>(&KestrixPlugin::Conf_msg_recvd));
    slotConnect(sourceId, QStringLiteral("conference_buddy_joined"),
                static_cast<Handler>(&KestrixPlugin::Bud_joined));
    slotConnect(sourceId, QStringLiteral("conference_buddy_changed"),
                static_cast<Handler>(&KestrixPlugin::Bud_chngd));
}

bool KestrixPlugin::initPlugin()
{
    const LogBatch batch;
    openLog();
    writeLog("Kestrix Plugin Loaded 0.0.13 - Logging Started \n");
    VeskPluginManager *manager = VeskPluginManager::getInstance();
    writeLog("Vesk Plugin Manager instance \n");
    const QList<VeskProtocol *> protocols = manager->getRegisteredProtocols();
    for (VeskProtocol *protocol : protocols)
        connectProtocol(protocol->getPluginId());
    writeLog("Protocol Siglnals Connected \n");
    // This result alone decides what initPlugin() returns; a failed connection to a protocol or to
    // "app_quitting" does not change it.
    const bool protocolLoadedConnected =
        slotConnect(QString::fromLatin1(coreSourceId), QStringLiteral("protocol_loaded"),
                    static_cast<Handler>(&KestrixPlugin::Proto_loaded));
    slotConnect(QString::fromLatin1(coreSourceId), QStringLiteral("app_quitting"),
                static_cast<Handler>(&KestrixPlugin::App_quitting));
    writeLog("VESK_PLUGIN_CORE Signals \n");
    return protocolLoadedConnected;
}

void KestrixPlugin::unloadPlugin()
{
    const LogBatch batch;
    writeLog("Kestrix Plugin 0.0.13 unloading - Logging Stopped. \n");
    closeLog();
}

void KestrixPlugin::Conf_msg_recvd(const QString &, QList<VeskArg> &args)
{
    const LogBatch batch;
    screenMessage(*this, args);
}

void KestrixPlugin::Bud_joined(const QString &, QList<VeskArg> &args)
{
    const LogBatch batch;
    memberJoined(args);
}

void KestrixPlugin::Bud_chngd(const QString &, QList<VeskArg> &args)
{
    const LogBatch batch;
    memberChanged(args);
}

void KestrixPlugin::Proto_loaded(const QString &, QList<VeskArg> &args)
{
    const LogBatch batch;
    writeLog("Protocol Loaded Signal beeing processed ... \n");
    // The protocol is the second argument. A short list and a null plug-in both end as nullptr, so
    // neither reaches getPluginId().
    VeskPlugin *protocol = args.size() >= 2 ? args.at(1).toPlugin() : nullptr;
    if (protocol == nullptr)
        writeLog("protocol_loaded signal carries no protocol - nothing connected \n");
    else
        connectProtocol(protocol->getPluginId());
    writeLog("Protocol Loaded Signal handler exit \n");
}

void KestrixPlugin::App_quitting(const QString &, QList<VeskArg> &)
{
    const LogBatch batch;
    writeLog("Vesk Quiting - Kestrix Plugin 0.0.11 logging stopped. \n");
    closeLog();
}
