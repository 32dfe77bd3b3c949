/*
 * Gives event types their written names and builds two ready-made values: a step of the host's own
 * and the format run of a plain message. The functions keep no state.
 */
#include "host/session/room_event.h"

QString roomEventTypeName(RoomEvent::Type type)
{
    switch (type) {
    case RoomEvent::Type::Protocol:
        return QStringLiteral("protocol");
    case RoomEvent::Type::Start:
        return QStringLiteral("start");
    case RoomEvent::Type::Message:
        return QStringLiteral("message");
    case RoomEvent::Type::Join:
        return QStringLiteral("join");
    case RoomEvent::Type::Status:
        return QStringLiteral("status");
    case RoomEvent::Type::Settings:
        return QStringLiteral("settings");
    case RoomEvent::Type::Quit:
        return QStringLiteral("quit");
    case RoomEvent::Type::Unload:
        return QStringLiteral("unload");
    case RoomEvent::Type::Signal:
        return QStringLiteral("signal");
    case RoomEvent::Type::End:
        // End leaves the switch for the shared return below; with no default label, a compiler can
        // warn when a new type is left out.
        break;
    }
    return QStringLiteral("end");
}

RoomEvent hostStep(RoomEvent::Type type, const QString &arrivedAt)
{
    RoomEvent step;
    step.type = type;
    step.arrivedAt = arrivedAt;
    step.hostStep = true;
    return step;
}

VeskTextFormat defaultFormatRun(int size)
{
    VeskTextFormat run;
    // Offset and length both 0 stand for the whole text, whatever its length.
    run.offset = 0;
    run.length = 0;
    run.color = QStringLiteral("#000000");
    run.fontSize = size;
    run.fontFamily = QStringLiteral("Arial");
    run.flags = 0;
    return run;
}
