// Replays a stream of host events, decoded from the fuzzer's input, through the
// plug-in in-process, and after every event checks what the plug-in did against what
// it may do:
// - every stanza sent is a kick stanza an XML parser reads back as exactly the
//   message's room and nick, a notice reason and the chosen ban time;
// - every room message sent is the "bot.info" reply or a notice for the sender, in
//   the warning format;
// - the log holds only the plug-in's fixed lines and stanzas, its stanzas are the ones
//   sent (or marked as not XML), and a stanza is refused only for a value that cannot
//   be XML;
// - warnedDb never holds an empty nick or a nick twice; adminDb holds admins only;
// - the keywords found in a message are the words QString's case-blind contains finds.
// Keyword and room lists may be long ones drawn from a few bytes: thousands of words
// in a mix of scripts (Polish, CJK, Hangul, Cyrillic, Greek, emoji and cased letters
// outside the BMP, lone surrogates), so that the matcher's size and the room gate meet
// lists larger than input bytes could spell.
// A violation aborts, so libFuzzer keeps the input.

#include "fuzz/keyword_findings_check.h"
#include "fuzz/log_entries.h"
#include "fuzz/plugin_harness.h"
#include "fuzz/violation.h"

#include "harness/host_play.h"
#include "host/session/kick_stanza_reader.h"
#include "list_text/keyword_words.h"
#include "plugin/kestrix_plugin.h"
#include "registers/admin_register.h"
#include "registers/warned_register.h"
#include "services/diagnostic_log.h"
#include "services/settings_keys.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QSet>
#include <QStringList>

#include <utility>

namespace {

PluginHarness &harness()
{
    // Never destroyed: the protocols must outlive every handler the plug-in might run.
    static PluginHarness *instance = new PluginHarness;
    return *instance;
}

const char *const settingKeys[] = {
    SettingKey::rooms,
    SettingKey::floodSet,
    SettingKey::floodInterval,
    SettingKey::banTime,
    SettingKey::warnFirst,
    SettingKey::warningFontSize,
    SettingKey::banNickLinks,
    SettingKey::nickLinkKickText,
    SettingKey::banLinks,
    SettingKey::linkKickText,
    SettingKey::linkWarningText,
    SettingKey::banKeywords,
    SettingKey::keywordKickText,
    SettingKey::keywordWarningText,
    SettingKey::keywordList,
    SettingKey::fontSizeSet,
    SettingKey::fontSizeMin,
    SettingKey::fontSizeMax,
    SettingKey::fontSizeKickText,
    SettingKey::fontSizeWarningText,
};

const char *const kickTextKeys[] = {SettingKey::fontSizeKickText, SettingKey::linkKickText,
                                    SettingKey::keywordKickText, SettingKey::nickLinkKickText};
const char *const warningTextKeys[] = {SettingKey::fontSizeWarningText, SettingKey::linkWarningText,
                                       SettingKey::keywordWarningText};

// A text as code units, for messages about texts that print alike.
QString shown(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('\\'))
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

VeskField setting(const char *key) { return kestrixPlugin.getPluginPref(QString::fromLatin1(key)); }

QString banSecondsFor(const QString &id)
{
    static const char *const seconds[] = {"0",      "60",      "300",     "600",
                                          "900",    "1800",    "3600",    "86400",
                                          "604800", "1209600", "1814400", "2419200"};
    for (int n = 0; n < 12; ++n) {
        if (id == QString::number(n))
            return QString::fromLatin1(seconds[n]);
    }
    return QStringLiteral("0");
}

// Pieces that make the rules, the gates and the escaping fire more often than random
// bytes would.
QStringList textPieces()
{
    QStringList pieces;
    for (const char *piece : {"bot.info",
                              "www.",
                              "http://",
                              "https://",
                              "ftp://",
                              "WwW.",
                              "HTTPS://",
                              "http:/",
                              "me",
                              "ME",
                              "Ola",
                              "system",
                              "lobby",
                              "lobby2",
                              "chess",
                              ",",
                              " ",
                              "\t",
                              "\n",
                              "\r",
                              "\v",
                              "\f",
                              "&",
                              "<",
                              ">",
                              "\"",
                              "'",
                              "&amp;",
                              "&#10;",
                              "]]>",
                              "<p to=\"",
                              "/></x></p>",
                              "Niepoprawny node ! \n",
                              "checking font size \n"})
        pieces << QString::fromLatin1(piece);
    pieces << QStringLiteral("/" KESTRIX_CHAT_DOMAIN "/regulamin-czat.html")
           << QStringLiteral("/" KESTRIX_CHAT_DOMAIN "/regulamin-czat.html").toUpper();
    for (ushort unit :
         {0x00a0, 0x0085, 0x2028, 0x2029, 0x3000, 0x0105, 0x0104, 0x0142, 0x0141, 0x00df, 0x1e9e,
          0x0130, 0x0131, 0xfb00, 0x0001, 0x0000, 0xfffe, 0xffff, 0xd800, 0xdc00, 0x001f, 0x007f})
        pieces << QString(QChar(unit));
    pieces << QString::fromUtf8("\xf0\x9f\x98\x80") << QString::fromUtf8("\xf4\x8f\xbf\xbf");
    return pieces;
}

// Every character the stanza must escape, in one text.
QString awkwardText() { return QStringLiteral("t\tn\nr\r&<>\"'"); }

// Characters of the scripts set in a mask, drawn by splitmix64 from a seed: long lists
// and texts from a few input bytes, the same for the same bytes.
class ScriptDraw {
public:
    ScriptDraw(uint8_t scripts, uint32_t seed)
        : m_scripts(scripts == 0 ? 1 : scripts)
        , m_state(seed)
    {}

