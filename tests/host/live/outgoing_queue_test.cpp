// The output queue on its own: which stanza goes out next, what a full queue drops, and
// how the live output reports a drop.
#include "host/live/outgoing_queue.h"

#include "host/live/live_output.h"
#include "tests/host/live/captured_console.h"
#include "tests/support/qt_printers.h"

#include <QXmppMessage.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// One step of a test: a stanza to put into the queue. The label becomes the stanza's id, so what
// was dropped and what was sent can be compared as plain lists of labels. The size is stated
// rather than measured, which keeps the sums in the tables easy to follow.
struct Push {
    const char *label; // the stanza's id
    OutgoingKind kind;
    qint64 bytes;
};

// Builds the entry that push() takes over, the stanza moved into it. Its bytes are the stated
// ones, not the message's real size.
QueuedStanza entry(const Push &push)
{
    auto message = std::make_unique<QXmppMessage>();
    message->setId(QLatin1String(push.label));
    QueuedStanza queued;
    queued.stanza = std::move(message);
    queued.kind = push.kind;
    queued.bytes = push.bytes;
    return queued;
}

QStringList labels(const std::vector<QueuedStanza> &entries)
{
    QStringList ids;
    for (const QueuedStanza &queued : entries)
        ids << queued.stanza->id();
    return ids;
}

constexpr OutgoingKind message = OutgoingKind::RoomMessage;
constexpr OutgoingKind kick = OutgoingKind::Kick;
constexpr OutgoingKind ban = OutgoingKind::Ban;
constexpr OutgoingKind lift = OutgoingKind::Lift;
constexpr OutgoingKind retraction = OutgoingKind::Retraction;
constexpr OutgoingKind presence = OutgoingKind::Presence;

} // namespace

// Three ranks show in these cases: presences first, then kicks, bans, lifts and retractions
// together in order of arrival, then room messages. Room is made from the lowest rank up, newest
// first, and only at the cost of a lower rank than the newcomer's.
TEST(OutgoingQueue, GoesOutByPriorityInOrderAndDropsWhatDoesNotFit)
{
    // Worked through for the kick of 150 into a full 300: without m3 it would be 200 + 150 = 350,
    // still too much; without m2 as well it is 250, so m1 stays. For the ban of 250, dropping m1
    // would still leave 200 + 250 = 450, so m1 is kept and the ban itself is dropped.
    static const struct {
        const char *name;
        // The bound itself still fits: three stanzas of 100 fill a queue of 300 without a drop.
        qint64 maxBytes;
        std::vector<Push> pushes;
        QStringList dropped; // in the order dropped
        QStringList sent;    // in the order popped
    } cases[] = {
        {"a kick after warnings goes first",
         10000,
         {{"m1", message, 100}, {"m2", message, 100}, {"m3", message, 100}, {"k1", kick, 100}},
         {},
         {"k1", "m1", "m2", "m3"}},
        {"moderation in the order it came, after the session's presences",
         10000,
         {{"m1", message, 100},
          {"k1", kick, 100},
          {"b1", ban, 100},
          {"p1", presence, 100},
          {"l1", lift, 100},
          {"r1", retraction, 100},
          {"k2", kick, 100},
          {"p2", presence, 100},
          {"m2", message, 100}},
         {},
         {"p1", "p2", "k1", "b1", "l1", "r1", "k2", "m1", "m2"}},
        {"a warning that does not fit is dropped, the earlier ones stay",
         300,
         {{"m1", message, 100}, {"m2", message, 100}, {"m3", message, 100}, {"m4", message, 1}},
         {"m4"},
         {"m1", "m2", "m3"}},
        {"a kick makes room by dropping the newest warnings",
         300,
         {{"m1", message, 100}, {"m2", message, 100}, {"m3", message, 100}, {"k1", kick, 150}},
         {"m3", "m2"},
         {"k1", "m1"}},
        {"a warning never makes room: a queue full of kicks drops it",
         300,
         {{"k1", kick, 100}, {"k2", kick, 100}, {"k3", kick, 100}, {"m1", message, 100}},
         {"m1"},
         {"k1", "k2", "k3"}},
        {"kicks drop kicks only when nothing of lower priority is left to give way",
         300,
         {{"k1", kick, 100},
          {"k2", kick, 100},
          {"m1", message, 100},
          {"k3", kick, 100},
          {"k4", kick, 100}},
         {"m1", "k4"},
         {"k1", "k2", "k3"}},
        {"nothing gives way for a stanza that would not fit even then",
         300,
         {{"k1", kick, 200}, {"m1", message, 100}, {"b1", ban, 250}},
         {"b1"},
         {"k1", "m1"}},
        {"a presence makes room among moderation and messages, lowest first",
         300,
         {{"k1", kick, 100}, {"m1", message, 100}, {"k2", kick, 100}, {"p1", presence, 150}},
         {"m1", "k2"},
         {"p1", "k1"}},
        {"an empty queue takes a stanza larger than the bound, which gives way to a kick",
         100,
         {{"m1", message, 500}, {"m2", message, 10}, {"k1", kick, 10}, {"k2", kick, 500}},
         {"m2", "m1", "k2"},
         {"k1"}},
    };
    for (const auto &c : cases) {
        OutgoingQueue queue(c.maxBytes);
        std::vector<QueuedStanza> dropped;
        qint64 keptBytes = 0;
        for (const Push &push : c.pushes) {
            // Added before the push, because a stanza that is turned away comes back among the
            // dropped and is subtracted again: m4 gives 300 + 1 - 1 = 300.
            keptBytes += push.bytes;
            for (QueuedStanza &gone : queue.push(entry(push))) {
                keptBytes -= gone.bytes;
                // Moved, since a dropped entry carries its stanza with it; its size has been read
                // by then.
                dropped.push_back(std::move(gone));
            }
            EXPECT_EQ(queue.bytes(), keptBytes) << c.name << " after " << push.label;
        }
        EXPECT_EQ(labels(dropped), c.dropped) << c.name;
        EXPECT_EQ(queue.count(), c.sent.size()) << c.name;
        std::vector<QueuedStanza> sent;
        while (!queue.isEmpty())
            sent.push_back(queue.pop());
        EXPECT_EQ(labels(sent), c.sent) << c.name;
        // The byte count has to fall with each pop, or an emptied queue would go on refusing
        // stanzas.
        EXPECT_EQ(queue.bytes(), 0) << c.name;
    }
}

