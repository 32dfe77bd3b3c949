#include "vesk_plugin.h"
#include "vesk_host.h"

#include <algorithm>
#include <iterator>

namespace {

struct Refusal {
    QString sourceId;
    QString signal;
};

using SignalKey = QPair<QString, QString>;

// The one process-wide manager state that the host and every plug-in share.
struct ManagerState {
    QList<VeskProtocol *> protocols;
    // Every connection in the order it was made, and the same connections by source
    // and signal, each list in that order too: a signal looks only at its own.
    QList<VeskConnection> connections;
    QHash<SignalKey, QList<VeskConnection>> connectionsBySignal;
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

void removeConnectionsOf(const VeskPlugin *object)
{
    ManagerState &manager = state();
    auto isOf = [object](const VeskConnection &c) { return c.object == object; };
    const int before = manager.connections.size();
    manager.connections.erase(
        std::remove_if(manager.connections.begin(), manager.connections.end(), isOf),
        manager.connections.end());
    if (manager.connections.size() == before)
        return;
    for (auto bySignal = manager.connectionsBySignal.begin();
         bySignal != manager.connectionsBySignal.end();) {
        QList<VeskConnection> &list = bySignal.value();
        list.erase(std::remove_if(list.begin(), list.end(), isOf), list.end());
        if (list.isEmpty())
            bySignal = manager.connectionsBySignal.erase(bySignal);
        else
            ++bySignal;
    }
    ++manager.removals;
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
VeskPlugin::VeskPlugin() { state(); }

VeskPlugin::~VeskPlugin() { removeConnectionsOf(this); }

VeskProtocol::~VeskProtocol() { state().protocols.removeAll(this); }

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

// A string made with QString::fromRawData shows characters its owner may rewrite.
bool holdsItsOwnText(const QString &text)
{
    return const_cast<QString &>(text).data_ptr()->offset == qptrdiff(sizeof(QStringData));
}

// Fibonacci hashing spreads the addresses of neighbouring strings over the slots.
size_t homeSlot(const QString &text, size_t slotMask)
{
    const auto address = quint64(quintptr(const_cast<QString &>(text).data_ptr()));
    return size_t(address * 0x9e3779b97f4a7c15ULL >> 32) & slotMask;
}

} // namespace

int VeskPlugin::fieldPosition(const QString &key) const
{
    if (holdsItsOwnText(key)) {
        for (size_t slot = homeSlot(key, recentKeySlotMask); m_recentKeys[slot].filled;
             slot = (slot + 1) & recentKeySlotMask) {
            if (m_recentKeys[slot].key.isSharedWith(key))
                return m_recentKeys[slot].position;
        }
    }
    return lookUpField(key);
}

int VeskPlugin::lookUpField(const QString &key) const
{
    const auto found = m_fieldIndex.constFind(key);
    const int position = found == m_fieldIndex.cend() ? -1 : *found;
    // A key whose characters may be rewritten is looked up by its text every time.
    if (!holdsItsOwnText(key))
        return position;
    if (m_recentKeyCount == int(recentKeySlots / 2))
        forgetRecentKeys();
    size_t slot = homeSlot(key, recentKeySlotMask);
    while (m_recentKeys[slot].filled)
        slot = (slot + 1) & recentKeySlotMask;
    m_recentKeys[slot] = RecentKey{true, key, position};
    ++m_recentKeyCount;
    return position;
}

void VeskPlugin::forgetRecentKeys() const
{
    std::fill(std::begin(m_recentKeys), std::end(m_recentKeys), RecentKey());
    m_recentKeyCount = 0;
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
        manager.connections.append(connection);
    }
    return true;
}

void VeskPlugin::addPluginSettingsField(const VeskField &field)
{
    const QString key = VeskHostFields::key(field);
    // A key asked for before it was registered must now be found.
    forgetRecentKeys();
    if (!m_fieldIndex.contains(key))
        m_fieldIndex.insert(key, m_currentFields.size());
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
    return state().protocols;
}

void VeskHost::setPluginId(VeskPlugin &plugin, const QString &id) { plugin.m_pluginId = id; }

void VeskHost::registerProtocol(VeskProtocol *protocol)
{
    if (!state().protocols.contains(protocol))
        state().protocols.append(protocol);
}

void VeskHost::unregisterProtocol(VeskProtocol *protocol) { state().protocols.removeAll(protocol); }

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
    const auto found = plugin.m_fieldIndex.constFind(key);
    return found == plugin.m_fieldIndex.cend() ? nullptr : &plugin.m_currentFields[*found];
}

void VeskHost::resetSettings(VeskPlugin &plugin)
{
    plugin.m_currentFields = plugin.m_registeredFields;
    plugin.forgetRecentKeys();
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

QList<VeskConnection> VeskHost::connections() { return state().connections; }

void VeskHost::disconnectAll()
{
    ManagerState &manager = state();
    if (manager.connections.isEmpty())
        return;
    manager.connections.clear();
    manager.connectionsBySignal.clear();
    ++manager.removals;
}

void VeskHost::refuseConnections(const QString &sourceId, const QString &signal)
{
    state().refusals.append(Refusal{sourceId, signal});
}

void VeskHost::acceptAllConnections() { state().refusals.clear(); }