    // Scripts by bit: 0 Polish letters and letters of unusual folding, 1 CJK, 2 Hangul,
    // 3 Cyrillic and Greek, 4 emoji, 5 cased letters outside the BMP (Deseret, Adlam),
    // 6 CJK extension B, 7 lone surrogates.
    void appendCharacter(QString *text)
    {
        static const QString letters = QString::fromUtf8("aąbcćdeęłńóśźżAĄCĆĘŁŃÓŚŹŻßẞİıſKΣσςǅﬀ");
        static const struct {
            char32_t first;
            char32_t count;
        } ranges[] = {{0, 0},           {0x4e00, 0x5200}, {0xac00, 11172},  {0x370, 0x190},
                      {0x1f300, 0x900}, {0x10400, 0x50},  {0x20000, 42720}, {0xd800, 0x800}};
        int script = int(next() % 8);
        while ((m_scripts >> script & 1) == 0)
            script = (script + 1) % 8;
        if (script == 0) {
            *text += letters.at(int(next() % uint64_t(letters.size())));
            return;
        }
        char32_t c = ranges[script].first + char32_t(next() % ranges[script].count);
        if (script == 5 && next() % 2)
            c = 0x1e900 + char32_t(next() % 0x44);
        if (script == 7)
            *text += QChar(char16_t(c));
        else
            *text += QString::fromUcs4(&c, 1);
    }

    QString word(int maxCharacters)
    {
        QString word;
        for (int n = 1 + int(next() % uint64_t(maxCharacters)); n > 0; --n)
            appendCharacter(&word);
        return word;
    }

    uint64_t next()
    {
        m_state += 0x9e3779b97f4a7c15ull;
        uint64_t z = m_state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }

private:
    uint8_t m_scripts;
    uint64_t m_state;
};

class EventStream {
public:
    explicit EventStream(FuzzedDataProvider &input)
        : m_input(input)
    {}

    QString text(int maxPieces = 6)
    {
        static const QStringList pieces = textPieces();
        QString result;
        const int count = m_input.ConsumeIntegralInRange(0, maxPieces);
        for (int n = 0; n < count && m_input.remaining_bytes() > 0; ++n) {
            switch (m_input.ConsumeIntegralInRange(0, 6)) {
            case 0:
            case 1:
                result += pieces.at(m_input.ConsumeIntegralInRange(0, int(pieces.size()) - 1));
                break;
            case 6: {
                const auto scripts = m_input.ConsumeIntegral<uint8_t>();
                ScriptDraw draw(scripts, m_input.ConsumeIntegral<uint8_t>());
                for (int c = m_input.ConsumeIntegralInRange(1, 24); c > 0; --c)
                    draw.appendCharacter(&result);
                break;
            }
            case 2:
                result += keyword();
                break;
            case 3: {
                const std::string bytes = m_input.ConsumeRandomLengthString(24);
                result += QString::fromUtf8(bytes.data(), int(bytes.size()));
                break;
            }
            case 4: {
                const int units = m_input.ConsumeIntegralInRange(1, 4);
                for (int u = 0; u < units; ++u)
                    result += QChar(m_input.ConsumeIntegral<ushort>());
                break;
            }
            default:
                result += nick();
                break;
            }
            // Texts are built from earlier nicks and keywords: bounded, so that they
            // cannot grow exponentially over the events of one input.
            if (result.size() >= maxTextLength) {
                result.truncate(maxTextLength);
                break;
            }
        }
        return result;
    }

