// Explanations and summaries carried between processes: what is written comes back the
// same, and a stream that ends early or stands at another event is refused.

#include "tests/support/qt_printers.h"

#include "host/explain/explanation_record.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// Writes explanations and run summaries to a QDataStream and reads them back, whole and cut short.
// kickedMessage supplies one explanation with a ban that was sent and a kick that was not, and
// written turns it into bytes with or without its log. The reader is given the event it expects
// next and refuses a record of another one, so two processes that replay the same transcript
// notice when they fall out of step.
EventExplanation kickedMessage()
{
    EventExplanation explanation;
    explanation.event.type = RoomEvent::Type::Message;
    explanation.event.line = 7;
    // The byte 0xB9 on its own is not valid UTF-8, so the log survives only if it is carried as
    // raw bytes and not as text.
    explanation.log = {"CONF_MSG_RECVD signal \n", "<p to=\"lobby\">\xb9</p>"};
    ExplainedAction sent;
    sent.recognised.sanction = Sanction::Ban;
    sent.recognised.rules = {GuardRule::Links, GuardRule::Keywords};
    sent.recognised.nick = QStringLiteral("\u017caba");
    sent.recognised.seconds = QStringLiteral("300");
    sent.printed = "line 7: sim/me kicks ...";
    ExplainedAction unsent;
    unsent.recognised.sanction = Sanction::Unsent;
    unsent.unsentKick = {QStringLiteral("lobby"), QStringLiteral("ev\u0001e"), QStringLiteral("0"),
                         QStringLiteral("reason")};
    explanation.actions = {sent, unsent};
    return explanation;
}

QByteArray written(const EventExplanation &explanation, bool withLog)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    writeExplanation(out, explanation, withLog);
    return bytes;
}

TEST(ExplanationRecordTest, AnExplanationComesBackWhole)
{
    const EventExplanation original = kickedMessage();
    for (const bool withLog : {true, false}) {
        QDataStream in(written(original, withLog));
        EventExplanation read;
        ASSERT_TRUE(readExplanation(in, original.event, &read)) << withLog;
        // A log left out in writing reads back as an empty list, while the actions have to be the
        // same either way.
        EXPECT_EQ(read.log, withLog ? original.log : QList<QByteArray>()) << withLog;
        EXPECT_TRUE(sameActions(read.actions, original.actions)) << withLog;
        EXPECT_EQ(read.actions.at(0).recognised.rules, original.actions.at(0).recognised.rules);
        EXPECT_EQ(read.actions.at(1).unsentKick.nick, QStringLiteral("ev\u0001e"));
    }
}

TEST(ExplanationRecordTest, AnotherEventOrACutStreamIsRefused)
{
    const EventExplanation original = kickedMessage();
    const QByteArray bytes = written(original, true);
    // One event differs only in its line, 8 instead of 7, and the other only in its type, so both
    // parts must be compared.
    EventDescription otherLine = original.event;
    otherLine.line = 8;
    EventDescription otherType = original.event;
    otherType.type = RoomEvent::Type::Join;
    for (const EventDescription &event : {otherLine, otherType}) {
        QDataStream in(bytes);
        EventExplanation read;
        EXPECT_FALSE(readExplanation(in, event, &read)) << event.line;
    }
    // Cuts at nothing at all, early in the record and one byte before its end. The last shows that
    // a nearly complete record is refused too, and that no actions read up to then are left in the
    // result.
    for (const int cut : {0, 5, int(bytes.size()) - 1}) {
        QDataStream in(bytes.left(cut));
        EventExplanation read;
        EXPECT_FALSE(readExplanation(in, original.event, &read)) << cut;
        EXPECT_TRUE(read.actions.isEmpty()) << cut;
    }
}

TEST(ExplanationRecordTest, ASummaryComesBackWithItsTables)
{
    // The second row has no rule and counts 7 other actions; an empty rule list has to survive the
    // trip as well.
    const QList<RuleSummary> rules{{{GuardRule::Links}, {1, 2, 3, {{"300", 4}}, 5, 6}},
                                   {{}, {0, 0, 0, {}, 7, 0}}};
    NickSummary ola;
    ola.nick = QStringLiteral("ola");
    ola.messages = 9;
    ola.screened = 8;
    ola.unguarded = 1;
    ola.sanctions.kicks = 3;
    const RunSummary original(14, rules, {ola});
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    writeSummary(out, original);
    QDataStream in(bytes);
    RunSummary read;
    ASSERT_TRUE(readSummary(in, &read));
    // Comparing both printed forms covers the tables as a user sees them, without going through
    // the fields one at a time.
    EXPECT_EQ(read.text(), original.text());
    EXPECT_EQ(read.json(), original.json());

    QDataStream cut(bytes.left(bytes.size() - 2));
    EXPECT_FALSE(readSummary(cut, &read));
}

} // namespace
