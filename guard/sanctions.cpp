#include "guard/sanctions.h"

#include "guard/message_context.h"
#include "guard/notices.h"

#include "registers/warned_register.h"
#include "services/diagnostic_log.h"
#include "services/log_lines.h"

#include "vesk_plugin.h"
#include "vesk_xml.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The units below "?" that a value must hold as references.
constexpr quint64 referencedUnits =
    (quint64(1) << '&') | (quint64(1) << '<') | (quint64(1) << '>') | (quint64(1) << '"') |
    (quint64(1) << '\t') | (quint64(1) << '\n') | (quint64(1) << '\r');

QLatin1String referenceTo(ushort unit)
{
    switch (unit) {
    case '&':
        return QLatin1String("&amp;");
    case '<':
        return QLatin1String("&lt;");
    case '>':
        return QLatin1String("&gt;");
    case '"':
        return QLatin1String("&quot;");
    // A parser would turn these into blanks inside an attribute value.
    case '\t':
        return QLatin1String("&#9;");
    case '\n':
        return QLatin1String("&#10;");
    default:
        return QLatin1String("&#13;");
    }
}

bool needsReference(ushort unit) { return unit < 64 && ((referencedUnits >> unit) & 1) != 0; }

// The first unit from `at` on that needs a reference, or `end`.
const QChar *nextReferenced(const QChar *at, const QChar *end)
{
#if defined(__SSE2__)
    // Eight units at a time, each compared with the seven at once.
    const __m128i referenced[] = {_mm_set1_epi16('&'), _mm_set1_epi16('<'),  _mm_set1_epi16('>'),
                                  _mm_set1_epi16('"'), _mm_set1_epi16('\t'), _mm_set1_epi16('\n'),
                                  _mm_set1_epi16('\r')};
    for (; end - at >= 8; at += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        __m128i found = _mm_cmpeq_epi16(units, referenced[0]);
        for (int which = 1; which < 7; ++which)
            found = _mm_or_si128(found, _mm_cmpeq_epi16(units, referenced[which]));
        const int lanes = _mm_movemask_epi8(found);
        if (lanes != 0)
            return at + __builtin_ctz(unsigned(lanes)) / 2;
    }
#endif
    while (at != end && !needsReference(at->unicode()))
        ++at;
    return at;
}

// The stanza's own parts are UTF-16 already: one copy each, no conversion.
void appendText(QString &out, QStringView text) { out.append(text.data(), int(text.size())); }

// The characters that need no reference are appended a run at a time.
void appendEscaped(QString &out, QStringView value)
{
    const QChar *run = value.data();
    const QChar *end = run + value.size();
    for (const QChar *at = nextReferenced(run, end); at != end; at = nextReferenced(run, end)) {
        out.append(run, int(at - run));
        out += referenceTo(at->unicode());
        run = at + 1;
    }
    out.append(run, int(end - run));
}

} // namespace

void SendWarning(const MessageContext &context, const QString &text)
{
    context.protocol->sendConferenceMessage(context.connection, context.roomId, text,
                                            warnFormats(context.warningFontSize));
}

namespace {

// The stanza with a reason that `forEachReasonPart` hands over part by part, each
// escaped in turn.
template <typename ForEachReasonPart>
QString stanzaOf(const QString &room, const QString &nick,
                 const ForEachReasonPart &forEachReasonPart, const QString &banSeconds)
{
    int reasonSize = 0;
    forEachReasonPart([&](QStringView part) { reasonSize += int(part.size()); });
    QString stanza;
    stanza.reserve(48 + room.size() + nick.size() + reasonSize + banSeconds.size());
    appendText(stanza, u"<p to=\"");
    appendEscaped(stanza, room);
    appendText(stanza, u"\"><x><i rs=\"");
    forEachReasonPart([&](QStringView part) { appendEscaped(stanza, part); });
    appendText(stanza, u"\" ex=\"");
    appendEscaped(stanza, banSeconds);
    appendText(stanza, u"\" i=\"");
    appendEscaped(stanza, nick);
    appendText(stanza, u"\" a=\"4\"/></x></p>");
    return stanza;
}

void sendStanza(const MessageContext &context, const QString &stanza)
{
    VeskXmlNode node(QString(), QString(), nullptr);
    const bool wellFormed = node.setContent(stanza);
    // The stanza goes into the log with no line end: the next line continues it.
    writeLogLatin1(stanza);
    if (wellFormed)
        context.protocol->sendXml(context.connection, &node);
    else
        writeLog(LogLine::kickStanzaRefused);
}

} // namespace

QString kickStanza(const QString &room, const QString &nick, const QString &reason,
                   const QString &banSeconds)
{
    return stanzaOf(
        room, nick, [&](auto &&take) { take(QStringView(reason)); }, banSeconds);
}

void SendKick(const MessageContext &context, const QString &reason)
{
    sendStanza(context,
               kickStanza(context.roomId, context.nick, reason, readBanSeconds(*context.plugin)));
}

void SendKick(const MessageContext &context, const NoticeReason &reason)
{
    const auto forEachReasonPart = [&](auto &&take) {
        forEachNoticePart(context.infoBanner, context.nick, reason.settingText, take);
    };
    sendStanza(context, stanzaOf(context.roomId, context.nick, forEachReasonPart,
                                 readBanSeconds(*context.plugin)));
}

QString ruleNotice(const MessageContext &context, const QString &settingText)
{
    return noticeText(context.infoBanner, context.nick, settingText);
}

void KickFor(const MessageContext &context, NoticeRule rule)
{
    SendKick(context, NoticeReason{readKickText(*context.plugin, rule)});
}

void WarnOrKick(const MessageContext &context, NoticeRule rule, const char *warnedLine,
                const char *notWarnedLine)
{
    if (!context.settings.warnFirst) {
        KickFor(context, rule);
        return;
    }
    if (FindWarned(context.nick) < 0) {
        writeLog(notWarnedLine);
        SendWarning(context, ruleNotice(context, readWarningText(*context.plugin, rule)));
        AddWarned(context.nick);
        return;
    }
    // The second lookup reads the entry back; it writes its found-line again.
    FindWarned(context.nick);
    writeLog(warnedLine);
    KickFor(context, rule);
    RemoveWarned(context.nick);
}
