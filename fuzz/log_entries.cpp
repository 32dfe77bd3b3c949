/*
 * Splits the bytes of the diagnostic log into entries and stops at the first stretch it cannot
 * account for. At each position it looks for the opening text of a stanza, and failing that takes
 * the bytes up to the next line feed and looks them up whole in a set of known lines. The set
 * joins the start-up lines from HostPlay with the table below and is shared by later calls. A line
 * the plug-in gains must be added to one of these two sources, or the split fails on it.
 */
#include "fuzz/log_entries.h"

#include "harness/host_play.h"
#include "services/log_lines.h"

namespace {

const char stanzaStart[] = "<p to=\"";
const char stanzaEnd[] = "/></x></p>";
// Bound by reference so that an array stays an array: a plain auto would make it a pointer, and
// sizeof below would no longer give the length of the text.
const auto &rejectedNode = LogLine::kickStanzaRefused;

// The plug-in's fixed lines, as its sources write them. The refused stanza's line is not
// among them: it may only follow a stanza.
const char *const fixedLines[] = {
    // shut-down and protocol announcements (the start-up lines are added below)
    "Protocol Loaded Signal beeing processed ... \n",
    "protocol_loaded signal carries no protocol - nothing connected \n",
    "Protocol Loaded Signal handler exit \n",
    "Vesk Quiting - Kestrix Plugin 0.0.11 logging stopped. \n",
    "Kestrix Plugin 0.0.13 unloading - Logging Stopped. \n",
    // the road of a room message
    "CONF_MSG_RECVD signal \n",
    "message signal arguments incomplete - ignored \n",
    "acc,proto,room_id,bid,msg,time, proto name... \n",
    "ost_font_size_set \n",
    "Vesk Text Format SET \n",
    "hello msg set \n",
    "bot.info processed \n",
    "Room list set \n",
    "Room is in list of guarded rooms \n",
    "msg is not mine msg and is not from admin \n",
    "Vesk Fields read \n",
    "anti flood selected, but not implemented yet - skipping \n",
    // gates
    "check_r() \n",
    "list of guarded rooms is not empty... \n",
    "room is in guarded rooms list \n",
    "room is not in guarded rooms list \n",
    "CheckIsAdmin() \n",
    "myself \n",
    "admin detected \n",
    "not myself or admin \n",
    // the registers and the membership events
    "Adding user to warned db \n",
    "Found user in warned db at specified index \n",
    "User was not found in warned db \n",
    "Removing user form warned db \n",
    "checkign admin db \n",
    "found admin in db \n",
    "this not admin \n",
    "membership signal arguments incomplete - ignored \n",
    "Bud_joined() \n",
    "acc,room, nick, usr_status, bid ... \n",
    "added admin to db \n",
    "Bud_chngd() \n",
    "acc,room,bid, usr_status ... \n",
    "User not found in admin db \n",
    "user found in admin db... \n",
    "but does not have priviledges now - removing him form db \n",
    // font size
    "checking font size \n",
    "msg does not contain system msg \n",
    "Warning set active \n",
    "Users will not be warned if they break rules, instead kicked \n",
    "User is in warned database - kicking for fontsize \n",
    "User is not in warned database - saving his username and warning him for font size\n",
    // links
    "checking links active \n",
    "warning for links acrive \n",
    "msg containg prohibited values \n",
    "User is not in warned database - warning him for links in msg \n",
    "User is in warned database - kicking for links in msg \n",
    "Warning for links in msg option is not active - users will be kicked instead \n",
    "user msg contains prohibited values - kicking user \n",
    "Banning / kicking for links in nick option selected \n",
    "Nick contains link(s) !\n",
    // keywords
    "checking for keywords is active \n",
    "keywords list is not empty - preparing for check \n",
    "warning option is active for prohibited keyfords in msg \n",
    "found prohibited keyword in msg \n",
    "User is not in warned database - warning him for prohibited keyword(s) in msg \n",
    "User is in warned database - kicking him for prohibited keyword(s) in msg \n",
    "warning for prohibited keywords in msg is not active \n",
    "User msg contains prohibited keyword - kicking user \n",
};

} // namespace

const QSet<QByteArray> &fixedLogLines()
{
    // Built on the first call and kept, so the reference handed out stays valid and each later
    // lookup costs one hash.
    static const QSet<QByteArray> lines = [] {
        QSet<QByteArray> set;
        for (const QString &line : HostPlay::startupLogLines())
            set.insert(line.toLatin1());
        for (const char *line : fixedLines)
            set.insert(QByteArray(line));
        return set;
    }();
    return lines;
}

// Entries read before a failure stay in `entries`; `error` is written only on failure. Empty input
// gives true and no entries.
bool splitLogEntries(const QByteArray &bytes, QList<LogEntry> *entries, QByteArray *error)
{
    entries->clear();
    int at = 0;
    while (at < bytes.size()) {
        LogEntry entry;
        // Tested before the line branch, because a stanza has no line feed and would otherwise be
        // read together with the line behind it. Near the end of the bytes mid() returns fewer
        // than the 7 characters needed, so nothing matches.
        if (bytes.mid(at, int(sizeof stanzaStart) - 1) == stanzaStart) {
            // The first end marker closes the stanza. This relies on angle brackets in its values
            // being escaped: a raw marker inside a nick would cut the entry short and leave the
            // rest to be read as a line.
            const int end = bytes.indexOf(stanzaEnd, at);
            if (end < 0) {
                *error = "stanza without its end at byte " + QByteArray::number(at);
                return false;
            }
            // Steps past the 10 characters of the marker: found at 40 in a stanza that starts at
            // 0, it gives 50, and the text keeps the marker.
            const int next = end + int(sizeof stanzaEnd) - 1;
            entry.kind = LogEntry::Kind::Stanza;
            entry.text = bytes.mid(at, next - at);
            at = next;
            // Consumed here as part of the stanza; left for the next pass, it would fail the
            // lookup of fixed lines.
            if (bytes.mid(at, int(sizeof rejectedNode) - 1) == rejectedNode) {
                entry.rejected = true;
                at += int(sizeof rejectedNode) - 1;
            }
        } else {
            const int lineFeed = bytes.indexOf('\n', at);
            // A tail without a line feed is taken whole, so a line cut off at the end fails the
            // lookup instead of being dropped.
            const int next = lineFeed < 0 ? bytes.size() : lineFeed + 1;
            entry.text = bytes.mid(at, next - at);
            if (!fixedLogLines().contains(entry.text)) {
                *error = "not a line the plug-in writes: \"" + entry.text + "\" at byte " +
                         QByteArray::number(at);
                return false;
            }
            at = next;
        }
        entries->append(entry);
    }
    return true;
}
