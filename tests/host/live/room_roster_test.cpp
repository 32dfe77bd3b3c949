// The room roster on presences built here, with no server: which events the plug-in
// gets from occupants joining, changing status, leaving and changing nick, and what the
// bot's own presences say about its rooms.
#include "host/live/room_roster.h"
#include "host/live/xmpp_names.h"

#include "tests/support/qt_printers.h"

#include <QXmppPresence.h>

#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The roster reports on these two rooms and stays silent about others, such as other@muc. A room
// address is matched without regard to case and reported in this spelling, while the nick keeps
// its case: LOBBY@Muc/Ola gives "lobby@muc Ola", a different occupant from ola.
const QStringList rooms{QStringLiteral("lobby@muc"), QStringLiteral("quiet@muc")};

using Role = QXmppMucItem::Role;
using Affiliation = QXmppMucItem::Affiliation;

// What one change says, as a line: "join ROOM NICK STATUS JID", "status ROOM NICK STATUS",
// "joined ROOM[ (created)]", "left ROOM CAUSE: NOTE", "refused ROOM CONDITION[ (temporary)]:
// NOTE".
QString describe(const RosterChange &change)
{
    // The trailing space suits the lines where more text follows. RoomJoined takes change.room
    // itself, as its line may end right after the room.
    const QString room = change.room + QLatin1Char(' ');
    switch (change.kind) {
    case RosterChange::Kind::Member:
        // A join line ends with the member's address, so a hidden address leaves a trailing space
        // that the expected strings must keep: "join lobby@muc o 6 ". There is no separate word
        // for leaving: it comes as status 0, the same line a moderator gets on becoming a
        // participant.
        return (change.event.type == RoomEvent::Type::Join ? QStringLiteral("join ")
                                                           : QStringLiteral("status ")) +
               room + change.event.nick + QLatin1Char(' ') + QString::number(change.event.status) +
               (change.event.type == RoomEvent::Type::Join
                    ? QLatin1Char(' ') + change.event.memberId
                    : QString());
    case RosterChange::Kind::RoomJoined:
        return QStringLiteral("joined ") + change.room +
               (change.roomCreated ? QStringLiteral(" (created)") : QString());
    case RosterChange::Kind::RoomLeft:
        return QStringLiteral("left ") + room + leaveCauseName(change.cause) +
               QStringLiteral(": ") + change.note;
    case RosterChange::Kind::JoinRefused:
        return QStringLiteral("refused ") + room + change.condition +
               (change.temporary ? QStringLiteral(" (temporary)") : QString()) +
               QStringLiteral(": ") + change.note;
    }
    // The switch has no default, so a compiler can warn when a kind is added without a line here.
    // A value outside the four would read as an empty string and fail the comparison.
    return QString();
}

using Act = std::function<QList<RosterChange>(RoomRoster &)>;

// The sender is room/nick, and an empty realJid stands for a room that does not show addresses.
// Code 110 marks the presence as the bot's own. The presence is built when the table is, then
// copied into the closure, so nothing reaches the roster until the step runs.
Act available(const char *from, Affiliation affiliation, Role role, const char *realJid = "",
              const QList<int> &codes = {})
{
    QXmppPresence presence;
    presence.setFrom(QLatin1String(from));
    QXmppMucItem item;
    item.setAffiliation(affiliation);
    item.setRole(role);
    item.setJid(QLatin1String(realJid));
    presence.setMucItem(item);
    presence.setMucStatusCodes(codes);
    return [presence](RoomRoster &roster) { return roster.apply(presence); };
}

// Someone who leaves has neither affiliation nor role, so the reason can come from the codes
// alone: 307 for a kick, 301 for a ban, 303 for a nick change, 321 for a lost affiliation, 322 for
// a room turned members-only, 332 for a shutdown. Their order does not matter, as {322, 110}
// shows.
Act unavailable(const char *from, const QList<int> &codes = {})
{
    QXmppPresence presence(QXmppPresence::Unavailable);
    presence.setFrom(QLatin1String(from));
    QXmppMucItem item;
    item.setAffiliation(QXmppMucItem::NoAffiliation);
    item.setRole(QXmppMucItem::NoRole);
    presence.setMucItem(item);
    presence.setMucStatusCodes(codes);
    return [presence](RoomRoster &roster) { return roster.apply(presence); };
}

