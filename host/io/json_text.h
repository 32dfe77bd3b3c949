// Writing JSON by hand, where the order of an object's members is part of the format
// (QJsonObject would sort them).
#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>

// Appends `text` as a JSON string in UTF-8, quotes included.
void appendJsonString(QByteArray &out, const QString &text);

// Appends a member after an earlier one: a comma, the name, and the value.
void appendJsonMember(QByteArray &out, const char *name, const QString &value);
void appendJsonMember(QByteArray &out, const char *name, int value);

// `text` as a JSON string, for a message that names a value: quoted, and with line feeds
// and other control characters escaped, so that the message stays one line.
QString quoted(const QString &text);
inline QString quoted(QLatin1String text) { return quoted(QString(text)); }
