// Lets GoogleTest print Qt values as readable text in failure messages.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <iosfwd>

QT_BEGIN_NAMESPACE
void PrintTo(const QString &text, std::ostream *os);
void PrintTo(const QByteArray &bytes, std::ostream *os);
void PrintTo(const QStringList &list, std::ostream *os);
QT_END_NAMESPACE
