// The settings page: twenty fields, registered in the order the page shows them.
// Labels and the Polish item texts are Windows-1250 bytes, with the readable text above
// each that holds an escape; keys, ids and initial texts are Latin-1 (ASCII but for the
// "ó" of two defaults).

#include "plugin/kestrix_plugin.h"
#include "services/settings_keys.h"
#include "services/windows1250_text.h"

namespace {

QString latin1(const char *text) { return QString::fromLatin1(text); }

} // namespace

void KestrixPlugin::registerSettingsFields()
{
    const QStringList checkBoxStates = {QString(), QString()};
    QStringList banTimeIds;
    for (int id = 0; id <= 11; ++id)
        banTimeIds << QString::number(id);
    const QStringList banTimeTexts = {
        latin1("kick"),
        latin1("1 minuta"),
        latin1("5 minut"),
        latin1("10 minut"),
        latin1("15 minut"),
        latin1("30 minut"),
        latin1("60 minut"),
        fromWindows1250("1 dzie\xf1"),   // 1 dzień
        fromWindows1250("1 tydzie\xf1"), // 1 tydzień
        latin1("2 tygodnie"),
        latin1("3 tygodnie"),
        fromWindows1250("1 miesi\xb9"
                        "c"), // 1 miesiąc
    };

    auto textEdit = [this](const char *label, const char *key, const char *initialText) {
        addPluginSettingsField(VeskField::textEdit(fromWindows1250(label), latin1(key),
                                                   latin1(initialText), QString()));
    };
    auto checkBox = [this, &checkBoxStates](const char *label, const char *key) {
        addPluginSettingsField(VeskField::checkBox(fromWindows1250(label), latin1(key), false,
                                                   QString(), checkBoxStates));
    };
    auto spinBox = [this](const char *label, const char *key, int maximum, int minimum,
                          int initialValue) {
        addPluginSettingsField(VeskField::spinBox(fromWindows1250(label), latin1(key), maximum,
                                                  minimum, initialValue, QString(), QString()));
    };

    // Podaj strzeżone pokoje czatowe - odddziel je tylko przecinkiem
    textEdit("Podaj strze\xbf"
             "one pokoje czatowe - odddziel je tylko przecinkiem",
             SettingKey::rooms, "");
    checkBox("Anty-Flood", SettingKey::floodSet);
    // Minimalny odstęp między postami (sekundy)
    spinBox("Minimalny odst\xea"
            "p mi\xea"
            "dzy postami (sekundy)",
            SettingKey::floodInterval, 30, 1, 3);
    addPluginSettingsField(VeskField::comboBox(fromWindows1250("Czas bana"),
                                               latin1(SettingKey::banTime), banTimeIds,
                                               banTimeTexts, latin1("0"), QString()));
    checkBox("Ostrzegaj zanim zbanujesz", SettingKey::warnFirst);
    // Rozmiar czcionki dla ostrzeżeń
    spinBox("Rozmiar czcionki dla ostrze\xbf"
            "e\xf1",
            SettingKey::warningFontSize, 16, 1, 8);
    checkBox("Banuj / kickaj za link w nicku", SettingKey::banNickLinks);
    textEdit("Tekst komunikatu kicka / bana za link w nicku", SettingKey::nickLinkKickText,
             "Dostajesz bana / kicka za link w nicku. Linki w nickach sa zabronione na tym czacie");
    checkBox("Banuj/kickaj za linki do stron", SettingKey::banLinks);
    // Komunikat dla linków
    textEdit("Komunikat dla link\xf3w", SettingKey::linkKickText,
             "Wklejanie link\xf3w na tym czacie jest zabronione, otrzymujesz kicka/bana");
    // Ostrzeżenie dla linków
    textEdit("Ostrze\xbf"
             "enie dla link\xf3w",
             SettingKey::linkWarningText,
             "Wklejanie link\xf3w na tym czacie jest zabronione, OSTRZEGAM dostaniesz kicka/bana");
    // Banuj/kickaj za słowa kluczowe
    checkBox("Banuj/kickaj za s\xb3owa kluczowe", SettingKey::banKeywords);
    // Komunikat dla słow kluczowych
    textEdit("Komunikat dla s\xb3ow kluczowych", SettingKey::keywordKickText,
             "Dostajesz BANA/KICKA - spamowanie na tym czacie jest zabronione");
    // Ostrzeżenie dla słów kluczowych
    textEdit("Ostrze\xbf"
             "enie dla s\xb3\xf3w kluczowych",
             SettingKey::keywordWarningText,
             "OSTRZEGAM - spamowanie na tym czacie jest zabronione");
    // Słowa kluczowe (oddzielone/zakończone spacją)
    textEdit("S\xb3owa kluczowe (oddzielone/zako\xf1"
             "czone spacj\xb9)",
             SettingKey::keywordList, "");
    checkBox("Banuj/Kickaj za rozmiar czcionki", SettingKey::fontSizeSet);
    spinBox("Minimalna czcionka", SettingKey::fontSizeMin, 999, 0, 6);
    spinBox("Maksymalna czcionka", SettingKey::fontSizeMax, 999, 0, 12);
    // Treść komunikatu podczas kickania
    textEdit("Tre\x9c\xe6 komunikatu podczas kickania", SettingKey::fontSizeKickText,
             "Pisanie niedozwolona czcionka w tym pokoju powoduje kicka/bana");
    // Tekst ostrzeżenia za rozm. fonta
    textEdit("Tekst ostrze\xbf"
             "enia za rozm. fonta",
             SettingKey::fontSizeWarningText,
             "OSTRZEGAM ! Dostosuj rozmiar czcionki do regulaminowej, inaczej dostaniesz kicka");
}
