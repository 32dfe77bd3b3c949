// What the bot says it can do in a room, for each role and affiliation a room can give it.
#include "host/live/bot_rights.h"

#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

// Role and affiliation decide different rights: the moderator role gives kick and retract, while
// the admin or owner affiliation gives ban. The table therefore holds cases with both, with one of
// the two and with neither, because the note names just the rights that are lacking.
TEST(BotRightsTest, EachRoleAndAffiliationSaysWhatTheBotCannotDo)
{
    // The pairs that matter most are the crossed ones: a moderator who is a mere member can kick
    // but not ban, and an admin who is a participant can ban but not kick. The unspecified role
    // and affiliation both read as "none" in the note.
    static const struct {
        QXmppMucItem::Role role;
        QXmppMucItem::Affiliation affiliation;
        const char *note;
    } cases[] = {
        {QXmppMucItem::ModeratorRole, QXmppMucItem::OwnerAffiliation,
         "in r@c the bot is moderator, affiliation owner: it can kick, ban and retract messages"},
        {QXmppMucItem::ModeratorRole, QXmppMucItem::AdminAffiliation,
         "in r@c the bot is moderator, affiliation admin: it can kick, ban and retract messages"},
        {QXmppMucItem::ModeratorRole, QXmppMucItem::MemberAffiliation,
         "in r@c the bot is moderator, affiliation member: it cannot ban (that needs the admin or "
         "owner affiliation)"},
        {QXmppMucItem::ModeratorRole, QXmppMucItem::NoAffiliation,
         "in r@c the bot is moderator, affiliation none: it cannot ban (that needs the admin or "
         "owner affiliation)"},
        // An admin whom the room made no moderator (it took the role away).
        {QXmppMucItem::ParticipantRole, QXmppMucItem::AdminAffiliation,
         "in r@c the bot is participant, affiliation admin: it cannot kick or retract messages "
         "(that needs the moderator role)"},
        {QXmppMucItem::ParticipantRole, QXmppMucItem::NoAffiliation,
         "in r@c the bot is participant, affiliation none: it cannot kick or retract messages "
         "(that needs the moderator role) nor ban (that needs the admin or owner affiliation)"},
        {QXmppMucItem::VisitorRole, QXmppMucItem::MemberAffiliation,
         "in r@c the bot is visitor, affiliation member: it cannot kick or retract messages "
         "(that needs the moderator role) nor ban (that needs the admin or owner affiliation)"},
        {QXmppMucItem::UnspecifiedRole, QXmppMucItem::UnspecifiedAffiliation,
         "in r@c the bot is none, affiliation none: it cannot kick or retract messages (that "
         "needs the moderator role) nor ban (that needs the admin or owner affiliation)"},
    };
    for (const auto &testCase : cases) {
        // The note is unique to its case, so it serves to tell failures apart.
        SCOPED_TRACE(testCase.note);
        EXPECT_EQ(botRightsNote(QStringLiteral("r@c"), testCase.role, testCase.affiliation),
                  QString::fromUtf8(testCase.note));
        const BotRights rights = botRights(testCase.role, testCase.affiliation);
        // Kick follows the role alone, whatever the affiliation; the ban right is checked through
        // the wording of the note.
        EXPECT_EQ(rights.kick, testCase.role == QXmppMucItem::ModeratorRole);
        // Retracting goes with kicking in all cases.
        EXPECT_EQ(rights.retract, rights.kick);
    }
}