// The error type decides whether the refusal reads as temporary: Wait does, the default Cancel
// does not. A text given by the server follows the condition in brackets, as in
// "service-unavailable (full)"; an empty one leaves no brackets.
Act refused(const char *from, QXmppStanza::Error::Condition condition, const char *text = "",
            QXmppStanza::Error::Type type = QXmppStanza::Error::Cancel)
{
    QXmppPresence presence(QXmppPresence::Error);
    presence.setFrom(QLatin1String(from));
    presence.setError(QXmppStanza::Error(type, condition, QLatin1String(text)));
    return [presence](RoomRoster &roster) { return roster.apply(presence); };
}

// Both pointers are kept as they are until the step runs, so they must be literals or live as long
// as the table. Asking to join changes no occupant, hence the empty list, but it sets which nick
// counts as the bot's in that room and opens the way for one refusal to be reported.
Act joinRequested(const char *room, const char *nick = "bot")
{
    return [room, nick](RoomRoster &roster) {
        roster.joinRequested(QLatin1String(room), QLatin1String(nick));
        return QList<RosterChange>();
    };
}

// Forgetting returns a departure for each occupant still known, room by room and sorted by nick
// within the room: zoe came before anna but leaves after her. No RoomLeft is reported here, and a
// second call finds no one left.
Act connectionGone()
{
    return [](RoomRoster &roster) { return roster.forgetAll(); };
}

// The expected lines are compared in order and in full. An empty list is a claim too: the step
// must report nothing.
struct Step {
    Act act;
    QStringList changes;
};

struct Scenario {
    const char *name;
    std::vector<Step> steps;
};

// Short names for the tables. Here none is an affiliation, not a role; where an occupant has no
// role the tables spell out QXmppMucItem::NoRole.
constexpr Affiliation outcast = QXmppMucItem::OutcastAffiliation;
constexpr Affiliation none = QXmppMucItem::NoAffiliation;
constexpr Affiliation member = QXmppMucItem::MemberAffiliation;
constexpr Affiliation admin = QXmppMucItem::AdminAffiliation;
constexpr Affiliation owner = QXmppMucItem::OwnerAffiliation;
constexpr Role visitor = QXmppMucItem::VisitorRole;
constexpr Role participant = QXmppMucItem::ParticipantRole;
constexpr Role moderator = QXmppMucItem::ModeratorRole;

} // namespace

