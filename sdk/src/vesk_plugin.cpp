#include "vesk_plugin.h"
#include "vesk_host.h"

#include <QHash>
#include <QVector>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <list>

namespace {

struct Refusal {
    QString sourceId;
    QString signal;
};

using SignalKey = QPair<QString, QString>;

using ConnectionPlace = std::list<VeskConnection>::iterator;

// The one process-wide manager state that the host and every plug-in share. A host may
// load tens of thousands of protocols (one per account), each a plug-in: registering,
// unregistering and destroying one costs the same however many there are.
struct ManagerState {
    // The protocols in the order they were registered, and where each stands.
    std::list<VeskProtocol *> protocols;
    QHash<const VeskProtocol *, std::list<VeskProtocol *>::iterator> protocolPlaces;
    // Every connection in the order it was made, and the same connections by source
    // and signal, each list in that order too: a signal looks only at its own.
    std::list<VeskConnection> connections;
    QHash<SignalKey, QList<VeskConnection>> connectionsBySignal;
    // Where the connections each plug-in made stand among all of them.
    QHash<const VeskPlugin *, QVector<ConnectionPlace>> connectionsOf;
    // Counts removals, so that a delivery can tell cheaply whether a connection it
    // is about to call may have gone while earlier handlers ran.
    quint64 removals = 0;
    QList<Refusal> refusals;
};

ManagerState &state()
{
    static ManagerState instance;
    return instance;
}

bool isRefused(const QString &sourceId, const QString &signal)
{
    const QList<Refusal> &refusals = state().refusals;
    return std::any_of(refusals.begin(), refusals.end(), [&](const Refusal &refusal) {
        return refusal.sourceId == sourceId && refusal.signal == signal;
    });
}

bool sameTarget(const VeskConnection &a, const VeskConnection &b)
{
    return a.object == b.object && a.handler == b.handler;
}

// The cost is that of the object's own connections and of the lists of the signals
// they are for, which hold one connection per plug-in listening.
void removeConnectionsOf(const VeskPlugin *object)
{
    ManagerState &manager = state();
    const auto found = manager.connectionsOf.find(object);
    if (found == manager.connectionsOf.end())
        return;
    auto isOf = [object](const VeskConnection &c) { return c.object == object; };
    for (const ConnectionPlace &place : found.value()) {
        // Gone already when the object connected two handlers to the same signal.
        const auto bySignal =
            manager.connectionsBySignal.find(SignalKey(place->sourceId, place->signal));
        if (bySignal != manager.connectionsBySignal.end()) {
            QList<VeskConnection> &list = bySignal.value();
            list.erase(std::remove_if(list.begin(), list.end(), isOf), list.end());
            if (list.isEmpty())
                manager.connectionsBySignal.erase(bySignal);
        }
        manager.connections.erase(place);
    }
    manager.connectionsOf.erase(found);
    ++manager.removals;
}

void forgetProtocol(const VeskProtocol *protocol)
{
    ManagerState &manager = state();
    const auto found = manager.protocolPlaces.find(protocol);
    if (found == manager.protocolPlaces.end())
        return;
    manager.protocols.erase(found.value());
    manager.protocolPlaces.erase(found);
}

} // namespace

VeskArg::VeskArg(const QString &text)
    : m_kind(Kind::Text)
    , m_text(text)
{}
VeskArg::VeskArg(const char *text)
    : m_kind(Kind::Text)
    , m_text(QString::fromUtf8(text))
{}
VeskArg::VeskArg(int value)
    : m_kind(Kind::Integer)
    , m_integer(value)
{}
VeskArg::VeskArg(VeskAccountConnection *account)
    : m_kind(Kind::Account)
    , m_account(account)
{}
VeskArg::VeskArg(VeskPlugin *plugin)
    : m_kind(Kind::Plugin)
    , m_plugin(plugin)
{}
VeskArg::VeskArg(const QList<VeskTextFormat> &formats)
    : m_kind(Kind::Formats)
    , m_formats(formats)
{}

VeskAccountConnection *VeskArg::toAccount() const
{
    return m_kind == Kind::Account ? m_account : nullptr;
}

QString VeskArg::toString() const
{
    if (m_kind == Kind::Text)
        return m_text;
    if (m_kind == Kind::Integer)
        return QString::number(m_integer);
    return QString();
}

int VeskArg::toInt() const
{
    if (m_kind == Kind::Integer)
        return m_integer;
    if (m_kind == Kind::Text && m_text.trimmed().size() == m_text.size()) {
        bool ok = false;
        const int value = m_text.toInt(&ok, 10);
        return ok ? value : 0;
    }
    return 0;
}

VeskPlugin *VeskArg::toPlugin() const { return m_kind == Kind::Plugin ? m_plugin : nullptr; }

