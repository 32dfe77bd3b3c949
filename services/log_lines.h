// Fixed lines of the diagnostic log that vesk-host reads back to follow a message through
// the gates and to find the kicks it could not send, and the message text that asks for
// the banner. The plug-in writes them from here and the host looks for them from here, so
// the two cannot drift apart.
#pragma once

namespace LogLine {
inline constexpr char messageReceived[] = "CONF_MSG_RECVD signal \n";
inline constexpr char roomListRead[] = "Room list set \n";
inline constexpr char roomGuarded[] = "Room is in list of guarded rooms \n";
inline constexpr char senderScreened[] = "msg is not mine msg and is not from admin \n";
// Right behind a kick stanza that is no well-formed XML, which is logged and not sent.
inline constexpr char kickStanzaRefused[] = "Niepoprawny node ! \n";
} // namespace LogLine

// A room message of exactly this text asks the plug-in for its banner.
inline constexpr char bannerRequest[] = "bot.info";