// The roster reports differences, not presences. A nick not yet known gives a join, a changed
// status gives a status line, and an unchanged one gives nothing. Ola comes in at 0, repeats the
// same presence in silence, rises to 2 as moderator, falls back to 0, then leaves with another 0;
// a second leaving is silent because she is no longer known.
TEST(RoomRoster, PresencesBecomeTheEventsAndNotesOfTheRooms)
{
    // When the bot leaves, its own departure comes first, then the others', then RoomLeft; a late
    // leaving of someone already cleared is silent. Code 303 is the exception: the old nick goes
    // and eve stays. RoomLeft needs an earlier join confirmed by 110, so a bot seen without that
    // code clears the room but reports no room left. A refusal is reported if it comes from the
    // nick asked for while a request is open: one for ola leaves the request open, and the first
    // one for bot closes it.
    const Scenario scenarios[] = {
        {"an occupant joins, changes status and leaves",
         {
             {available("lobby@muc/ola", none, participant, "ola@home/phone"),
              {"join lobby@muc ola 0 ola@home"}},
             {available("lobby@muc/ola", none, participant, "ola@home/phone"), {}},
             {available("lobby@muc/ola", none, moderator), {"status lobby@muc ola 2"}},
             {available("lobby@muc/ola", none, participant), {"status lobby@muc ola 0"}},
             {unavailable("lobby@muc/ola"), {"status lobby@muc ola 0"}},
             {unavailable("lobby@muc/ola"), {}},
         }},
        {"the status follows the affiliation before the role",
         {
             {available("lobby@muc/o", owner, participant), {"join lobby@muc o 6 "}},
             {available("lobby@muc/a", admin, moderator), {"join lobby@muc a 3 "}},
             {available("lobby@muc/m", member, moderator), {"join lobby@muc m 2 "}},
             {available("lobby@muc/p", member, participant), {"join lobby@muc p 0 "}},
             {available("lobby@muc/v", none, visitor), {"join lobby@muc v 0 "}},
             {available("lobby@muc/o", admin, participant), {"status lobby@muc o 3"}},
         }},
        {"a presence as an outcast is no one in the room",
         {
             {available("lobby@muc/ola", member, participant, "ola@home"),
              {"join lobby@muc ola 0 ola@home"}},
             {unavailable("lobby@muc/ola", {301}), {"status lobby@muc ola 0"}},
             {available("lobby@muc/ola", outcast, QXmppMucItem::NoRole, "ola@home"), {}},
             {available("lobby@muc/eve", none, participant), {"join lobby@muc eve 0 "}},
             {available("lobby@muc/eve", outcast, QXmppMucItem::NoRole),
              {"status lobby@muc eve 0"}},
         }},
        {"a nick change leaves the old nick and joins the new one",
         {
             {available("lobby@muc/anna", owner, moderator, "anna@home"),
              {"join lobby@muc anna 6 anna@home"}},
             {unavailable("lobby@muc/anna", {303}), {"status lobby@muc anna 0"}},
             {available("lobby@muc/anna2", owner, moderator, "anna@home"),
              {"join lobby@muc anna2 6 anna@home"}},
         }},
        {"the bot joins, and when it is kicked everyone leaves for the plug-in",
         {
             {available("lobby@muc/ola", none, participant), {"join lobby@muc ola 0 "}},
             {joinRequested("lobby@muc"), {}},
             {available("lobby@muc/bot", owner, moderator, "bot@home/kestrix", {110, 201}),
              {"join lobby@muc bot 6 bot@home", "joined lobby@muc (created)"}},
             {available("lobby@muc/bot", owner, moderator, "bot@home/kestrix", {110, 201}), {}},
             {refused("lobby@muc/bot", QXmppStanza::Error::Conflict), {}},
             {unavailable("lobby@muc/bot", {110, 307}),
              {"status lobby@muc bot 0", "status lobby@muc ola 0",
               "left lobby@muc kicked: the bot is no longer in lobby@muc: it was kicked"}},
             {unavailable("lobby@muc/ola"), {}},
             {available("lobby@muc/ola", none, participant), {"join lobby@muc ola 0 "}},
         }},
        {"the bot's leaving says why",
         {
             {available("lobby@muc/bot", owner, moderator, "", {110}),
              {"join lobby@muc bot 6 ", "joined lobby@muc"}},
             {unavailable("lobby@muc/bot", {110, 301}),
              {"status lobby@muc bot 0",
               "left lobby@muc banned: the bot is no longer in lobby@muc: it was banned"}},
             {available("lobby@muc/bot", owner, moderator, "", {110}),
              {"join lobby@muc bot 6 ", "joined lobby@muc"}},
             {unavailable("lobby@muc/bot", {110, 332}),
              {"status lobby@muc bot 0", "left lobby@muc system-shutdown: the bot is no longer in "
                                         "lobby@muc: the server is shutting down"}},
             {available("quiet@muc/bot", none, participant, "", {110}),
              {"join quiet@muc bot 0 ", "joined quiet@muc"}},
             {unavailable("quiet@muc/bot", {110}),
              {"status quiet@muc bot 0",
               "left quiet@muc removed: the bot is no longer in quiet@muc"}},
         }},
        {"the room's other reasons for letting the bot go",
         {
             {available("lobby@muc/bot", member, participant, "", {110}),
              {"join lobby@muc bot 0 ", "joined lobby@muc"}},
             {unavailable("lobby@muc/bot", {110, 321}),
              {"status lobby@muc bot 0", "left lobby@muc affiliation-changed: the bot is no "
                                         "longer in lobby@muc: it is no longer a member"}},
             {available("lobby@muc/bot", member, participant, "", {110}),
              {"join lobby@muc bot 0 ", "joined lobby@muc"}},
             {unavailable("lobby@muc/bot", {322, 110}),
              {"status lobby@muc bot 0", "left lobby@muc members-only: the bot is no longer in "
                                         "lobby@muc: the room is now for members only"}},
             // A destroyed room tells no status: the bot's nick is enough to know it.
             {available("lobby@muc/bot", owner, moderator, "", {110}),
              {"join lobby@muc bot 6 ", "joined lobby@muc"}},
             {unavailable("lobby@muc/bot"),
              {"status lobby@muc bot 0", "left lobby@muc removed: the bot is no longer in "
                                         "lobby@muc"}},
         }},
        {"a join under an alternative nick: that nick is the bot's, the one asked for "
         "before is someone else's",
         {
             {joinRequested("lobby@muc"), {}},
             {refused("lobby@muc/bot", QXmppStanza::Error::Conflict),
              {"refused lobby@muc conflict: cannot join lobby@muc: conflict"}},
             {joinRequested("lobby@muc", "bot_2"), {}},
             {available("lobby@muc/bot", none, participant, "eve@home/x"),
              {"join lobby@muc bot 0 eve@home"}},
             {refused("lobby@muc/bot_2", QXmppStanza::Error::Conflict),
              {"refused lobby@muc conflict: cannot join lobby@muc: conflict"}},
             {joinRequested("lobby@muc", "bot_3"), {}},
             {available("lobby@muc/bot", none, participant, "eve@home/x"), {}},
             {available("lobby@muc/bot_3", none, participant, "", {110}),
              {"join lobby@muc bot_3 0 ", "joined lobby@muc"}},
             {unavailable("lobby@muc/bot"), {"status lobby@muc bot 0"}},
             {unavailable("lobby@muc/bot_3", {110, 307}),
              {"status lobby@muc bot_3 0",
               "left lobby@muc kicked: the bot is no longer in lobby@muc: it was kicked"}},
         }},
        {"a refusal the server calls temporary says so",
         {
             {joinRequested("lobby@muc"), {}},
             {refused("lobby@muc/bot", QXmppStanza::Error::ServiceUnavailable, "full",
                      QXmppStanza::Error::Wait),
              {"refused lobby@muc service-unavailable (temporary): cannot join lobby@muc: "
               "service-unavailable (full)"}},
         }},
        {"the bot's own nick without the status of its own presence joins no room",
         {
             {available("lobby@muc/bot", none, participant), {"join lobby@muc bot 0 "}},
             {available("lobby@muc/eve", none, participant), {"join lobby@muc eve 0 "}},
             {unavailable("lobby@muc/bot"), {"status lobby@muc bot 0", "status lobby@muc eve 0"}},
         }},
        {"the bot changing its nick is only its old nick leaving",
         {
             {available("lobby@muc/bot", none, participant, "", {110}),
              {"join lobby@muc bot 0 ", "joined lobby@muc"}},
             {available("lobby@muc/eve", none, participant), {"join lobby@muc eve 0 "}},
             {unavailable("lobby@muc/bot", {110, 303}), {"status lobby@muc bot 0"}},
         }},
        {"a refused join is reported once, and only when the bot asked to join",
         {
             {refused("lobby@muc/bot", QXmppStanza::Error::Conflict), {}},
             {joinRequested("lobby@muc"), {}},
             {refused("lobby@muc/ola", QXmppStanza::Error::Forbidden), {}},
             {refused("lobby@muc/bot", QXmppStanza::Error::Conflict),
              {"refused lobby@muc conflict: cannot join lobby@muc: conflict"}},
             {refused("lobby@muc/bot", QXmppStanza::Error::Conflict), {}},
             {joinRequested("quiet@muc"), {}},
             {refused("quiet@muc/bot", QXmppStanza::Error::RegistrationRequired, "members only"),
              {"refused quiet@muc registration-required: cannot join quiet@muc: "
               "registration-required (members only)"}},
         }},
        {"only the bot's rooms and their occupants are looked at",
         {
             {available("other@muc/ola", none, participant), {}},
             {available("lobby@muc", none, participant), {}},
             {available("lobby@muc.evil/ola", none, participant), {}},
             {available("LOBBY@Muc/Ola", none, participant), {"join lobby@muc Ola 0 "}},
             {available("lobby@muc/ola", none, participant), {"join lobby@muc ola 0 "}},
         }},
        {"a lost connection leaves every room and joining again announces everyone afresh",
         {
             {joinRequested("lobby@muc"), {}},
             {available("quiet@muc/zoe", none, participant), {"join quiet@muc zoe 0 "}},
             {available("lobby@muc/ola", none, participant), {"join lobby@muc ola 0 "}},
             {available("lobby@muc/bot", admin, moderator, "", {110}),
              {"join lobby@muc bot 3 ", "joined lobby@muc"}},
             {available("quiet@muc/anna", owner, moderator), {"join quiet@muc anna 6 "}},
             {connectionGone(),
              {"status lobby@muc bot 0", "status lobby@muc ola 0", "status quiet@muc anna 0",
               "status quiet@muc zoe 0"}},
             {refused("lobby@muc/bot", QXmppStanza::Error::Conflict), {}},
             {connectionGone(), {}},
             {available("lobby@muc/ola", none, participant), {"join lobby@muc ola 0 "}},
             {available("lobby@muc/bot", admin, moderator, "", {110}),
              {"join lobby@muc bot 3 ", "joined lobby@muc"}},
         }},
    };
    for (const Scenario &scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // The nick given here is the bot's in both rooms until a request or a presence with 110
        // says otherwise. That is why several scenarios can let the bot in without joinRequested.
        RoomRoster roster(rooms, QStringLiteral("bot"));
        for (size_t index = 0; index < scenario.steps.size(); ++index) {
            SCOPED_TRACE(index + 1);
            QStringList described;
            // The act is run once per step, since applying the same presence again would report
            // nothing and hide the first result.
            for (const RosterChange &change : scenario.steps.at(index).act(roster))
                described << describe(change);
            EXPECT_EQ(described, scenario.steps.at(index).changes);
        }
    }
}

