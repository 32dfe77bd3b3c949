#include "host/live/xmpp_names.h"

#include <QUuid>

int memberStatus(QXmppMucItem::Role role, QXmppMucItem::Affiliation affiliation)
{
    if (affiliation == QXmppMucItem::OwnerAffiliation)
        return 6;
    if (affiliation == QXmppMucItem::AdminAffiliation)
        return 3;
    if (role == QXmppMucItem::ModeratorRole)
        return 2;
    return 0;
}

QString conditionName(const QXmppStanza::Error &error)
{
    switch (error.condition()) {
    case QXmppStanza::Error::BadRequest:
        return QStringLiteral("bad-request");
    case QXmppStanza::Error::Conflict:
        return QStringLiteral("conflict");
    case QXmppStanza::Error::FeatureNotImplemented:
        return QStringLiteral("feature-not-implemented");
    case QXmppStanza::Error::Forbidden:
        return QStringLiteral("forbidden");
    case QXmppStanza::Error::Gone:
        return QStringLiteral("gone");
    case QXmppStanza::Error::InternalServerError:
        return QStringLiteral("internal-server-error");
    case QXmppStanza::Error::ItemNotFound:
        return QStringLiteral("item-not-found");
    case QXmppStanza::Error::JidMalformed:
        return QStringLiteral("jid-malformed");
    case QXmppStanza::Error::NotAcceptable:
        return QStringLiteral("not-acceptable");
    case QXmppStanza::Error::NotAllowed:
        return QStringLiteral("not-allowed");
    case QXmppStanza::Error::NotAuthorized:
        return QStringLiteral("not-authorized");
    case QXmppStanza::Error::RecipientUnavailable:
        return QStringLiteral("recipient-unavailable");
    case QXmppStanza::Error::Redirect:
        return QStringLiteral("redirect");
    case QXmppStanza::Error::RegistrationRequired:
        return QStringLiteral("registration-required");
    case QXmppStanza::Error::RemoteServerNotFound:
        return QStringLiteral("remote-server-not-found");
    case QXmppStanza::Error::RemoteServerTimeout:
        return QStringLiteral("remote-server-timeout");
    case QXmppStanza::Error::ResourceConstraint:
        return QStringLiteral("resource-constraint");
    case QXmppStanza::Error::ServiceUnavailable:
        return QStringLiteral("service-unavailable");
    case QXmppStanza::Error::SubscriptionRequired:
        return QStringLiteral("subscription-required");
    case QXmppStanza::Error::UnexpectedRequest:
        return QStringLiteral("unexpected-request");
    case QXmppStanza::Error::PolicyViolation:
        return QStringLiteral("policy-violation");
    case QXmppStanza::Error::UndefinedCondition:
        break;
    default:
        break;
    }
    return QStringLiteral("undefined-condition");
}

namespace {

// Put before a nick that would pass for the bot or the server, and before one that
// starts with it, so that the names stay apart. XMPP servers drop this invisible
// character from every nick, and readers of a warning do not see it.
const QChar renamedMark(0x2060);
// In the uid: a character that XML 1.0 cannot carry.
const QChar uidMark(0x1);

} // namespace

PluginNames::PluginNames(const QString &uid)
    : m_uid(uid)
{}

QString PluginNames::freshUid()
{
    return uidMark + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString PluginNames::forPlugin(const QString &nick, bool isBot) const
{
    if (isBot)
        return m_uid;
    // A nick holding the uid cannot come through XML; should one come all the same, it
    // loses the character that no nick can hold.
    if (passesForExempt(nick) || nick.startsWith(renamedMark))
        return renamedMark + QString(nick).replace(uidMark, QChar::ReplacementCharacter);
    return nick;
}

QString PluginNames::inRoom(const QString &pluginNick) const
{
    return pluginNick.startsWith(renamedMark) ? pluginNick.mid(1) : pluginNick;
}

bool PluginNames::passesForExempt(const QString &nick) const
{
    return nick.contains(m_uid, Qt::CaseInsensitive) ||
           nick.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0;
}
