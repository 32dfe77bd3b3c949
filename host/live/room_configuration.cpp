/*
 * Makes a room persistent in two exchanges: it asks for the owner's configuration form, then sends
 * the form back with the persistent field set. Both requests go out through send(), which files
 * them by IQ id; handleAnswer() finds them again by that id and moves from the first step to the
 * second. A request that fails, at either step, is reported and not repeated here.
 */
#include "host/live/room_configuration.h"

#include "host/io/console.h"
#include "host/live/xmpp_names.h"

#include <QXmppDataForm.h>
#include <QXmppMucIq.h>

#include <QDomElement>

namespace {

const QString persistentField = QStringLiteral("muc#roomconfig_persistentroom");

} // namespace

QXmppDataForm persistentRoomForm(const QXmppDataForm &offered)
{
    QList<QXmppDataForm::Field> fields;
    bool persistentOffered = false;
    for (const QXmppDataForm::Field &field : offered.fields()) {
        // Fixed fields are the form's text; they carry no value to send back.
        if (field.key().isEmpty() || field.type() == QXmppDataForm::Field::FixedField)
            continue;
        // Only type, key and value are copied; labels and options serve to display the form and
        // are not part of the reply.
        QXmppDataForm::Field kept(field.type());
        kept.setKey(field.key());
        if (field.key() == persistentField) {
            persistentOffered = true;
            kept.setValue(true);
        } else {
            kept.setValue(field.value());
        }
        fields << kept;
    }
    // The null form tells submit() that there is nothing to send.
    if (!persistentOffered)
        return QXmppDataForm();
    QXmppDataForm submitted(QXmppDataForm::Submit);
    submitted.setFields(fields);
    return submitted;
}

RoomConfiguration::RoomConfiguration(LiveOutput &output, StanzaOutlet &outlet)
    : m_output(output)
    , m_outlet(outlet)
{}

void RoomConfiguration::makePersistent(const QString &room)
{
    send({Step::AskForm, room}, QXmppDataForm());
}

void RoomConfiguration::send(const Request &request, const QXmppDataForm &form)
{
    QXmppMucOwnerIq iq;
    iq.setType(request.step == Step::AskForm ? QXmppIq::Get : QXmppIq::Set);
    iq.setTo(request.room);
    iq.setForm(form);
    const QString id = iq.id();
    // Speaks up only while the request is still on file. Once it was answered, or dropped by
    // connectionLost(), the id is gone and the call does nothing. The room is captured by value
    // because `request` ends with this call.
    const auto unsent = [this, id, room = request.room](Unsent) {
        if (m_requests.remove(id) > 0)
            console().note(QStringLiteral("the request went out neither before the connection "
                                          "closed nor at all: ") +
                           room + QStringLiteral(" was not made persistent"));
    };
    // Filed before sending, because the callback looks the request up by its id.
    m_requests.insert(id, request);
    // With the bans: a room that is not persistent loses its list of banned addresses.
    if (!m_outlet.send(iq, OutgoingKind::Ban, unsent)) {
        m_requests.remove(id);
        console().note(QStringLiteral("not connected: ") + request.room +
                       QStringLiteral(" was not made persistent"));
    }
}

bool RoomConfiguration::handleAnswer(const QDomElement &iq)
{
    const QString type = iq.attribute(QStringLiteral("type"));
    // A get or set from the other side may carry the same id, but it is no answer.
    if (type != QLatin1String("result") && type != QLatin1String("error"))
        return false;
    const auto found = m_requests.find(iq.attribute(QStringLiteral("id")));
    if (found == m_requests.end())
        return false;
    // Copied before the erase, which ends the entry; submit() then adds a new one to the same
    // hash.
    const Request request = found.value();
    m_requests.erase(found);

    QXmppMucOwnerIq answer;
    answer.parse(iq);
    if (answer.type() == QXmppIq::Error) {
        // Covers both steps: the form that was not given out and the form that was not accepted.
        m_output.refused(request.room, QString(), conditionName(answer.error()),
                         QStringLiteral("configuration as a persistent room"));
    } else if (request.step == Step::AskForm) {
        // Reached for the first step only. A result for the submitted form needs nothing more.
        submit(request.room, answer.form());
    }
    return true;
}

void RoomConfiguration::submit(const QString &room, const QXmppDataForm &offered)
{
    const QXmppDataForm form = persistentRoomForm(offered);
    if (form.isNull()) {
        console().note(room +
                       QStringLiteral(" cannot be made persistent: its configuration "
                                      "form offers no ") +
                       persistentField);
        return;
    }
    send({Step::SubmitForm, room}, form);
}