// Kicks and bans act on what the roster knows of an occupant.
TEST(RoomRoster, KnowsTheRealAddressAndAffiliationOfEachOccupant)
{
    // The acts below are run for their effect on the roster and the changes they return are
    // dropped. Building an act is not enough: the second pair of brackets applies it.
    RoomRoster roster(rooms, QStringLiteral("bot"));
    available("lobby@muc/ola", member, participant, "ola@home/phone")(roster);
    available("lobby@muc/eve", none, participant)(roster);
    available("quiet@muc/ola", none, participant, "other@home/x")(roster);

    RoomOccupant ola = roster.occupant(QStringLiteral("lobby@muc"), QStringLiteral("ola"));
    // The address is kept without its resource, so ola@home/phone is known as ola@home.
    EXPECT_EQ(ola.realJid, QStringLiteral("ola@home"));
    EXPECT_EQ(ola.affiliation, member);
    // Occupants are told apart by room and nick together: the ola in quiet is another person, and
    // a lookup by nick alone would give the wrong address.
    EXPECT_EQ(roster.occupant(QStringLiteral("quiet@muc"), QStringLiteral("ola")).realJid,
              QStringLiteral("other@home"));
    // An empty address does not mean the occupant is gone. Eve is in the room, which has merely
    // not shown who she is.
    EXPECT_TRUE(
        roster.occupant(QStringLiteral("lobby@muc"), QStringLiteral("eve")).realJid.isEmpty());

    // The room shows eve's address with a change of her role; a later presence without
    // it leaves it known.
    available("lobby@muc/eve", none, moderator, "eve@home/pc")(roster);
    available("lobby@muc/eve", none, participant)(roster);
    const RoomOccupant eve = roster.occupant(QStringLiteral("lobby@muc"), QStringLiteral("eve"));
    EXPECT_EQ(eve.realJid, QStringLiteral("eve@home"));
    // The role shows that the later presence was taken in, so the address was kept through an
    // update and not because the presence was passed over.
    EXPECT_EQ(eve.role, participant);

    unavailable("lobby@muc/ola")(roster);
    // The occupant has to be looked up again, since ola is a copy made before she left. For
    // someone absent the lookup gives an empty address and UnspecifiedAffiliation, which differs
    // from the NoAffiliation of someone present without a standing in the room.
    ola = roster.occupant(QStringLiteral("lobby@muc"), QStringLiteral("ola"));
    EXPECT_TRUE(ola.realJid.isEmpty());
    EXPECT_EQ(ola.affiliation, QXmppMucItem::UnspecifiedAffiliation);
}