QList<VeskTextFormat> VeskArg::toTextFormatList() const
{
    return m_kind == Kind::Formats ? m_formats : QList<VeskTextFormat>();
}

// Touching the state here builds it before any plug-in, so that it is destroyed after
// the last one at exit.
VeskPlugin::VeskPlugin()
    : m_keySlots(16)
    , m_keySlotMask(m_keySlots.size() - 1)
{
    state();
}

VeskPlugin::~VeskPlugin() { removeConnectionsOf(this); }

VeskProtocol::~VeskProtocol() { forgetProtocol(this); }

QList<VeskService> VeskPlugin::getProvidedServices() { return {}; }
QStringList VeskPlugin::getSettingsTags() { return {}; }
QList<QPair<QString, QString>> VeskPlugin::getSettingsLinks() { return {}; }
QStringList VeskPlugin::getSearchPhrases() { return {}; }
QString VeskPlugin::getLicenseName() { return {}; }
void VeskPlugin::setSttingsUi(QWidget *) {}
VeskPluginRosterHandler *VeskPlugin::getRosterHandler() { return nullptr; }
bool VeskPlugin::initPlugin() { return true; }
void VeskPlugin::unloadPlugin() {}
void VeskPlugin::pluginPrefsUpdated() {}

QString VeskPlugin::getPluginId() const { return m_pluginId; }

namespace {

size_t keyHash(const QChar *units, uint size)
{
    quint64 hash = size;
    if (size > 0) {
        hash = ((hash * 31 + units[0].unicode()) * 31 + units[size / 2].unicode()) * 31 +
               units[size - 1].unicode();
    }
    // Fibonacci hashing spreads neighbouring values over the slots.
    return size_t((hash * 0x9e3779b97f4a7c15ULL) >> 32);
}

size_t addressHash(const QChar *units)
{
    return size_t((quint64(quintptr(units)) * 0x9e3779b97f4a7c15ULL) >> 32);
}

bool sameText(const QString &text, const QChar *units, uint size)
{
    return uint(text.size()) == size &&
           std::memcmp(text.constData(), units, size * sizeof(QChar)) == 0;
}

} // namespace

int VeskPlugin::fieldPosition(const QString &key) const
{
    const QChar *units = key.constData();
    const uint size = uint(key.size());
    constexpr size_t askedKeyMask = askedKeySlots - 1;
    size_t home = addressHash(units) & askedKeyMask;
    while (m_askedKeys[home].units != nullptr && m_askedKeys[home].units != units)
        home = (home + 1) & askedKeyMask;
    AskedKey &asked = m_askedKeys[home];
    if (asked.units == units && sameText(m_keySlots[asked.slot].key, units, size))
        return m_keySlots[asked.slot].position;
    if (asked.units == nullptr) {
        if (m_askedKeyCount == askedKeySlots / 2) {
            forgetAskedKeys();
            return fieldPosition(key);
        }
        ++m_askedKeyCount;
    }
    asked = AskedKey{units, slotOf(units, size)};
    return m_keySlots[asked.slot].position;
}

// The slot holding the key, or the empty one where it would stand.
size_t VeskPlugin::slotOf(const QChar *units, uint size) const
{
    const size_t hash = keyHash(units, size);
    size_t slot = hash & m_keySlotMask;
    while (m_keySlots[slot].position >= 0 &&
           (m_keySlots[slot].hash != hash || !sameText(m_keySlots[slot].key, units, size)))
        slot = (slot + 1) & m_keySlotMask;
    return slot;
}

void VeskPlugin::forgetAskedKeys() const
{
    std::fill(std::begin(m_askedKeys), std::end(m_askedKeys), AskedKey());
    m_askedKeyCount = 0;
}

void VeskPlugin::indexField(const QString &key, int position)
{
    if (m_keySlots[slotOf(key.constData(), uint(key.size()))].position >= 0)
        return;
    // The slots found for keys asked for so far may move, and a key not found may now be.
    forgetAskedKeys();
    if (2 * size_t(m_keyCount + 1) > m_keySlots.size()) {
        std::vector<KeySlot> slots(2 * m_keySlots.size());
        std::swap(slots, m_keySlots);
        m_keySlotMask = m_keySlots.size() - 1;
        m_keyCount = 0;
        for (const KeySlot &slot : slots) {
            if (slot.position >= 0)
                indexField(slot.key, slot.position);
        }
    }
    const size_t hash = keyHash(key.constData(), uint(key.size()));
    const size_t slot = slotOf(key.constData(), uint(key.size()));
    // A copy of the text, not of the string: a string made with QString::fromRawData
    // shows characters its owner may rewrite.
    m_keySlots[slot] = KeySlot{QString(key.constData(), key.size()), hash, position};
    ++m_keyCount;
}

