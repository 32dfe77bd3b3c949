// How XMPP's room roles, affiliations and error conditions read for the plug-in and
// for the operator.
#pragma once

#include <QXmppMucIq.h>
#include <QXmppStanza.h>

#include <QString>

// The member status the plug-in's admin register acts on: 6 for an owner, 3 for an
// admin, 2 for a moderator, 0 for everyone else.
int memberStatus(QXmppMucItem::Role role, QXmppMucItem::Affiliation affiliation);

// The error condition as XMPP names it ("forbidden", "item-not-found", ...).
QString conditionName(const QXmppStanza::Error &error);