TEST(RoomRoster, KnowsTheBotsOwnOccupantByTheRoomsWord)
{
    RoomRoster roster(rooms, QStringLiteral("bot"));
    const QString lobby = QStringLiteral("lobby@muc");
    // Nothing has been asked or received yet, so this is the nick from the constructor.
    EXPECT_TRUE(roster.isBot(lobby, QStringLiteral("bot")));
    // The room gave the bot another nick than it asked for (status 210 with 110).
    available("lobby@muc/bot_", owner, moderator, "", {110, 210})(roster);
    EXPECT_TRUE(roster.isBot(lobby, QStringLiteral("bot_")));
    // The room's word replaces the nick asked for; it is not added to it. Someone else may now
    // come in as bot without being taken for the bot.
    EXPECT_FALSE(roster.isBot(lobby, QStringLiteral("bot")));
    // The nick is kept per room, so the change in lobby leaves quiet as it was.
    EXPECT_TRUE(roster.isBot(QStringLiteral("quiet@muc"), QStringLiteral("bot")));
    // The comparison is exact, down to letter case and a trailing space.
    for (const char *other : {"Bot", "BOT", "bot ", "system"})
        EXPECT_FALSE(roster.isBot(QStringLiteral("quiet@muc"), QLatin1String(other))) << other;

    // Joining again under another nick: until the room answers, the nick asked for is
    // the bot's, and the nick it had is no longer.
    roster.joinRequested(lobby, QStringLiteral("bot_2"));
    EXPECT_TRUE(roster.isBot(lobby, QStringLiteral("bot_2")));
    EXPECT_EQ(roster.botNick(lobby), QStringLiteral("bot_2"));
    for (const char *other : {"bot_", "bot"})
        EXPECT_FALSE(roster.isBot(lobby, QLatin1String(other))) << other;
    // A request for lobby does not touch the nick in quiet, where nothing has been asked for.
    EXPECT_EQ(roster.botNick(QStringLiteral("quiet@muc")), QStringLiteral("bot"));
}

