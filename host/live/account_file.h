// The account file of `vesk-host connect`: which XMPP account the bot logs in as, where
// the server is, how the connection is secured and which rooms it joins.
#pragma once

#include "host/live/message_retraction.h"

#include <QXmppPresence.h>

#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

struct XmppAccount {
    QString jid;      // the bare account JID, bot@example.org
    QString password; // the first line of the password file; never printed
    QString host;     // where to connect: the server member's host, else the domain
    int port = 5222;
    bool tlsRequired = true;
    QList<QSslCertificate> extraCaCertificates; // trusted besides the system's
    QString nick;
    QString resource = QStringLiteral("kestrix"); // of the login; not in the file
    QStringList rooms; // bare room JIDs in lower case, each once, in the file's order
    QHash<QString, QString> roomPasswords; // room → the password its join carries; never printed
    int fontSize = 10;                     // of messages that carry none
    RetractionSettings retraction;
    QString managementRoom; // bare, lower case; empty: none (it is also in `rooms`)
    QStringList managers;   // bare addresses, lower case, who may give commands
    QString folder;         // the account file's folder
    QStringList warnings;   // things to tell the operator that do not stop the start
};

// The presence that joins `room` as `nick`, with the room's password where the account
// file gives one.
QXmppPresence roomJoin(const XmppAccount &account, const QString &room, const QString &nick);

// Reads and checks the account file at `path` and the password file it names. False
// with `error` ("FILE: what is wrong") otherwise; the password never appears in it.
bool readAccountFile(const QString &path, XmppAccount *account, QString *error);
