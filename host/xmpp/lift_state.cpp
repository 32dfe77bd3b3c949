/*
 * Holds the bans that are to be lifted later, in memory and in a JSON state file. load() fills the
 * list from the file, add(), remove() and find() work on the list by room and jid, and save()
 * writes it all back. Changes reach the disk only through save(), so the caller has to call it
 * after them.
 */
#include "host/xmpp/lift_state.h"

#include "host/input_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>

namespace {

constexpr int maxStateFileBytes = 16 * 1024 * 1024;

// `problem` is the end of a sentence that load() begins: a third entry without a jid is reported
// as: lift 3 has no string "jid". `lift` may be partly filled when this returns false.
bool readLift(const QJsonValue &value, PendingLift *lift, QString *problem)
{
    if (!value.isObject()) {
        *problem = QStringLiteral("is not an object");
        return false;
    }
    const QJsonObject object = value.toObject();
    for (const char *name : {"room", "jid", "affiliation", "until"}) {
        if (!object.value(QLatin1String(name)).isString()) {
            *problem = QStringLiteral("has no string \"") + QLatin1String(name) + QLatin1Char('"');
            return false;
        }
    }
    // The four names were all found above, so any other size means an additional member.
    if (object.size() != 4) {
        *problem = QStringLiteral("has members besides room, jid, affiliation and until");
        return false;
    }
    lift->room = object.value(QLatin1String("room")).toString();
    lift->jid = object.value(QLatin1String("jid")).toString();
    lift->affiliation = object.value(QLatin1String("affiliation")).toString();
    if (lift->affiliation != QLatin1String("none") &&
        lift->affiliation != QLatin1String("member")) {
        *problem = QStringLiteral("has the affiliation \"") + lift->affiliation +
                   QStringLiteral("\"; only \"none\" and \"member\" are given back");
        return false;
    }
    const QString until = object.value(QLatin1String("until")).toString();
    // A time without a zone is parsed as local time and one with an offset such as +02:00 keeps
    // that offset, so both fail the test for UTC.
    lift->until = QDateTime::fromString(until, Qt::ISODateWithMs);
    if (!lift->until.isValid() || lift->until.timeSpec() != Qt::UTC) {
        *problem = QStringLiteral("has \"until\" \"") + until +
                   QStringLiteral("\", which is no UTC time like 2024-05-01T12:00:00Z");
        return false;
    }
    if (lift->room.isEmpty() || lift->jid.isEmpty()) {
        *problem = QStringLiteral("has an empty room or jid");
        return false;
    }
    return true;
}

} // namespace

bool LiftState::load(QString *error)
{
    m_lifts.clear();
    // No file means that no lift is pending, which is a success with an empty list.
    if (!QFile::exists(m_path))
        return true;
    QByteArray bytes;
    if (!readSmallFile(m_path, maxStateFileBytes, &bytes, error))
        return false;
    const QString refused = m_path + QStringLiteral(": not a state file of pending ban lifts (it "
                                                    "is left as it is): ");
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull()) {
        *error = refused + QStringLiteral("invalid JSON at byte ") +
                 QString::number(parseError.offset + 1) + QStringLiteral(": ") +
                 parseError.errorString();
        return false;
    }
    // For an array document object() is empty, so "lifts" is undefined and the test below refuses
    // that case too.
    const QJsonValue lifts = document.object().value(QLatin1String("lifts"));
    if (!document.isObject() || !lifts.isArray()) {
        *error = refused + QStringLiteral("it must be an object with a \"lifts\" array");
        return false;
    }
    const QJsonArray list = lifts.toArray();
    for (int index = 0; index < list.size(); ++index) {
        PendingLift lift;
        QString problem;
        if (!readLift(list.at(index), &lift, &problem)) {
            *error = refused + QStringLiteral("lift %1 ").arg(index + 1) + problem;
            // All or nothing: the entries already read are dropped, so a refused file does not
            // leave half a list.
            m_lifts.clear();
            return false;
        }
        m_lifts.append(lift);
    }
    return true;
}

bool LiftState::save(QString *error) const
{
    QJsonArray list;
    for (const PendingLift &lift : m_lifts) {
        QJsonObject object;
        object.insert(QStringLiteral("room"), lift.room);
        object.insert(QStringLiteral("jid"), lift.jid);
        object.insert(QStringLiteral("affiliation"), lift.affiliation);
        // A UTC time is written with a final Z, as in 2024-05-01T12:00:00.000Z, which is the form
        // readLift() takes back.
        object.insert(QStringLiteral("until"), lift.until.toString(Qt::ISODateWithMs));
        list.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("lifts"), list);
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed write
    // leaves the previous state file as it was.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        *error = m_path + QStringLiteral(": cannot write it: ") + file.errorString();
        return false;
    }
    return true;
}

// A pair of room and jid already in the list only gets the new time; the affiliation recorded
// first is kept.
void LiftState::add(const PendingLift &lift)
{
    for (PendingLift &pending : m_lifts) {
        if (pending.room == lift.room && pending.jid == lift.jid) {
            pending.until = lift.until;
            return;
        }
    }
    m_lifts.append(lift);
}

// Ends at the first match, as removeAt() shifts the indexes after it. A pair that is not pending
// changes nothing.
void LiftState::remove(const QString &room, const QString &jid)
{
    for (int index = 0; index < m_lifts.size(); ++index) {
        if (m_lifts.at(index).room == room && m_lifts.at(index).jid == jid) {
            m_lifts.removeAt(index);
            return;
        }
    }
}

// The pointer leads into the list itself and is null if there is no match. Use it before the next
// add(), remove() or load(), which may move or delete the entry.
const PendingLift *LiftState::find(const QString &room, const QString &jid) const
{
    for (const PendingLift &lift : m_lifts) {
        if (lift.room == room && lift.jid == jid)
            return &lift;
    }
    return nullptr;
}
