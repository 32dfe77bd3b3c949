// Settings files as vesk-settings reads and writes them. Reading is vesk-host's own: the
// same reader and the same refusals, word for word, as `vesk-host run --settings`.
// Writing keeps only the keys whose value differs from the page's initial one, in page
// order, in the format of `vesk-host settings --json`, and replaces the file atomically:
// after a crash or a full disk the old file is whole, or the new one is.
#pragma once

#include "vesk_host.h"

#include <QByteArray>
#include <QList>
#include <QString>

// True when the two fields hold the same value for their kind.
bool sameValue(const VeskField &a, const VeskField &b);

class SettingsDocument {
public:
    // Takes the page as the plug-in registered it, with its initial values; the
    // plug-in's stored values are used to read files and left at their initial values.
    explicit SettingsDocument(VeskPlugin &plugin);

    const QList<VeskField> &initialFields() const { return m_initialFields; }

    // The page with the values of the file at `path`. False with `error` as vesk-host
    // reports it ("FILE: key \"tm_count\": 99 is outside the limits 1 to 30").
    bool read(const QString &path, QList<VeskField> *fields, QString *error) const;

    // The text of a settings file that gives `fields` their values.
    QByteArray fileText(const QList<VeskField> &fields) const;
    // Writes that text to `path`. False with `error` when the file could not be
    // written whole; the file at `path` is then as it was.
    bool write(const QString &path, const QList<VeskField> &fields, QString *error) const;

    // How many of `fields` a file would name.
    int changedCount(const QList<VeskField> &fields) const;

private:
    QList<VeskField> changedFields(const QList<VeskField> &fields) const;

    VeskPlugin &m_plugin;
    QList<VeskField> m_initialFields;
};
