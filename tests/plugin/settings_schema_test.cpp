// The settings page as the host receives it: every field in registration order.

#include "tests/support/qt_printers.h"

#include "plugin/kestrix_plugin.h"
#include "vesk_host.h"

#include <gtest/gtest.h>

namespace {

using Kind = VeskHostFields::Kind;

// Compares the plug-in's settings, as the host lists them, with a table of expected fields,
// position by position. One row serves every kind of field: entries that do not apply to a kind
// are left empty or zero, and the limits are compared for spin boxes only. Each field is then
// fetched again by its key, and a second test goes through the choices of the ban time. Labels and
// texts are stored as UTF-8 and decoded before the comparison.
struct ExpectedField {
    const char *key;
    Kind kind;
    const char *label; // UTF-8
    const char *text;  // initial text of a text edit
    int value;         // initial value of a spin box
    int minimum;
    int maximum;
};

// The order of the rows is part of what is tested: moving a field in the plug-in means moving its
// row here. Keys must match to the letter, since they are also used to look the fields up.
const ExpectedField expectedFields[] = {
    {"rooms", Kind::TextEdit, "Podaj strzeżone pokoje czatowe - odddziel je tylko przecinkiem", "",
     0, 0, 0},
    {"flood_set", Kind::CheckBox, "Anty-Flood", "", 0, 0, 0},
    {"tm_count", Kind::SpinBox, "Minimalny odstęp między postami (sekundy)", "", 3, 1, 30},
    {"ban_count2", Kind::ComboBox, "Czas bana", "", 0, 0, 0},
    {"ost_set", Kind::CheckBox, "Ostrzegaj zanim zbanujesz", "", 0, 0, 0},
    {"ost_font_size_set", Kind::SpinBox, "Rozmiar czcionki dla ostrzeżeń", "", 8, 1, 16},
    {"ban_link_nick", Kind::CheckBox, "Banuj / kickaj za link w nicku", "", 0, 0, 0},
    {"txt_link_nick", Kind::TextEdit, "Tekst komunikatu kicka / bana za link w nicku",
     "Dostajesz bana / kicka za link w nicku. Linki w nickach sa zabronione na tym czacie", 0, 0,
     0},
    {"ban_linki", Kind::CheckBox, "Banuj/kickaj za linki do stron", "", 0, 0, 0},
    {"ban_link_comm", Kind::TextEdit, "Komunikat dla linków",
     "Wklejanie linków na tym czacie jest zabronione, otrzymujesz kicka/bana", 0, 0, 0},
    {"ost_link_comm", Kind::TextEdit, "Ostrzeżenie dla linków",
     "Wklejanie linków na tym czacie jest zabronione, OSTRZEGAM dostaniesz kicka/bana", 0, 0, 0},
    {"ban_keywords", Kind::CheckBox, "Banuj/kickaj za słowa kluczowe", "", 0, 0, 0},
    {"ban_keywords_comm", Kind::TextEdit, "Komunikat dla słow kluczowych",
     "Dostajesz BANA/KICKA - spamowanie na tym czacie jest zabronione", 0, 0, 0},
    {"ost_keywords_comm", Kind::TextEdit, "Ostrzeżenie dla słów kluczowych",
     "OSTRZEGAM - spamowanie na tym czacie jest zabronione", 0, 0, 0},
    {"list_keywords", Kind::TextEdit, "Słowa kluczowe (oddzielone/zakończone spacją)", "", 0, 0, 0},
    {"font_size_set", Kind::CheckBox, "Banuj/Kickaj za rozmiar czcionki", "", 0, 0, 0},
    {"font_size_min", Kind::SpinBox, "Minimalna czcionka", "", 6, 0, 999},
    {"font_size_max", Kind::SpinBox, "Maksymalna czcionka", "", 12, 0, 999},
    {"font_size_kick_txt", Kind::TextEdit, "Treść komunikatu podczas kickania",
     "Pisanie niedozwolona czcionka w tym pokoju powoduje kicka/bana", 0, 0, 0},
    {"font_size_ost", Kind::TextEdit, "Tekst ostrzeżenia za rozm. fonta",
     "OSTRZEGAM ! Dostosuj rozmiar czcionki do regulaminowej, inaczej dostaniesz kicka", 0, 0, 0},
};

TEST(SettingsSchemaTest, TwentyFieldsInRegistrationOrder)
{
    const QList<VeskField> fields = VeskHost::settingsFields(kestrixPlugin);
    // Has to stop the test on a mismatch, because the loop uses the index of the host's list in
    // the table and would read past its end if there were more fields than rows.
    ASSERT_EQ(fields.size(), int(std::size(expectedFields)));
    for (int i = 0; i < fields.size(); ++i) {
        const ExpectedField &expected = expectedFields[i];
        const VeskField &field = fields.at(i);
        // Adds the key to the message of each failure below, which would otherwise not tell the
        // fields apart.
        SCOPED_TRACE(expected.key);
        EXPECT_EQ(VeskHostFields::key(field), QString::fromLatin1(expected.key));
        EXPECT_EQ(VeskHostFields::kind(field), expected.kind);
        EXPECT_EQ(VeskHostFields::label(field), QString::fromUtf8(expected.label));
        // Text and number are compared for every kind, so a check box must report an empty text
        // and 0, and a spin box an empty text.
        EXPECT_EQ(field.getText(), QString::fromUtf8(expected.text));
        EXPECT_EQ(field.getIntValue(), expected.value);
        // No row holds a checked state: all check boxes have to start switched off.
        EXPECT_FALSE(field.isChecked());
        // The zeros given as limits in the other rows are fillers and are never compared.
        if (expected.kind == Kind::SpinBox) {
            EXPECT_EQ(VeskHostFields::minimum(field), expected.minimum);
            EXPECT_EQ(VeskHostFields::maximum(field), expected.maximum);
        }
        // The plug-in reads each field back by its key.
        EXPECT_EQ(VeskHostFields::key(kestrixPlugin.getPluginPref(VeskHostFields::key(field))),
                  VeskHostFields::key(field));
    }
}

TEST(SettingsSchemaTest, BanTimeOffersTwelveItemsAndStartsAtKick)
{
    const VeskField banTime = kestrixPlugin.getPluginPref("ban_count2");
    // Ids are texts, and each equals the position of its item: id "3" belongs to "10 minut", the
    // fourth entry below. A new item in the middle would shift this pairing.
    EXPECT_EQ(VeskHostFields::itemIds(banTime),
              (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}));
    const QStringList expectedTexts = {
        "kick",
        "1 minuta",
        "5 minut",
        "10 minut",
        "15 minut",
        "30 minut",
        "60 minut",
        QString::fromUtf8("1 dzień"),
        QString::fromUtf8("1 tydzień"),
        "2 tygodnie",
        "3 tygodnie",
        QString::fromUtf8("1 miesiąc"),
    };
    EXPECT_EQ(VeskHostFields::itemTexts(banTime), expectedTexts);
    // Id "0" is the entry "kick", so no length of time is selected at first.
    EXPECT_EQ(banTime.getSelectedId(), "0");
}

} // namespace
