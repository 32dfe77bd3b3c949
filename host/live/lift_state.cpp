#include "host/live/lift_state.h"

#include "host/io/input_file.h"
#include "host/io/json_values.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

constexpr int maxStateFileBytes = 16 * 1024 * 1024;

bool readLift(const simdjson::dom::element &value, PendingLift *lift, QString *problem)
{
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) {
        *problem = QStringLiteral("is not an object");
        return false;
    }
    QString texts[4];
    const char *names[4] = {"room", "jid", "affiliation", "until"};
    size_t members = 0;
    for (const simdjson::dom::key_value_pair member : object) {
        ++members;
        for (int index = 0; index < 4; ++index) {
            if (sameName(member.key, QLatin1String(names[index])) && member.value.is_string())
                texts[index] = toText(member.value);
        }
    }
    for (int index = 0; index < 4; ++index) {
        if (texts[index].isEmpty()) {
            *problem = QStringLiteral("has no non-empty string \"") + QLatin1String(names[index]) +
                       QLatin1Char('"');
            return false;
        }
    }
    if (members != 4) {
        *problem = QStringLiteral("has members besides room, jid, affiliation and until");
        return false;
    }
    lift->room = texts[0];
    lift->jid = texts[1];
    lift->affiliation = texts[2];
    if (lift->affiliation != QLatin1String("none") &&
        lift->affiliation != QLatin1String("member")) {
        *problem = QStringLiteral("has the affiliation \"") + lift->affiliation +
                   QStringLiteral("\"; only \"none\" and \"member\" are given back");
        return false;
    }
    lift->until = QDateTime::fromString(texts[3], Qt::ISODateWithMs);
    if (!lift->until.isValid() || lift->until.timeSpec() != Qt::UTC) {
        *problem = QStringLiteral("has \"until\" \"") + texts[3] +
                   QStringLiteral("\", which is no UTC time like 2024-05-01T12:00:00Z");
        return false;
    }
    return true;
}

} // namespace

bool LiftState::load(QString *error)
{
    m_lifts.clear();
    if (!QFile::exists(m_path))
        return true;
    QByteArray bytes;
    if (!readSmallFile(m_path, maxStateFileBytes, &bytes, error))
        return false;
    const QString refused = m_path + QStringLiteral(": not a state file of pending ban lifts (it "
                                                    "is left as it is): ");
    simdjson::dom::parser parser;
    simdjson::dom::element document;
    JsonMistake mistake;
    if (!parseJson(parser, bytes, &document, &mistake)) {
        *error = refused + inText(mistake);
        return false;
    }
    simdjson::dom::object object;
    simdjson::dom::array lifts;
    if (document.get_object().get(object) != simdjson::SUCCESS ||
        object["lifts"].get_array().get(lifts) != simdjson::SUCCESS) {
        *error = refused + QStringLiteral("it must be an object with a \"lifts\" array");
        return false;
    }
    int index = 0;
    for (const simdjson::dom::element item : lifts) {
        ++index;
        PendingLift lift;
        QString problem;
        if (!readLift(item, &lift, &problem)) {
            *error = refused + QStringLiteral("lift %1 ").arg(index) + problem;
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
        object.insert(QStringLiteral("until"), lift.until.toString(Qt::ISODateWithMs));
        list.append(object);
    }
    QJsonObject root;
    root.insert(QStringLiteral("lifts"), list);
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        *error = m_path + QStringLiteral(": cannot write it: ") + file.errorString();
        return false;
    }
    return true;
}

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

void LiftState::remove(const QString &room, const QString &jid)
{
    for (int index = 0; index < m_lifts.size(); ++index) {
        if (m_lifts.at(index).room == room && m_lifts.at(index).jid == jid) {
            m_lifts.removeAt(index);
            return;
        }
    }
}

const PendingLift *LiftState::find(const QString &room, const QString &jid) const
{
    for (const PendingLift &lift : m_lifts) {
        if (lift.room == room && lift.jid == jid)
            return &lift;
    }
    return nullptr;
}
