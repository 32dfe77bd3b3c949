/*
 * Turns one event, the log entries it produced and the calls made during it into an explanation,
 * and renders that for a person or as JSON. explainEvent names each call through recogniseAction,
 * then searches the log for kick stanzas that were refused and slots each one among the calls
 * where its rule would have acted. The text and JSON writers both work from that finished
 * EventExplanation, so they show the same actions in the same order. Log bytes are read as
 * Latin-1, one byte to one character, while the event's own strings keep their full Unicode.
 */
#include "host/explain/explanation.h"

#include "host/io/json_text.h"
#include "services/log_lines.h"

#include <algorithm>
#include <iterator>

namespace {

bool hasLineEnd(const QByteArray &line) { return line.endsWith('\n'); }

// Every byte, a NUL too: Qt's conversion of a whole QByteArray would stop at the first.
QString latin1Text(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.constData(), bytes.size());
}

// Drops a single line feed at most. A carriage return in front of it stays in the text.
QString logLineText(const QByteArray &line)
{
    return latin1Text(hasLineEnd(line) ? line.left(line.size() - 1) : line);
}

QString headingText(const EventDescription &event)
{
    QString what;
    switch (event.type) {
    case RoomEvent::Type::End:
        what = QStringLiteral("after the last event");
        break;
    case RoomEvent::Type::Message:
        // All three values go into one arg() call, which replaces the markers in a single pass.
        // With chained calls, a "%2" typed in a nick would itself be taken for a marker.
        what = QStringLiteral("message from %1 in %2: %3")
                   .arg(shownOnOneLine(event.nick), shownOnOneLine(event.room),
                        shownOnOneLine(event.text));
        break;
    case RoomEvent::Type::Join:
        // The status is made a string first, because the arg() overload that takes several values
        // at once accepts only strings.
        what = QStringLiteral("%1 joins %2 with status %3")
                   .arg(shownOnOneLine(event.nick), shownOnOneLine(event.room),
                        QString::number(event.status));
        break;
    case RoomEvent::Type::Status:
        what = QStringLiteral("status of %1 in %2 changes to %3")
                   .arg(shownOnOneLine(event.nick), shownOnOneLine(event.room),
                        QString::number(event.status));
        break;
    case RoomEvent::Type::Settings:
        what = QStringLiteral("settings changed: ") +
               shownOnOneLine(event.settingKeys.join(QStringLiteral(", ")));
        break;
    case RoomEvent::Type::Protocol:
        what = QStringLiteral("protocol %1 with account %2")
                   .arg(shownOnOneLine(event.protocol), shownOnOneLine(event.uid));
        break;
    case RoomEvent::Type::Signal:
        what = QStringLiteral("signal %1 from %2")
                   .arg(shownOnOneLine(event.signal), shownOnOneLine(event.source));
        break;
    case RoomEvent::Type::Start:
    case RoomEvent::Type::Quit:
    case RoomEvent::Type::Unload:
        what = roomEventTypeName(event.type);
        break;
    }
    const QString at = eventPlace(event);
    return at.isEmpty() ? what : at + QStringLiteral(": ") + what;
}

// "line":N or "time":"T" and a comma; nothing for an event that has neither.
void appendPlaceMember(QByteArray &out, const EventDescription &event)
{
    // A positive line wins over a time, so at most one of the two is written. The comma is added
    // here because only this function knows whether there was a member to separate.
    if (event.line > 0) {
        out.append("\"line\":");
        out.append(QByteArray::number(event.line));
        out.append(',');
    } else if (!event.time.isEmpty()) {
        out.append("\"time\":");
        appendJsonString(out, event.time);
        out.append(',');
    }
}

