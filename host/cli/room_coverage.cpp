/*
 * Compares the joined rooms with the guarded names in both directions, by exact, case-sensitive
 * lookup in two sets. The lists give the warnings their order; the sets answer membership. The
 * looser match in meantRoom() feeds a hint and does not make a name count as guarding a room.
 */
#include "host/cli/room_coverage.h"

#include "list_text/room_names.h"

#include <QSet>

namespace {

// A joined room that `name` was probably meant to be: one whose address differs only in
// letter case, or whose part before '@' is the name.
QString meantRoom(const QStringList &joined, const QString &name)
{
    // The first match in joined order wins: with "lobby@a" and "lobby@b" joined, the name "Lobby"
    // yields "lobby@a".
    for (const QString &room : joined) {
        if (room.compare(name, Qt::CaseInsensitive) == 0 ||
            room.section(QLatin1Char('@'), 0, 0).compare(name, Qt::CaseInsensitive) == 0)
            return room;
    }
    return QString();
}

} // namespace

QStringList roomCoverageWarnings(const QStringList &joined, const QString &guardedRooms)
{
    const QStringList guarded = guardedRoomNames(guardedRooms);
    const QSet<QString> guardedSet(guarded.cbegin(), guarded.cend());
    const QSet<QString> joinedSet(joined.cbegin(), joined.cend());
    QStringList warnings;
    for (const QString &room : joined) {
        if (!guardedSet.contains(room))
            warnings << QStringLiteral("the bot joins ") + room +
                            QStringLiteral(", which the settings' \"rooms\" do not guard: "
                                           "its messages are not screened");
    }
    QSet<QString> warned;
    for (const QString &name : guarded) {
        // A name repeated in the setting is warned about once. With "lobby@a" joined and "lobby"
        // guarded, the loop above has already warned about the room, and the name gets its own
        // warning here with the hint.
        if (joinedSet.contains(name) || warned.contains(name))
            continue;
        warned.insert(name);
        QString warning = QStringLiteral("the settings' \"rooms\" guard \"") + name +
                          QStringLiteral("\", which the account does not join: it guards "
                                         "nothing");
        const QString meant = meantRoom(joined, name);
        if (!meant.isEmpty())
            warning += QStringLiteral(" (write the room's whole address as the account "
                                      "file has it: ") +
                       meant + QLatin1Char(')');
        warnings << warning;
    }
    return warnings;
}
