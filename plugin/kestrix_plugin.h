// The guard bot's one plug-in object.
//
// Lifecycle: the constructor, run when the library is loaded, registers the settings
// page and does nothing else. initPlugin() opens the diagnostic log and connects the
// handlers to the conference signals of every protocol loaded now and to the host
// core's "protocol_loaded" and "app_quitting"; a protocol loaded later is connected by
// Proto_loaded. App_quitting and unloadPlugin() close the log; handlers stay connected
// and the registers live on until the library is unloaded.
//
// The messenger calls every operation and handler one at a time, on its event thread.
// Each that logs holds a LogBatch, so its lines reach the log file in one write as it
// returns.
#pragma once

#include "vesk_plugin.h"

class KestrixPlugin : public VeskPlugin {
public:
    KestrixPlugin();

    QString getPluginName() override;
    QString getDisplayName() override;
    QString getInfoText(qint32 value) override;
    QString getAuthor() override;
    QString getDescription() override;
    int getVersion() override;
    QString getHomepage() override;
    QString getEmail() override;
    bool initPlugin() override;
    void unloadPlugin() override;

    void Conf_msg_recvd(const QString &signal, QList<VeskArg> &args);
    void Bud_joined(const QString &signal, QList<VeskArg> &args);
    void Bud_chngd(const QString &signal, QList<VeskArg> &args);
    void Proto_loaded(const QString &signal, QList<VeskArg> &args);
    void App_quitting(const QString &signal, QList<VeskArg> &args);

private:
    void registerSettingsFields();
    void connectProtocol(const QString &sourceId);
};

// The process-wide plug-in object that get_plugin_handle() hands to the host.
extern KestrixPlugin kestrixPlugin;