// The event's own members, after the opening brace and before "log".
void appendEventMembers(QByteArray &out, const EventDescription &event)
{
    // "event" is written whatever the type, so the comma that may end the place member always has
    // something behind it. Members after "event" bring their own leading comma.
    appendPlaceMember(out, event);
    out.append("\"event\":");
    appendJsonString(out, roomEventTypeName(event.type));
    switch (event.type) {
    case RoomEvent::Type::Message:
        appendJsonMember(out, "room", event.room);
        appendJsonMember(out, "nick", event.nick);
        appendJsonMember(out, "text", event.text);
        break;
    case RoomEvent::Type::Join:
    case RoomEvent::Type::Status:
        appendJsonMember(out, "room", event.room);
        appendJsonMember(out, "nick", event.nick);
        appendJsonMember(out, "status", event.status);
        break;
    case RoomEvent::Type::Settings:
        out.append(",\"keys\":[");
        for (int index = 0; index < event.settingKeys.size(); ++index) {
            if (index > 0)
                out.append(',');
            appendJsonString(out, event.settingKeys.at(index));
        }
        out.append(']');
        break;
    case RoomEvent::Type::Protocol:
        appendJsonMember(out, "id", event.protocol);
        appendJsonMember(out, "uid", event.uid);
        break;
    case RoomEvent::Type::Signal:
        appendJsonMember(out, "source", event.source);
        appendJsonMember(out, "name", event.signal);
        break;
    case RoomEvent::Type::Start:
    case RoomEvent::Type::Quit:
    case RoomEvent::Type::Unload:
    case RoomEvent::Type::End:
        break;
    }
}

// The form a text takes in the 8-bit log.
QString loggedForm(const QString &text) { return latin1Text(text.toLatin1()); }

// A stanza's value with the references the plug-in writes resolved; any other "&" is
// kept as it stands.
QString loggedValue(const QByteArray &escaped)
{
    // Each reference ends at its semicolon and none is the beginning of another, so the order of
    // the rows does not affect which one matches.
    static const struct {
        QLatin1String reference;
        QChar resolved;
    } references[] = {
        {QLatin1String("&amp;"), QLatin1Char('&')},  {QLatin1String("&lt;"), QLatin1Char('<')},
        {QLatin1String("&gt;"), QLatin1Char('>')},   {QLatin1String("&quot;"), QLatin1Char('"')},
        {QLatin1String("&#9;"), QLatin1Char('\t')},  {QLatin1String("&#10;"), QLatin1Char('\n')},
        {QLatin1String("&#13;"), QLatin1Char('\r')},
    };
    const QString text = latin1Text(escaped);
    QString value;
    value.reserve(text.size());
    // One pass, and a resolved character is not looked at again: "&amp;lt;" gives "&" at position
    // 0, goes on at 5 and copies "lt;", so the value is "&lt;" and not an angle bracket.
    for (int at = 0; at < text.size();) {
        const auto known =
            std::find_if(std::begin(references), std::end(references), [&](const auto &candidate) {
                return text.midRef(at).startsWith(candidate.reference);
            });
        if (known == std::end(references)) {
            value += text.at(at++);
            continue;
        }
        value += known->resolved;
        at += known->reference.size();
    }
    return value;
}

// Looks at UTF-16 units. Refused are control characters below 0x20 other than tab, line feed and
// carriage return, a surrogate without its partner, and the units 0xFFFE and 0xFFFF. A complete
// surrogate pair is a character above U+FFFF, which XML allows.
bool holdsCharacterXmlCannotCarry(const QString &value)
{
    for (int index = 0; index < value.size(); ++index) {
        const QChar unit = value.at(index);
        if (unit.isHighSurrogate() && index + 1 < value.size() &&
            value.at(index + 1).isLowSurrogate()) {
            // Steps over the low half too; otherwise the next round would meet it alone and report
            // a valid pair as an error.
            ++index;
            continue;
        }
        const ushort code = unit.unicode();
        if ((code < 0x20 && code != '\t' && code != '\n' && code != '\r') || unit.isSurrogate() ||
            code >= 0xfffe)
            return true;
    }
    return false;
}

// Which of the values that went into the stanza kept it from being XML. A character that
// the 8-bit log turned into "?" is seen only in the event's own room and nick.
QString whyNoXml(const KickStanza &kick)
{
    QStringList holders;
    if (holdsCharacterXmlCannotCarry(kick.room))
        holders << QStringLiteral("the room");
    // The else below belongs to this test alone, so the room can be listed together with either
    // the nick or the reason. That gives two holders at most, which is why one "and" and the
    // choice between "holds" and "hold" are enough.
    if (holdsCharacterXmlCannotCarry(kick.nick))
        holders << QStringLiteral("the nick");
    // The reason names the nick: it holds such a character whenever the nick does.
    else if (holdsCharacterXmlCannotCarry(kick.reason))
        holders << QStringLiteral("the reason");
    // Reached when the log already has "?" in place of the character and the event cannot bring it
    // back, for instance when it stood in the reason alone, which is known only from the log.
    if (holders.isEmpty())
        return QStringLiteral(
            "the room, the nick or the reason holds a character XML cannot carry");
    return holders.join(QStringLiteral(" and ")) +
           (holders.size() == 1 ? QStringLiteral(" holds") : QStringLiteral(" hold")) +
           QStringLiteral(" a character XML cannot carry");
}

