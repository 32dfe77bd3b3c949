/*
 * Derives the bot's rights from its role and affiliation and puts them in words. botRights() alone
 * holds the rule; botRightsNote() words its result, so a change to the rule has to be matched in
 * the two "missing" texts there.
 */
#include "host/live/bot_rights.h"

BotRights botRights(QXmppMucItem::Role role, QXmppMucItem::Affiliation affiliation)
{
    BotRights rights;
    // Role and affiliation count separately: an owner present as a participant may ban but neither
    // kick nor retract.
    rights.kick = role == QXmppMucItem::ModeratorRole;
    rights.retract = rights.kick;
    rights.ban = affiliation == QXmppMucItem::AdminAffiliation ||
                 affiliation == QXmppMucItem::OwnerAffiliation;
    return rights;
}

QString roleName(QXmppMucItem::Role role)
{
    // An empty name would leave a gap in the note's sentence.
    const QString name = QXmppMucItem::roleToString(role);
    return name.isEmpty() ? QStringLiteral("none") : name;
}

QString affiliationName(QXmppMucItem::Affiliation affiliation)
{
    const QString name = QXmppMucItem::affiliationToString(affiliation);
    return name.isEmpty() ? QStringLiteral("none") : name;
}

QString botRightsNote(const QString &room, QXmppMucItem::Role role,
                      QXmppMucItem::Affiliation affiliation)
{
    const BotRights rights = botRights(role, affiliation);
    const QString roleMissing = QStringLiteral("kick or retract messages (that needs the "
                                               "moderator role)");
    const QString affiliationMissing =
        QStringLiteral("ban (that needs the admin or owner affiliation)");
    QString can;
    // `kick` speaks for `retract` here, as botRights() sets both alike. A moderator without
    // affiliation has kick but not ban, so only the ban is named as missing.
    if (rights.all())
        can = QStringLiteral("it can kick, ban and retract messages");
    else if (!rights.kick && !rights.ban)
        can = QStringLiteral("it cannot ") + roleMissing + QStringLiteral(" nor ") +
              affiliationMissing;
    else
        can = QStringLiteral("it cannot ") + (rights.kick ? affiliationMissing : roleMissing);
    return QStringLiteral("in ") + room + QStringLiteral(" the bot is ") + roleName(role) +
           QStringLiteral(", affiliation ") + affiliationName(affiliation) + QStringLiteral(": ") +
           can;
}
