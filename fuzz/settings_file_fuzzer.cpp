// Any bytes as the settings file that `vesk-host run --settings` reads: the reader
// either accepts values that fit the plug-in's settings page or refuses the file with a
// message, and never crashes. An accepted keyword list is then compiled by the plug-in's
// matcher, as for the first message that follows, and must find what QString finds in
// a text of some of its words; the list's size meets the fuzzer's memory limits there.

#include "fuzz/keyword_findings_check.h"
#include "fuzz/setting_values_check.h"
#include "fuzz/violation.h"

#include "host/session/settings_file.h"
#include "list_text/keyword_words.h"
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
    for (const SettingValue &value : accepted) {
        if (value.key != QLatin1String(keywordListKey))
            continue;
        // The first, the middle and the last word, in capitals, between pieces of others.
        const QStringList words = SplitKeywords(value.text);
        QString text;
        QList<int> used;
        for (const int n : {0, int(words.size()) / 2, int(words.size()) - 1}) {
            if (n < 0 || n >= words.size())
                continue;
            text += words.at(n).toUpper() + words.at((n + 1) % words.size()).left(2);
            used << n;
        }
        checkKeywordFindings(text, value.text, words, used);
    }
    return 0;
}