QString unsentKickLine(const EventDescription &event, const KickStanza &kick)
{
    const QString place = eventPlace(event);
    QString line = place.isEmpty() ? QString() : place + QStringLiteral(": ");
    // The seconds stay the text that was logged and are never parsed: exactly "0" is worded as a
    // kick, anything else as a ban for that time.
    if (kick.seconds == QLatin1String("0"))
        line += QStringLiteral("the kick of %1 from %2")
                    .arg(shownOnOneLine(kick.nick), shownOnOneLine(kick.room));
    else
        line += QStringLiteral("the ban of %1 from %2 for %3 s")
                    .arg(shownOnOneLine(kick.nick), shownOnOneLine(kick.room),
                         shownOnOneLine(kick.seconds));
    return line + QStringLiteral(" is no well-formed XML (") + whyNoXml(kick) +
           QStringLiteral("), so nothing was sent");
}

// After "rule": the place and the kick, as a sent kick's call has them.
void appendUnsentKick(QByteArray &out, const EventDescription &event, const KickStanza &kick)
{
    // Separates "rule" from what follows. appendPlaceMember ends with its own comma or writes
    // nothing, so "kick" can come straight after it in both cases.
    out.append(',');
    appendPlaceMember(out, event);
    out.append("\"kick\":{\"room\":");
    appendJsonString(out, kick.room);
    appendJsonMember(out, "nick", kick.nick);
    appendJsonMember(out, "seconds", kick.seconds);
    appendJsonMember(out, "reason", kick.reason);
    // Closes two objects: the kick's and the action's, which appendExplanationActions opened.
    out.append("}}");
}

// Takes the stanza by value because its room and nick may be exchanged for the event's own. The
// rules have to be looked up before that exchange, while the nick still has the 8-bit form in
// which the logged reason names it.
ExplainedAction unsentAction(const EventDescription &event, KickStanza kick,
                             const NoticeTexts &texts)
{
    ExplainedAction action;
    action.recognised.sanction = Sanction::Unsent;
    // Named by the reason as the log holds it, with the nick it names there.
    action.recognised.rules = texts.asLogged().kickRules(kick.reason, kick.nick);
    // Compares 8-bit forms: when the event's room would be logged as exactly this text, the
    // event's spelling replaces it and brings back characters that the log shows as "?". The nick
    // is treated alike below; a kick of somebody else does not match and stays as logged.
    if (loggedForm(event.room) == kick.room)
        kick.room = event.room;
    if (loggedForm(event.nick) == kick.nick)
        kick.nick = event.nick;
    // Set after the exchange, so the recognised action carries the same spelling of the nick as
    // the kick it describes.
    action.recognised.nick = kick.nick;
    action.recognised.seconds = kick.seconds;
    action.unsentKick = kick;
    return action;
}

// The banner reply comes first, then the rules in the order of GuardRule.
int runOrder(GuardRule rule) { return rule == GuardRule::BannerReply ? -1 : int(rule); }

// Each rule acts at most once on a message and the rules run in order, so an unsent kick
// stands before the first action of a rule that runs after its own. An action of no rule
// tells nothing; an unsent kick of no rule goes last.
int placeOfUnsent(const QList<ExplainedAction> &actions, const QList<GuardRule> &rules)
{
    if (rules.isEmpty())
        return actions.size();
    // A text can fit several rules. Taking the latest of the kick's rules here and the earliest of
    // the other action's below puts the kick in front only when that order holds for every pairing
    // of the two.
    int latest = runOrder(rules.first());
    for (const GuardRule rule : rules)
        latest = std::max(latest, runOrder(rule));
    // Example: a kick whose rules have the orders 2 and 4, against actions of the orders 1, 3 and
    // 5. Neither 1 nor 3 is above 4, but 5 is, so the kick goes to index 2. An action of the same
    // order stays in front of it.
    for (int index = 0; index < actions.size(); ++index) {
        const QList<GuardRule> &other = actions.at(index).recognised.rules;
        if (other.isEmpty())
            continue;
        int earliest = runOrder(other.first());
        for (const GuardRule rule : other)
            earliest = std::min(earliest, runOrder(rule));
        if (earliest > latest)
            return index;
    }
    return actions.size();
}

} // namespace

