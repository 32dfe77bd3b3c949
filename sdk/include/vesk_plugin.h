// The messenger's plug-in interface: the plug-in base class, the plug-in manager,
// protocols, account connections and signal arguments.
//
// Part of the stand-in for the messenger's plug-in SDK. Everything here is what a
// plug-in may call; the host-facing operations live in vesk_host.h. The messenger calls
// a plug-in's exported functions, virtual operations and handlers one at a time, on the
// thread that delivers its events.
#pragma once

#include "vesk_data.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <vector>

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
    // The position of the first field registered under each key, by open addressing on a
    // hash of the key's length and three of its units (at most half full): plug-ins read
    // their settings by key for every message, and such a hash costs the same for any
    // key and tells most keys apart; the text decides between keys that share it. A slot
    // holds a copy of the key's text of its own, which nothing else can change, and the
    // key's hash, which passes over most other keys in its way without reading them.
    struct KeySlot {
        QString key;
        size_t hash = 0;
        int position = -1;
    };
    std::vector<KeySlot> m_keySlots;
    size_t m_keySlotMask = 0;
    int m_keyCount = 0;
    // Where the keys asked for lately were found, by the address of the characters they
    // were asked with (open addressing, at most half full, emptied when it is): a plug-in
    // asks with the same strings again and again, and such a key is then found without
    // hashing its text. The address is only compared, never followed, and a key found
    // by it is still compared with the slot's own copy of the text: a string rewritten in
    // place, or another one at the same address, is looked up by its text again.
    struct AskedKey {
        const QChar *units = nullptr;
        size_t slot = 0;
    };
    static constexpr size_t askedKeySlots = 64;
    mutable AskedKey m_askedKeys[askedKeySlots];
    mutable size_t m_askedKeyCount = 0;
    int fieldPosition(const QString &key) const;
    size_t slotOf(const QChar *units, uint size) const;
    void forgetAskedKeys() const;
    void indexField(const QString &key, int position);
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