VeskField VeskPlugin::getPluginPref(const QString &key) const
{
    const int position = fieldPosition(key);
    return position < 0 ? VeskField() : m_currentFields.at(position);
}

bool VeskPlugin::slotConnect(const QString &sourceId, const QString &signal, Handler handler)
{
    if (isRefused(sourceId, signal))
        return false;
    ManagerState &manager = state();
    const VeskConnection connection{sourceId, signal, this, handler};
    QList<VeskConnection> &forSignal = manager.connectionsBySignal[SignalKey(sourceId, signal)];
    const bool known =
        std::any_of(forSignal.cbegin(), forSignal.cend(),
                    [&](const VeskConnection &c) { return sameTarget(c, connection); });
    if (!known) {
        forSignal.append(connection);
        manager.connectionsOf[this].append(
            manager.connections.insert(manager.connections.end(), connection));
    }
    return true;
}

void VeskPlugin::addPluginSettingsField(const VeskField &field)
{
    indexField(VeskHostFields::key(field), m_currentFields.size());
    m_registeredFields.append(field);
    m_currentFields.append(field);
}

VeskAccountConnection::VeskAccountConnection(VeskProtocol *protocol, const QString &uid)
    : m_protocol(protocol)
    , m_uid(uid)
{}

VeskPluginManager *VeskPluginManager::getInstance()
{
    static VeskPluginManager manager;
    return &manager;
}

QList<VeskProtocol *> VeskPluginManager::getRegisteredProtocols() const
{
    const std::list<VeskProtocol *> &protocols = state().protocols;
    return QList<VeskProtocol *>(protocols.begin(), protocols.end());
}

void VeskHost::setPluginId(VeskPlugin &plugin, const QString &id) { plugin.m_pluginId = id; }

void VeskHost::registerProtocol(VeskProtocol *protocol)
{
    ManagerState &manager = state();
    if (manager.protocolPlaces.contains(protocol))
        return;
    manager.protocolPlaces.insert(protocol,
                                  manager.protocols.insert(manager.protocols.end(), protocol));
}

void VeskHost::unregisterProtocol(VeskProtocol *protocol) { forgetProtocol(protocol); }

std::unique_ptr<VeskAccountConnection> VeskHost::createAccount(VeskProtocol *protocol,
                                                               const QString &uid)
{
    return std::unique_ptr<VeskAccountConnection>(new VeskAccountConnection(protocol, uid));
}

QList<VeskField> VeskHost::settingsFields(const VeskPlugin &plugin)
{
    return plugin.m_currentFields;
}

VeskField *VeskHost::settingsField(VeskPlugin &plugin, const QString &key)
{
    const int position = plugin.fieldPosition(key);
    return position < 0 ? nullptr : &plugin.m_currentFields[position];
}

void VeskHost::resetSettings(VeskPlugin &plugin)
{
    plugin.m_currentFields = plugin.m_registeredFields;
}

void VeskHost::fire(const QString &sourceId, const QString &signal, QList<VeskArg> &args)
{
    ManagerState &manager = state();
    const auto found = manager.connectionsBySignal.constFind(SignalKey(sourceId, signal));
    if (found == manager.connectionsBySignal.cend())
        return;
    // A handler may connect or, by unloading, disconnect: deliver to the connections
    // that stand now, and skip any that has gone by the time its turn comes. The copy
    // shares the list's data until a handler changes the list.
    const QList<VeskConnection> snapshot = found.value();
    const quint64 removalsBefore = manager.removals;
    for (const VeskConnection &connection : snapshot) {
        if (manager.removals != removalsBefore) {
            const auto current = manager.connectionsBySignal.constFind(SignalKey(sourceId, signal));
            const bool stillConnected =
                current != manager.connectionsBySignal.cend() &&
                std::any_of(current->cbegin(), current->cend(),
                            [&](const VeskConnection &c) { return sameTarget(c, connection); });
            if (!stillConnected)
                continue;
        }
        (connection.object->*connection.handler)(signal, args);
    }
}

QList<VeskConnection> VeskHost::connections()
{
    const std::list<VeskConnection> &connections = state().connections;
    return QList<VeskConnection>(connections.begin(), connections.end());
}

void VeskHost::disconnectAll()
{
    ManagerState &manager = state();
    if (manager.connections.empty())
        return;
    manager.connections.clear();
    manager.connectionsBySignal.clear();
    manager.connectionsOf.clear();
    ++manager.removals;
}

void VeskHost::refuseConnections(const QString &sourceId, const QString &signal)
{
    state().refusals.append(Refusal{sourceId, signal});
}

void VeskHost::acceptAllConnections() { state().refusals.clear(); }