// Empty input gives an empty list, and a closing line feed adds no empty piece: "a\nb" becomes
// "a\n" and "b", while "a\n" stays one entry. Joining the pieces gives the input back.
QList<QByteArray> splitLogEntries(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    int start = 0;
    while (start < bytes.size()) {
        const int end = bytes.indexOf('\n', start);
        const int next = end < 0 ? bytes.size() : end + 1;
        lines.append(bytes.mid(start, next - start));
        start = next;
    }
    return lines;
}

// The calls keep the order in which they were made; the unsent kicks, which left no call behind,
// are then recovered from the log and inserted between them.
EventExplanation explainEvent(const EventDescription &event, const QList<QByteArray> &log,
                              const QList<PrintedCall> &calls, const NoticeTexts &texts)
{
    EventExplanation explanation;
    explanation.event = event;
    explanation.log = log;
    for (const PrintedCall &call : calls)
        explanation.actions.append(
            {recogniseAction(call, event.nick, event.text, texts), call.printed});
    // Kicks inserted earlier take part in the next search. As placeOfUnsent needs a strictly later
    // rule, two unsent kicks of the same rule keep the order of the log.
    for (const QByteArray &entry : log) {
        KickStanza kick;
        if (!readUnsentKick(entry, &kick))
            continue;
        const ExplainedAction action = unsentAction(event, kick, texts);
        explanation.actions.insert(placeOfUnsent(explanation.actions, action.recognised.rules),
                                   action);
    }
    return explanation;
}

// Checks the entry from its end backwards, then reads the stanza piece by piece against its fixed
// text. The values gather in a local KickStanza, so a mismatch halfway leaves the caller's one
// untouched.
bool readUnsentKick(const QByteArray &entry, KickStanza *kick)
{
    static const QByteArray refused(LogLine::kickStanzaRefused);
    static const QByteArray opening("<p to=\"");
    // The stanza is logged without a line feed, so splitLogEntries leaves it in one entry with the
    // refusal behind it. This test turns down other entries cheaply.
    if (!entry.endsWith(refused))
        return false;
    const QByteArray stanza = entry.left(entry.size() - refused.size());
    // No value holds a "<" or a quote of its own (the plug-in writes references for
    // them): the stanza begins at the last opening and each value ends at a quote.
    int at = stanza.lastIndexOf(opening);
    if (at < 0)
        return false;
    at += opening.size();
    KickStanza read;
    // Each row pairs a value's destination with the exact text that must follow it, starting at
    // the closing quote. The rows have to stay in the stanza's order, since each one starts where
    // the last one ended.
    const struct {
        QString *value;
        QByteArray after;
    } parts[] = {
        {&read.room, "\"><x><i rs=\""},
        {&read.reason, "\" ex=\""},
        {&read.seconds, "\" i=\""},
        {&read.nick, "\" a=\"4\"/></x></p>"},
    };
    for (const auto &part : parts) {
        // Example: with the opening at 0, the room starts at 7. If it takes 5 bytes, its quote is
        // at 12, and the 12 bytes of fixed text from there make the reason start at 24.
        const int end = stanza.indexOf('"', at);
        // mid() returns fewer bytes near the end of the stanza, so a stanza that is cut short
        // compares unequal here.
        if (end < 0 || stanza.mid(end, part.after.size()) != part.after)
            return false;
        *part.value = loggedValue(stanza.mid(at, end - at));
        at = end + part.after.size();
    }
    // The refusal must follow the stanza directly; with other bytes in between, the entry is not
    // taken for an unsent kick.
    if (at != stanza.size())
        return false;
    *kick = read;
    return true;
}

QString explanationHeading(const EventDescription &event) { return headingText(event); }

// The log lines are gathered as a QString and converted to UTF-8 once. After that only bytes are
// appended, because a printed call is already bytes and has to go out unchanged.
QByteArray explanationBody(const EventExplanation &explanation, const QByteArray &indent)
{
    QString text;
    const QString shownIndent = QString::fromLatin1(indent);
    for (const QByteArray &line : explanation.log) {
        text += shownIndent;
        text += hasLineEnd(line) ? QLatin1String("log: ") : QLatin1String("log, no line end: ");
        text += shownOnOneLine(logLineText(line)) + QLatin1Char('\n');
    }
    QByteArray out = text.toUtf8();
    for (const ExplainedAction &action : explanation.actions) {
        out.append(indent);
        out.append(sanctionName(action.recognised.sanction).toUtf8());
        out.append(" (");
        out.append(guardRuleNames(action.recognised.rules).toUtf8());
        out.append("): ");
        // An unsent kick has no printed call, so its line is worded from the stanza and the
        // event's place.
        if (action.recognised.sanction == Sanction::Unsent)
            out.append(unsentKickLine(explanation.event, action.unsentKick).toUtf8());
        else
            out.append(action.printed);
        out.append('\n');
    }
    return out;
}

