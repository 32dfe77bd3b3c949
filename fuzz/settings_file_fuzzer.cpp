// Any bytes as the settings file that `vesk-host run --settings` reads: the reader
// either accepts values that fit the plug-in's settings page or refuses the file with a
// message, and never crashes.

#include "fuzz/setting_values_check.h"
#include "fuzz/violation.h"

#include "host/session/settings_file.h"
#include "plugin/kestrix_plugin.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QList<VeskField> fields = VeskHost::settingsFields(kestrixPlugin);
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    QList<SettingValue> accepted;
    QString error;
    if (!readSettingsFile(QStringLiteral("fuzzed.json"), bytes, fields, &accepted, &error)) {
        if (error.trimmed().isEmpty())
            violation(QStringLiteral("a settings file refused without a message"));
        return 0;
    }
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        violation(QStringLiteral("a settings file that is no JSON object was accepted"));
    checkAcceptedValues(document.object(), accepted, fields);
    return 0;
}
