// The host side of the plug-in SDK stand-in: what a messenger (here vesk-host and the
// test fixtures) does to a plug-in. Plug-in code never includes this header.
//
// Everything runs on the one thread that delivers the host's events.
#pragma once

#include "vesk_data.h"
#include "vesk_plugin.h"
#include "vesk_xml.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Reading a settings field's description and changing its value.
class VeskHostFields {
public:
    enum class Kind { None, TextEdit, CheckBox, SpinBox, ComboBox };

    static Kind kind(const VeskField &field);
    static QString kindName(Kind kind); // "text edit", "check box", "spin box", "combo box"
    static QString label(const VeskField &field);
    static QString key(const VeskField &field);
    static int minimum(const VeskField &field);
    static int maximum(const VeskField &field);
    static QStringList itemIds(const VeskField &field);
    static QStringList itemTexts(const VeskField &field);

    static void setText(VeskField &field, const QString &text);
    static void setChecked(VeskField &field, bool checked);
    static void setIntValue(VeskField &field, int value);
    static void setSelectedId(VeskField &field, const QString &id);
};

class VeskHostXml {
public:
    // The content a plug-in set on the node; empty when none was accepted.
    static QString content(const VeskXmlNode &node);

    // Whether every surrogate in `text` stands in a pair. Check this before handing a
    // QString to QXmlStreamReader: it reads the text through UTF-8, where a lone surrogate
    // silently becomes "?". Every other character that XML cannot hold the reader
    // refuses by itself.
    static bool hasOnlyPairedSurrogates(const QString &text);

    // Whether `xml` is one element with nothing around it but white space, as
    // VeskXmlNode::setContent requires, checked by a full XML parser.
    static bool isOneWellFormedElement(const QString &xml);

    // The quick answer setContent tries before the parser: true only when `xml` is
    // plainly one well-formed element (ASCII names without a prefix, quoted values, the
    // predefined entities and character references, text and nested elements, white
    // space around); false when it is not or the quick reading cannot tell, and the
    // parser decides. True implies isOneWellFormedElement.
    static bool isPlainlyOneWellFormedElement(const QString &xml);
};

struct VeskConnection {
    QString sourceId;
    QString signal;
    VeskPlugin *object = nullptr;
    VeskPlugin::Handler handler = nullptr;
};

// The plug-in manager's host side: protocols, settings storage and signal delivery.
class VeskHost {
public:
    static constexpr const char *coreSourceId = "__VeskPluginCore";

    static void setPluginId(VeskPlugin &plugin, const QString &id);

    // Adds a protocol to getRegisteredProtocols(); a protocol already there stays once.
    static void registerProtocol(VeskProtocol *protocol);
    static void unregisterProtocol(VeskProtocol *protocol);

    static std::unique_ptr<VeskAccountConnection> createAccount(VeskProtocol *protocol,
                                                                const QString &uid);

    // The plug-in's settings fields with their current values, in registration order.
    static QList<VeskField> settingsFields(const VeskPlugin &plugin);
    // The stored field for `key`, to change its value; null for an unknown key.
    static VeskField *settingsField(VeskPlugin &plugin, const QString &key);
    // Gives every field its initial value back.
    static void resetSettings(VeskPlugin &plugin);

    // Calls every handler connected to (sourceId, signal), in connection order.
    // Connections made while the signal is delivered take effect from the next one.
    static void fire(const QString &sourceId, const QString &signal, QList<VeskArg> &args);

    static QList<VeskConnection> connections();
    static void disconnectAll();

    // From now on slotConnect to (sourceId, signal) returns false and connects nothing.
    static void refuseConnections(const QString &sourceId, const QString &signal);
    static void acceptAllConnections();
};

// One call that a plug-in made on a protocol.
struct VeskProtocolCall {
    enum class Kind { ConferenceMessage, Xml };

    Kind kind = Kind::ConferenceMessage;
    VeskAccountConnection *account = nullptr;
    QString roomId;
    QString text;
    QList<VeskTextFormat> formats;
    QString xml;
};

// A protocol with one account that reports every send to an observer.
class VeskSimProtocol : public VeskProtocol {
public:
    using Observer = std::function<void(const VeskProtocolCall &)>;

    VeskSimProtocol(const QString &id, const QString &uid);
    ~VeskSimProtocol() override;

    VeskAccountConnection *account() const { return m_account.get(); }
    void setObserver(Observer observer) { m_observer = std::move(observer); }

    QString getPluginName() override;
    QString getDisplayName() override;
    QString getInfoText(qint32 value) override;
    QString getAuthor() override;
    QString getDescription() override;
    int getVersion() override;
    QString getHomepage() override;
    QString getEmail() override;

    bool sendConferenceMessage(VeskAccountConnection *account, const QString &roomId,
                               const QString &text, const QList<VeskTextFormat> &formats) override;
    bool sendXml(VeskAccountConnection *account, VeskXmlNode *node) override;

private:
    QString m_id;
    std::unique_ptr<VeskAccountConnection> m_account;
    Observer m_observer;
};