    QString pick(const QStringList &choices)
    {
        return choices.at(m_input.ConsumeIntegralInRange(0, int(choices.size()) - 1));
    }

    QString room()
    {
        static const QStringList rooms = {QStringLiteral("lobby"), QStringLiteral("lobby2"),
                                          QStringLiteral("chess"), QStringLiteral("2,ch"),
                                          awkwardText(),           QString()};
        return m_input.ConsumeIntegralInRange(0, 7) < 6 ? pick(rooms) : text(3);
    }

    QString nick()
    {
        if (m_nicks.isEmpty())
            m_nicks = QStringList{QStringLiteral("ola"),
                                  QStringLiteral("Ola"),
                                  QStringLiteral("anna"),
                                  QStringLiteral("me"),
                                  QStringLiteral("system"),
                                  awkwardText(),
                                  QStringLiteral("www.") + awkwardText(),
                                  QString()};
        if (m_input.ConsumeIntegralInRange(0, 3) > 0 || m_makingNick)
            return pick(m_nicks);
        // A made nick holds no nick made in turn: the recursion is one level deep.
        m_makingNick = true;
        const QString made = text(3);
        m_makingNick = false;
        if (m_nicks.size() < maxNicks)
            m_nicks << made;
        return made;
    }

    // A word of the keyword list as it stands, so that the keyword rule finds it; its
    // position is noted for the check of the findings.
    QString keyword()
    {
        const QStringList &words = keywordWords();
        if (words.isEmpty())
            return QString();
        const int index = m_input.ConsumeIntegralInRange(0, int(words.size()) - 1);
        m_used << index;
        return words.at(index);
    }

    // The keyword list as it stands and its words, split once while it stays the same.
    const QString &keywordList()
    {
        const QString list = setting(SettingKey::keywordList).getText();
        if (!list.isSharedWith(m_list)) {
            m_list = list;
            m_words = SplitKeywords(list);
        }
        return m_list;
    }
    const QStringList &keywordWords()
    {
        keywordList();
        return m_words;
    }

    // The positions of the words keyword() handed out since the last call.
    QList<int> takeUsedWords() { return std::exchange(m_used, QList<int>()); }

    QList<VeskTextFormat> formats()
    {
        QList<VeskTextFormat> runs;
        const int count = m_input.ConsumeIntegralInRange(0, 3);
        for (int n = 0; n < count; ++n) {
            VeskTextFormat run;
            run.offset = m_input.ConsumeIntegral<int>();
            run.length = m_input.ConsumeIntegral<int>();
            run.color = m_input.ConsumeBool() ? QStringLiteral("#000000") : text(1);
            run.fontSize = m_input.ConsumeBool() ? m_input.ConsumeIntegralInRange(-2, 20)
                                                 : m_input.ConsumeIntegral<int>();
            run.fontFamily = m_input.ConsumeBool() ? QStringLiteral("Arial") : text(1);
            run.flags = m_input.ConsumeIntegral<int>();
            runs << run;
        }
        return runs;
    }

    VeskSimProtocol &protocol()
    {
        PluginHarness &h = harness();
        switch (m_input.ConsumeIntegralInRange(0, 5)) {
        case 0:
            return h.alt();
        case 1:
            return h.late();
        default:
            return h.sim();
        }
    }

    int status()
    {
        static const int codes[] = {0, 1, 2, 3, 4, 5, 6, -1};
        return m_input.ConsumeBool() ? codes[m_input.ConsumeIntegralInRange(0, 7)]
                                     : m_input.ConsumeIntegral<int>();
    }

