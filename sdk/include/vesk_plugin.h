// The messenger's plug-in interface: the plug-in base class, the plug-in manager,
// protocols, account connections and signal arguments.
//
// Part of the stand-in for the messenger's plug-in SDK. Everything here is what a
// plug-in may call; the host-facing operations live in vesk_host.h. The messenger calls
// a plug-in's exported functions, virtual operations and handlers one at a time, on the
// thread that delivers its events.
#pragma once

#include "vesk_data.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QWidget;
class VeskAccountConnection;
class VeskPlugin;
class VeskProtocol;
class VeskXmlNode;

class VeskService {
public:
    QString name;
};

class VeskPluginRosterHandler;

// One argument of a signal: nothing, a text, an integer, an account, a plug-in or a
// list of text formats. Each conversion gives an empty value for another kind, except
// that toString writes an integer in decimal and toInt reads a text that is a whole
// decimal integer.
class VeskArg {
public:
    VeskArg() = default;
    VeskArg(const QString &text);
    VeskArg(const char *text);
    VeskArg(int value);
    VeskArg(VeskAccountConnection *account);
    VeskArg(VeskPlugin *plugin);
    VeskArg(const QList<VeskTextFormat> &formats);

    VeskAccountConnection *toAccount() const;
    QString toString() const;
    int toInt() const;
    VeskPlugin *toPlugin() const;
    QList<VeskTextFormat> toTextFormatList() const;

private:
    enum class Kind { None, Text, Integer, Account, Plugin, Formats };

    Kind m_kind = Kind::None;
    QString m_text;
    int m_integer = 0;
    VeskAccountConnection *m_account = nullptr;
    VeskPlugin *m_plugin = nullptr;
    QList<VeskTextFormat> m_formats;
};

class VeskPlugin {
public:
    // A signal handler: a member of the connecting plug-in, called with the signal's
    // name and its argument list.
    using Handler = void (VeskPlugin::*)(const QString &, QList<VeskArg> &);

    // The virtual operations stand in the order of the messenger's binary layout.
    virtual QString getPluginName() = 0;
    virtual QString getDisplayName() = 0;
    virtual QString getInfoText(qint32 value) = 0;
    virtual QString getAuthor() = 0;
    virtual QString getDescription() = 0;
    virtual int getVersion() = 0;
    virtual QString getHomepage() = 0;
    virtual QString getEmail() = 0;
    virtual QList<VeskService> getProvidedServices();
    virtual QStringList getSettingsTags();
    virtual QList<QPair<QString, QString>> getSettingsLinks();
    virtual QStringList getSearchPhrases();
    virtual QString getLicenseName();
    virtual void setSttingsUi(QWidget *widget);
    virtual VeskPluginRosterHandler *getRosterHandler();
    virtual ~VeskPlugin();
    virtual bool initPlugin();
    virtual void unloadPlugin();
    virtual void pluginPrefsUpdated();

    VeskPlugin(const VeskPlugin &) = delete;
    VeskPlugin &operator=(const VeskPlugin &) = delete;

    // The text that names this plug-in as the source of its signals.
    QString getPluginId() const;

    // A copy of the settings field registered under `key`, holding its current value;
    // a default-constructed field for a key that was never registered.
    VeskField getPluginPref(const QString &key) const;

    // Connects `handler` of this object to `signal` of `sourceId`. True when connected;
    // connecting the same handler to the same signal again delivers it once.
    bool slotConnect(const QString &sourceId, const QString &signal, Handler handler);

protected:
    VeskPlugin();
    void addPluginSettingsField(const VeskField &field);

private:
    friend class VeskHost;

    QString m_pluginId;
    QList<VeskField> m_registeredFields;
    QList<VeskField> m_currentFields;
    // Key to the position of the first field registered under it: plug-ins read their
    // settings by key for every message.
    QHash<QString, int> m_fieldIndex;
    // The keys asked for lately, found by the text they share: a plug-in asks with the
    // same key strings again and again, found here without hashing or comparing their
    // texts. A slot keeps a reference to the key's text, so that text is neither freed
    // nor changed while the slot holds it: a key that shares it has the same text. Open
    // addressing by the address of the text, at most half full, emptied when it is.
    struct RecentKey {
        bool filled = false;
        QString key;
        int position = -1;
    };
    int fieldPosition(const QString &key) const;
    // The way of a key not found among the recent ones: by its text, remembered after.
    int lookUpField(const QString &key) const;
    void forgetRecentKeys() const;
    static constexpr size_t recentKeySlots = 64;
    static constexpr size_t recentKeySlotMask = recentKeySlots - 1;
    static_assert((recentKeySlots & recentKeySlotMask) == 0, "a power of two");
    mutable RecentKey m_recentKeys[recentKeySlots];
    mutable int m_recentKeyCount = 0;
};

class VeskProtocol : public VeskPlugin {
public:
    virtual bool sendConferenceMessage(VeskAccountConnection *account, const QString &roomId,
                                       const QString &text,
                                       const QList<VeskTextFormat> &formats) = 0;
    virtual bool sendXml(VeskAccountConnection *account, VeskXmlNode *node) = 0;
    ~VeskProtocol() override;

protected:
    VeskProtocol() = default;
};

class VeskAccountConnection {
public:
    VeskAccountConnection(const VeskAccountConnection &) = delete;
    VeskAccountConnection &operator=(const VeskAccountConnection &) = delete;

    VeskProtocol *getProtocol() const { return m_protocol; }
    // The user's own id on this account.
    QString getUid() const { return m_uid; }

private:
    friend class VeskHost;
    VeskAccountConnection(VeskProtocol *protocol, const QString &uid);

    VeskProtocol *m_protocol;
    QString m_uid;
};

class VeskPluginManager {
public:
    static VeskPluginManager *getInstance();

    // The protocols loaded now, in the order they were registered.
    QList<VeskProtocol *> getRegisteredProtocols() const;

private:
    friend class VeskHost;
    VeskPluginManager() = default;
};