TEST(OutgoingQueue, TakingAllEmptiesItInTheOrderItWouldHaveSent)
{
    OutgoingQueue queue;
    for (const Push &push :
         {Push{"m1", message, 10}, Push{"l1", lift, 10}, Push{"p1", presence, 10}})
        EXPECT_TRUE(queue.push(entry(push)).empty());
    // Pushed lowest rank first, so the expected order is the exact reverse of arrival.
    EXPECT_EQ(labels(queue.takeAll()), (QStringList{"p1", "l1", "m1"}));
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.bytes(), 0);
    // Popping an empty queue is allowed and yields an entry without a stanza.
    EXPECT_EQ(queue.pop().stanza, nullptr);
    // Emptied, it takes its full bound again.
    EXPECT_TRUE(queue.push(entry({"m2", message, OutgoingQueue::defaultMaxBytes})).empty());
    // m2 alone fills the bound exactly, so a single byte more is turned away, and it is the
    // newcomer that comes back.
    EXPECT_EQ(labels(queue.push(entry({"m3", message, 1}))), QStringList{"m3"});
}

TEST(OutgoingQueue, ASizeIsTheStanzaAsSent)
{
    QXmppMessage shortOne(QString(), QStringLiteral("r@m"), QStringLiteral("hi"));
    QXmppMessage longOne(QString(), QStringLiteral("r@m"), QString(1000, QLatin1Char('x')));
    const qint64 shortSize = serializedSize(shortOne);
    EXPECT_GT(shortSize, 2);
    // Only the bodies differ, 1000 characters against the 2 of "hi", so the rest of the stanza
    // cancels out.
    EXPECT_EQ(serializedSize(longOne) - shortSize, 998);
    // Escaped as it goes out.
    QXmppMessage escaped(QString(), QStringLiteral("r@m"), QStringLiteral("<>"));
    // "<>" grows to the 8 bytes of its two entities; less the 2 of "hi", the stanza is 6 bytes
    // longer than the short one.
    EXPECT_EQ(serializedSize(escaped), shortSize + QByteArray("&lt;&gt;").size() - 2);
}

TEST(OutgoingQueue, KindsAreNamedAsTheOutputShowsThem)
{
    // These words reach the operator as the kind of a dropped stanza, so changing one changes the
    // output.
    static const struct {
        OutgoingKind kind;
        const char *name;
    } cases[] = {{presence, "presence"},     {kick, "kick"},      {ban, "ban"}, {lift, "lift"},
                 {retraction, "retraction"}, {message, "message"}};
    for (const auto &c : cases)
        EXPECT_EQ(kindName(c.kind), QLatin1String(c.name)) << c.name;
}

TEST(LiveOutputKinds, ADroppedStanzaInBothFormats)
{
    // A fresh console for each format, so the single expected line also shows that one drop prints
    // one line.
    for (const auto format : {CallOutput::Format::Text, CallOutput::Format::Jsonl}) {
        CapturedConsole printed;
        CallOutput calls(format, printed.console());
        LiveOutput output(calls, printed.console(), QStringLiteral("guard"));
        // The 7 is the running total of drops, not the number lost this time; both formats show
        // it.
        output.dropped(QStringLiteral("message"), QStringLiteral("r@m"), 7);
        const QString expected =
            format == CallOutput::Format::Text
                ? QStringLiteral("TIME: xmpp/guard dropped a message to r@m: the output queue "
                                 "is full (7 dropped so far)")
                : QStringLiteral("{\"time\":\"TIME\",\"action\":\"dropped\",\"room\":\"r@m\","
                                 "\"stanza\":\"message\",\"dropped\":7}");
        EXPECT_EQ(printed.takeLines(), QStringList{expected});
    }
}