    // An argument of any kind, for argument lists the host should never send.
    VeskArg anyArg()
    {
        switch (m_input.ConsumeIntegralInRange(0, 6)) {
        case 0:
            return VeskArg();
        case 1:
            return VeskArg(text());
        case 2:
            return VeskArg(m_input.ConsumeIntegral<int>());
        case 3:
            return VeskArg(protocol().account());
        case 4:
            return VeskArg(static_cast<VeskAccountConnection *>(nullptr));
        case 5:
            return VeskArg(static_cast<VeskPlugin *>(&protocol()));
        default:
            return VeskArg(formats());
        }
    }

    QList<VeskArg> anyArgs()
    {
        QList<VeskArg> args;
        const int count = m_input.ConsumeIntegralInRange(0, 7);
        for (int n = 0; n < count; ++n)
            args << anyArg();
        return args;
    }

    // A well-formed argument list, with now and then one argument swapped for any kind.
    QList<VeskArg> maybeSpoilt(QList<VeskArg> args)
    {
        if (m_input.ConsumeIntegralInRange(0, 9) == 0)
            args[m_input.ConsumeIntegralInRange(0, int(args.size()) - 1)] = anyArg();
        return args;
    }

    FuzzedDataProvider &input() { return m_input; }

private:
    static constexpr int maxTextLength = 256;
    static constexpr int maxNicks = 64;