QByteArray explanationText(const EventExplanation &explanation)
{
    return (headingText(explanation.event) + QLatin1Char('\n')).toUtf8() +
           explanationBody(explanation, "  ");
}

void appendExplanationEvent(QByteArray &out, const EventDescription &event)
{
    appendEventMembers(out, event);
}

void appendExplanationLog(QByteArray &out, const QList<QByteArray> &log)
{
    // Entries keep their line feed here, unlike in the text form, so a reader of the JSON can
    // still tell an entry that had no line end.
    out.append("\"log\":[");
    for (int index = 0; index < log.size(); ++index) {
        if (index > 0)
            out.append(',');
        appendJsonString(out, latin1Text(log.at(index)));
    }
    out.append(']');
}

void appendExplanationActions(QByteArray &out, const EventExplanation &explanation)
{
    out.append("\"actions\":[");
    for (int index = 0; index < explanation.actions.size(); ++index) {
        const ExplainedAction &action = explanation.actions.at(index);
        if (index > 0)
            out.append(',');
        out.append("{\"sanction\":");
        appendJsonString(out, sanctionName(action.recognised.sanction));
        out.append(",\"rule\":");
        // An action of no rule gets the JSON value null rather than a string, so it cannot be
        // mistaken for a rule's name.
        if (action.recognised.rules.isEmpty())
            out.append("null");
        else
            appendJsonString(out, guardRuleNames(action.recognised.rules));
        // The call's own object follows, its members merged into this one.
        if (action.recognised.sanction == Sanction::Unsent) {
            appendUnsentKick(out, explanation.event, action.unsentKick);
        } else if (action.printed.startsWith('{') && action.printed.size() > 2) {
            // The call's opening brace is dropped and its closing brace ends the action: {"a":1}
            // is appended as ,"a":1}. The size test keeps out the empty object, which would leave
            // a comma with no member behind it.
            out.append(',');
            out.append(action.printed.mid(1));
        } else {
            // For an empty object, or text that is no object, the action holds only "sanction" and
            // "rule".
            out.append('}');
        }
    }
    out.append(']');
}

QByteArray explanationJson(const EventExplanation &explanation)
{
    QByteArray out("{");
    appendEventMembers(out, explanation.event);
    out.append(',');
    appendExplanationLog(out, explanation.log);
    out.append(',');
    appendExplanationActions(out, explanation);
    out.append("}\n");
    return out;
}

// Compares what was done, not the event's place or its log. For a call that was made the kick's
// fields are empty on both sides, so they make a difference only between unsent kicks.
bool sameAction(const ExplainedAction &a, const ExplainedAction &b)
{
    const RecognisedAction &first = a.recognised;
    const RecognisedAction &second = b.recognised;
    return first.sanction == second.sanction && first.rules == second.rules &&
           first.nick == second.nick && first.seconds == second.seconds && a.printed == b.printed &&
           a.unsentKick.room == b.unsentKick.room && a.unsentKick.nick == b.unsentKick.nick &&
           a.unsentKick.seconds == b.unsentKick.seconds &&
           a.unsentKick.reason == b.unsentKick.reason;
}

bool sameActions(const QList<ExplainedAction> &a, const QList<ExplainedAction> &b)
{
    // This form of std::equal takes both ends, so lists of different length are unequal. The order
    // counts as well: the same actions in another order are not the same.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameAction);
}

QString eventPlace(const EventDescription &event)
{
    // Empty for an event with neither a line nor a time; callers test for that before they add a
    // colon.
    if (event.line > 0)
        return QStringLiteral("line ") + QString::number(event.line);
    return shownOnOneLine(event.time);
}

bool isRoomMessage(const EventDescription &event)
{
    return event.type == RoomEvent::Type::Message ||
           (event.type == RoomEvent::Type::Signal &&
            event.signal == QLatin1String("conference_message_received"));
}
