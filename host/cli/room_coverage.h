// Whether the rooms the account joins and the rooms the settings guard are the same: a
// joined room the settings leave out is not screened, and a guarded name the account
// does not join guards nothing (a short name such as "lobby" never equals a room's
// address). Said as warnings when `connect` starts and by `check`.
#pragma once

#include <QString>
#include <QStringList>

// One warning per room that is joined but not guarded, then one per guarded name that is
// not joined, in the order of the account file and of the setting. `joined`: the
// account's bare room addresses (lower case); `guardedRooms`: the setting's text.
QStringList roomCoverageWarnings(const QStringList &joined, const QString &guardedRooms);