    FuzzedDataProvider &m_input;
    QStringList m_nicks;
    bool m_makingNick = false;
    QString m_list;
    QStringList m_words;
    QList<int> m_used;
};

// A keyword list of up to 20,000 words of up to 8 characters of the scripts the input
// chooses, each word followed by a blank.
QString longKeywordList(FuzzedDataProvider &input)
{
    const int words = input.ConsumeIntegralInRange(1, 20000);
    const auto scripts = input.ConsumeIntegral<uint8_t>();
    ScriptDraw draw(scripts, input.ConsumeIntegral<uint32_t>());
    QString list;
    for (int n = 0; n < words; ++n)
        list += draw.word(8) + QLatin1Char(' ');
    return list;
}

// A room list of up to 20,000 names, now and then with a room of the preset among them
// or at its end.
QString longRoomList(FuzzedDataProvider &input)
{
    const int rooms = input.ConsumeIntegralInRange(1, 20000);
    const int guarded = input.ConsumeIntegralInRange(0, 2);
    const auto scripts = input.ConsumeIntegral<uint8_t>();
    ScriptDraw draw(scripts, input.ConsumeIntegral<uint32_t>());
    QStringList names;
    for (int n = 0; n < rooms; ++n)
        names << (n % 2 ? QStringLiteral("room%1").arg(n) : draw.word(6));
    if (guarded == 1)
        names.insert(rooms / 2, QStringLiteral("lobby2"));
    else if (guarded == 2)
        names << QStringLiteral("chess");
    return names.join(QLatin1Char(','));
}

void changeSetting(EventStream &events)
{
    FuzzedDataProvider &input = events.input();
    const char *key = settingKeys[input.ConsumeIntegralInRange(0, 19)];
    VeskField *field = VeskHost::settingsField(kestrixPlugin, QString::fromLatin1(key));
    if (field == nullptr)
        violation(QStringLiteral("the settings page has no field %1").arg(QLatin1String(key)));
    switch (VeskHostFields::kind(*field)) {
    case VeskHostFields::Kind::TextEdit: {
        QString value;
        if (qstrcmp(key, SettingKey::keywordList) == 0 && input.ConsumeBool()) {
            const int words = input.ConsumeIntegralInRange(0, 5);
            if (words == 0 && input.ConsumeBool())
                value = longKeywordList(input);
            for (int n = 0; n < words; ++n)
                value +=
                    events.text(2) + (input.ConsumeBool() ? QStringLiteral(" ") : events.text(1));
        } else if (qstrcmp(key, SettingKey::rooms) == 0 && input.ConsumeBool()) {
            const int rooms = input.ConsumeIntegralInRange(1, 3);
            if (rooms == 1 && input.ConsumeBool()) {
                value = longRoomList(input);
            } else {
                for (int n = 0; n < rooms; ++n)
                    value += (n > 0 ? QStringLiteral(",") : QString()) + events.room();
            }
        } else {
            value = events.text(8);
        }
        VeskHostFields::setText(*field, value);
        break;
    }
    case VeskHostFields::Kind::CheckBox:
        VeskHostFields::setChecked(*field, input.ConsumeBool());
        break;
    case VeskHostFields::Kind::SpinBox:
        VeskHostFields::setIntValue(
            *field, input.ConsumeIntegralInRange(0, 3) > 0
                        ? input.ConsumeIntegralInRange(VeskHostFields::minimum(*field),
                                                       VeskHostFields::maximum(*field))
                        : input.ConsumeIntegral<int>());
        break;
    case VeskHostFields::Kind::ComboBox:
        VeskHostFields::setSelectedId(*field,
                                      input.ConsumeIntegralInRange(0, 4) > 0
                                          ? QString::number(input.ConsumeIntegralInRange(0, 11))
                                          : events.text(2));
        break;
    case VeskHostFields::Kind::None:
        violation(QStringLiteral("field %1 has no kind").arg(QLatin1String(key)));
    }
}

// Most inputs start from a guarded room with some rules on, so that the mutations spend
// their bytes on messages rather than on finding the settings that make rules run.
void presetSettings(FuzzedDataProvider &input)
{
    const auto switches = input.ConsumeIntegral<uint8_t>();
    if ((switches & 0x80) != 0)
        return;
    auto require = [](bool settingFound) {
        if (!settingFound)
            violation(QStringLiteral("the settings page lacks a field the preset sets"));
    };
    require(HostPlay::setText(SettingKey::rooms, QStringLiteral("lobby2,chess,") + awkwardText()));
    require(HostPlay::setChecked(SettingKey::warnFirst, switches & 0x01));
    require(HostPlay::setChecked(SettingKey::fontSizeSet, switches & 0x02));
    require(HostPlay::setChecked(SettingKey::banLinks, switches & 0x04));
    require(HostPlay::setChecked(SettingKey::banKeywords, switches & 0x08));
    require(HostPlay::setText(SettingKey::keywordList, QStringLiteral("spam \"q\" &amp ")));
    require(HostPlay::setChecked(SettingKey::banNickLinks, switches & 0x10));
    require(HostPlay::setChecked(SettingKey::floodSet, switches & 0x20));
    if ((switches & 0x40) != 0) {
        for (const char *key : kickTextKeys)
            require(HostPlay::setText(key, QStringLiteral("kick ") + awkwardText()));
    }
    require(HostPlay::setSelectedId(SettingKey::banTime,
                                    QString::number(input.ConsumeIntegralInRange(0, 12))));
}

void checkRegisters()
{
    QSet<QString> seen;
    for (const QString &nick : warnedDb) {
        if (nick.isEmpty())
            violation(QStringLiteral("warnedDb holds an empty nick"));
        if (seen.contains(nick))
            violation(QStringLiteral("warnedDb holds \"%1\" twice").arg(nick));
        seen.insert(nick);
    }
    for (const AdminEntry &entry : adminDb) {
        if (entry.statusText != QLatin1String("2") && entry.statusText != QLatin1String("3") &&
            entry.statusText != QLatin1String("6"))
            violation(QStringLiteral("adminDb records \"%1\" with status %2")
                          .arg(entry.nick, entry.statusText));
    }
}

// What a message event carried, as the plug-in reads it.
struct MessageEvent {
    VeskAccountConnection *account = nullptr;
    QString room;
    QString nick;
    QString text;
};

void checkMessageCalls(const MessageEvent &event, const QList<RecordedCall> &calls,
                       QStringList *sentStanzas)
{
    const QString banner = harness().banner();
    const QString prefix = banner + QStringLiteral(" - ") + event.nick + QStringLiteral(" - ");
    VeskTextFormat warnFormat;
    warnFormat.color = QStringLiteral("#000000");
    warnFormat.fontSize = setting(SettingKey::warningFontSize).getIntValue();
    warnFormat.fontFamily = QStringLiteral("Arial");
    warnFormat.flags = 1;

    int replies = 0;
    for (const RecordedCall &recorded : calls) {
        const VeskProtocolCall &call = recorded.call;
        if (banner.isEmpty())
            violation(QStringLiteral("the plug-in sends, but did not answer bot.info"));
        if (event.account == nullptr || call.account != event.account ||
            recorded.protocol != event.account->getProtocol())
            violation(QStringLiteral("a send on another account than the message's"));
        if (call.kind == VeskProtocolCall::Kind::ConferenceMessage) {
            if (call.roomId != event.room)
                violation(QStringLiteral("message to room \"%1\", not \"%2\"")
                              .arg(shown(call.roomId), shown(event.room)));
            if (call.formats != QList<VeskTextFormat>{warnFormat})
                violation(QStringLiteral("message not in the one warning format run"));
            if (call.text == banner) {
                if (event.text != QLatin1String("bot.info") || ++replies > 1)
                    violation(QStringLiteral("banner sent for the text \"%1\"").arg(event.text));
                continue;
            }
            bool isWarning = false;
            for (const char *key : warningTextKeys)
                isWarning = isWarning || call.text == prefix + setting(key).getText();
            if (!isWarning)
                violation(QStringLiteral("message \"%1\" is neither the banner nor a warning")
                              .arg(shown(call.text)));
            continue;
        }
        KickStanza stanza;
        QString error;
        if (!KickStanzaReader().read(call.xml, &stanza, &error))
            violation(
                QStringLiteral("stanza \"%1\" does not read back: %2").arg(shown(call.xml), error));
        if (stanza.room != event.room)
            violation(QStringLiteral("stanza names room \"%1\", not \"%2\"")
                          .arg(shown(stanza.room), shown(event.room)));
        if (stanza.nick != event.nick)
            violation(QStringLiteral("stanza names nick \"%1\", not \"%2\"")
                          .arg(shown(stanza.nick), shown(event.nick)));
        const QString seconds = banSecondsFor(setting(SettingKey::banTime).getSelectedId());
        if (stanza.seconds != seconds)
            violation(QStringLiteral("stanza bans for %1 s, not %2").arg(stanza.seconds, seconds));
        bool isReason = false;
        for (const char *key : kickTextKeys)
            isReason = isReason || stanza.reason == prefix + setting(key).getText();
        if (!isReason)
            violation(
                QStringLiteral("stanza reason \"%1\" is no kick notice").arg(shown(stanza.reason)));
        *sentStanzas << call.xml;
    }
}

// Whether `value`, escaped, makes an attribute that the SDK's check of a node accepts.
bool isXmlText(const QString &value)
{
    VeskXmlNode node(QString(), QString(), nullptr);
    return node.setContent(QStringLiteral("<v a=\"") + value.toHtmlEscaped() +
                           QStringLiteral("\"/>"));
}

// The values that go into a stanza of this message; when all can be XML, no stanza
// may be refused.
bool stanzaValuesAreXml(const MessageEvent &event)
{
    if (!isXmlText(event.room) || !isXmlText(event.nick) || !isXmlText(harness().banner()))
        return false;
    for (const char *key : kickTextKeys) {
        if (!isXmlText(setting(key).getText()))
            return false;
    }
    return true;
}

void checkLog(bool logWasOpen, const MessageEvent *message, const QStringList &sentStanzas)
{
    QByteArray bytes;
    if (!harness().takeLog(&bytes))
        violation(QStringLiteral("the log shrank without a start-up"));
    if (!logWasOpen && !bytes.isEmpty() && !logFile.isOpen())
        violation(QStringLiteral("bytes reached the log while it was closed"));
    QList<LogEntry> entries;
    QByteArray error;
    if (!splitLogEntries(bytes, &entries, &error))
        violation(QString::fromLatin1(error));
    if (!logWasOpen)
        return;
    QStringList logged;
    bool refused = false;
    for (const LogEntry &entry : entries) {
        if (entry.kind != LogEntry::Kind::Stanza)
            continue;
        if (message == nullptr)
            violation(QStringLiteral("a stanza logged outside a room message"));
        if (entry.rejected)
            refused = true;
        else
            logged << QString::fromLatin1(entry.text);
    }
    QStringList sentAsLogged;
    for (const QString &stanza : sentStanzas)
        sentAsLogged << QString::fromLatin1(stanza.toLatin1());
    if (logged != sentAsLogged)
        violation(QStringLiteral("logged stanzas [%1] are not the ones sent [%2]")
                      .arg(logged.join(QLatin1Char('|')), sentAsLogged.join(QLatin1Char('|'))));
    if (refused && stanzaValuesAreXml(*message))
        violation(QStringLiteral("a stanza of XML-clean values was refused"));
}

// A room message, as the host delivers one or spoilt; returns what it carried.
MessageEvent playMessage(EventStream &events)
{
    FuzzedDataProvider &input = events.input();
    VeskSimProtocol &via = events.protocol();
    VeskSimProtocol &owner = input.ConsumeIntegralInRange(0, 7) == 0 ? events.protocol() : via;
    // Drawn one by one, in this order, so that an input always decodes alike.
    const QString room = events.room();
    const QString nick = events.nick();
    const QString text = events.text(8);
    QList<VeskArg> args =
        HostPlay::messageArgs(owner.account(), room, nick, text, events.formats());
    if (input.ConsumeBool() && input.ConsumeBool())
        args[3] = VeskArg(QStringLiteral("bot.info"));
    if (input.ConsumeIntegralInRange(0, 15) == 0)
        args = events.anyArgs();
    else
        args = events.maybeSpoilt(args);
    MessageEvent message;
    message.account = args.value(0).toAccount();
    message.room = args.value(1).toString();
    message.nick = args.value(2).toString();
    message.text = args.value(3).toString();
    harness().fire(via.getPluginId(), QStringLiteral("conference_message_received"), args);
    return message;
}

void playOneEvent(EventStream &events)
{
    PluginHarness &h = harness();
    FuzzedDataProvider &input = events.input();
    const bool logWasOpen = logFile.isOpen();
    MessageEvent message;
    bool isMessage = false;

    const int kind = input.ConsumeIntegralInRange(0, 99);
    if (kind < 45) {
        message = playMessage(events);
        isMessage = true;
    } else if (kind < 70) {
        changeSetting(events);
    } else if (kind < 80) {
        VeskSimProtocol &via = events.protocol();
        const QString nick = events.nick();
        const QString room = events.room();
        const int status = events.status();
        h.fire(via.getPluginId(), QStringLiteral("conference_buddy_joined"),
               events.maybeSpoilt(HostPlay::joinedArgs(via.account(), room, nick, status)));
    } else if (kind < 90) {
        VeskSimProtocol &via = events.protocol();
        const QString room = events.room();
        const QString nick = events.nick();
        const int status = events.status();
        h.fire(via.getPluginId(), QStringLiteral("conference_buddy_changed"),
               events.maybeSpoilt(HostPlay::changedArgs(via.account(), room, nick, status)));
    } else if (kind < 93) {
        VeskHost::registerProtocol(&h.late());
        h.fire(QString::fromLatin1(VeskHost::coreSourceId), QStringLiteral("protocol_loaded"),
               input.ConsumeBool() ? QList<VeskArg>{VeskArg(), VeskArg(&h.late())}
                                   : events.anyArgs());
    } else if (kind < 95) {
        h.fire(QString::fromLatin1(VeskHost::coreSourceId), QStringLiteral("app_quitting"),
               events.anyArgs());
    } else if (kind < 97) {
        kestrixPlugin.unloadPlugin();
    } else {
        h.start();
    }

    const QList<RecordedCall> calls = h.takeCalls();
    QStringList sentStanzas;
    if (isMessage)
        checkMessageCalls(message, calls, &sentStanzas);
    else if (!calls.isEmpty())
        violation(QStringLiteral("the plug-in sent something outside a room message"));
    checkLog(logWasOpen, isMessage ? &message : nullptr, sentStanzas);
    if (isMessage)
        checkKeywordFindings(message.text, events.keywordList(), events.keywordWords(),
                             events.takeUsedWords());
    checkRegisters();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    harness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    EventStream events(input);
    harness().reset();
    QByteArray startUp;
    harness().takeLog(&startUp);
    presetSettings(input);
    for (int n = 0; n < 400 && input.remaining_bytes() > 0; ++n)
        playOneEvent(events);
    harness().release();
    return 0;
}