// The first rule that fits wins: owner gives 6, admin 3, the moderator role 2, and the rest 0. An
// admin who is just a visitor still gets 3, while a member gets 2 or 0 by role. A changed number
// here also changes the join and status lines the roster reports.
TEST(MemberStatus, EachAffiliationAndRoleGivesTheStatusTheAdminRegisterActsOn)
{
    struct Case {
        Affiliation affiliation;
        Role role;
        int status;
    };
    const std::vector<Case> cases{
        {owner, moderator, 6},
        {owner, participant, 6},
        {admin, moderator, 3},
        {admin, participant, 3},
        {admin, visitor, 3},
        {member, moderator, 2},
        {none, moderator, 2},
        {member, participant, 0},
        {none, participant, 0},
        {none, visitor, 0},
        {QXmppMucItem::OutcastAffiliation, QXmppMucItem::NoRole, 0},
    };
    // memberStatus takes the role first, the reverse of the order in Case. The two are separate
    // enum types, so swapped arguments do not compile.
    for (const Case &testCase : cases)
        EXPECT_EQ(memberStatus(testCase.role, testCase.affiliation), testCase.status)
            << "affiliation " << testCase.affiliation << ", role " << testCase.role;
}

// These strings are more than text for a note. The rejoin tests choose by the same spelling:
// "conflict" moves on to the next nick, "forbidden" stays out. A name spelled differently here
// would no longer match there.
TEST(ConditionName, EveryConditionReadsAsXmppNamesIt)
{
    using Condition = QXmppStanza::Error::Condition;
    const std::vector<std::pair<Condition, const char *>> names{
        {Condition::BadRequest, "bad-request"},
        {Condition::Conflict, "conflict"},
        {Condition::FeatureNotImplemented, "feature-not-implemented"},
        {Condition::Forbidden, "forbidden"},
        {Condition::Gone, "gone"},
        {Condition::InternalServerError, "internal-server-error"},
        {Condition::ItemNotFound, "item-not-found"},
        {Condition::JidMalformed, "jid-malformed"},
        {Condition::NotAcceptable, "not-acceptable"},
        {Condition::NotAllowed, "not-allowed"},
        {Condition::NotAuthorized, "not-authorized"},
        {Condition::RecipientUnavailable, "recipient-unavailable"},
        {Condition::Redirect, "redirect"},
        {Condition::RegistrationRequired, "registration-required"},
        {Condition::RemoteServerNotFound, "remote-server-not-found"},
        {Condition::RemoteServerTimeout, "remote-server-timeout"},
        {Condition::ResourceConstraint, "resource-constraint"},
        {Condition::ServiceUnavailable, "service-unavailable"},
        {Condition::SubscriptionRequired, "subscription-required"},
        {Condition::UndefinedCondition, "undefined-condition"},
        {Condition::UnexpectedRequest, "unexpected-request"},
        {Condition::PolicyViolation, "policy-violation"},
    };
    for (const auto &[condition, name] : names) {
        // The type and the empty text are the same for every case, so the name can depend on the
        // condition alone.
        const QXmppStanza::Error error(QXmppStanza::Error::Cancel, condition, QString());
        EXPECT_EQ(conditionName(error), QLatin1String(name));
    }
}

namespace {

// Whether the plug-in would take `nick` for the account `uid` or the server's sender.
bool exemptAsTheBotOrTheServer(const QString &nick, const QString &uid)
{
    return nick.contains(uid, Qt::CaseInsensitive) || nick == QLatin1String("system");
}

} // namespace

TEST(PluginNames, TheBotIsTheUidAndNoOccupantPassesForItOrTheServer)
{
    const PluginNames names(PluginNames::freshUid());
    // Each fresh uid is new, while the object keeps the one it was built with. A caller has to
    // hold on to the object, or names handed over earlier could not be told from the bot's.
    EXPECT_NE(names.uid(), PluginNames::freshUid());
    // The flag makes the occupant the bot, not the nick: the same "bot" with false is handed over
    // unchanged in the loop below.
    EXPECT_EQ(names.forPlugin(QStringLiteral("bot"), true), names.uid());

    // The mark counts at the start of a nick: mark + "anna" must be changed on its way to the
    // plug-in, "anna" + mark must not. A leading mark that went through untouched could not be
    // told from one that belongs to a changed name.
    const QChar mark(0x2060);
    // Under a random uid the bot's nick in another letter case is just a nick.
    const QStringList lookAlikes{
        QStringLiteral("system"), QStringLiteral("SYSTEM"),   QStringLiteral("System"),
        QString(mark) + "system", QString(mark) + mark + "x", QString(mark) + "anna",
    };
    // These come close to the names above but need no change: "systems" and "my system" merely
    // contain the server's name, and no letter case of "bot" matters, as the plug-in knows the bot
    // by its uid.
    const QStringList plain{QStringLiteral("bot"),        QStringLiteral("Bot"),
                            QStringLiteral("BOT"),        QStringLiteral("anna"),
                            QStringLiteral("systems"),    QStringLiteral("my system"),
                            QStringLiteral("anna") + mark};
    QSet<QString> handedOver;
    for (const QString &nick : lookAlikes + plain) {
        SCOPED_TRACE(nick.toStdString());
        const QString forPlugin = names.forPlugin(nick, false);
        EXPECT_FALSE(exemptAsTheBotOrTheServer(forPlugin, names.uid()));
        // The way back must give the exact nick, letter case and marks included, because the room
        // knows the occupant by that nick and a command from the plug-in has to reach the same
        // person.
        EXPECT_EQ(names.inRoom(forPlugin), nick);
        // This checks both directions: a plain nick must pass unchanged, and a look-alike must
        // not.
        EXPECT_EQ(forPlugin == nick, plain.contains(nick));
        handedOver.insert(forPlugin);
    }
    // Six look-alikes and seven plain nicks must give 13 different names. Were two of them equal,
    // the set would be smaller and the plug-in would take two occupants for one.
    EXPECT_EQ(handedOver.size(), lookAlikes.size() + plain.size());
    // The uid comes back as it is and not as the bot's nick: the object was built from the uid
    // alone and has no nick to give.
    EXPECT_EQ(names.inRoom(names.uid()), names.uid());

    // Only a stream that is not XML could bring a nick holding the uid.
    const QString holdingTheUid = QStringLiteral("x") + names.uid().toUpper();
    EXPECT_FALSE(exemptAsTheBotOrTheServer(names.forPlugin(holdingTheUid, false), names.uid()));
}
