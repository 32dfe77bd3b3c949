// The form follows the page the plug-in registered: a row per field in order, the
// page's label, the widget of the field's kind with its limits or items.

#include "tests/settings_dialog/dialog_fixture.h"

#include "settings_dialog/field_editor.h"
#include "settings_dialog/settings_form.h"
#include "settings_dialog/settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <iterator>

namespace {

// The label that names `input` in the form.
QString labelOf(const SettingsForm &form, const QWidget *input)
{
    // The search covers every label below the form at any depth, and the buddy decides which one
    // belongs to the input, so the result does not depend on the layout or on the order of the
    // labels.
    const QList<QLabel *> labels = form.findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (label->buddy() == input)
            return label->text();
    }
    // An input without a label gives a null string, which compares equal to an empty text but to
    // none of the label texts expected in these tests.
    return QString();
}

// The value an input shows, as text.
QString shownValue(const QWidget *input)
{
    // None of the five classes tested here derives from another, so at most one cast succeeds and
    // the order of the checks does not matter. A widget of another class ends up as "?", which
    // matches no expected value.
    if (auto *line = qobject_cast<const QLineEdit *>(input))
        return line->text();
    if (auto *text = qobject_cast<const QPlainTextEdit *>(input))
        return text->toPlainText();
    if (auto *check = qobject_cast<const QCheckBox *>(input))
        return check->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    // The limits are folded into the text, so one string comparison checks value, minimum and
    // maximum together: 3 in a range from 1 to 30 reads "3 (1 to 30)".
    if (auto *spin = qobject_cast<const QSpinBox *>(input))
        return QStringLiteral("%1 (%2 to %3)")
            .arg(spin->value())
            .arg(spin->minimum())
            .arg(spin->maximum());
    if (auto *combo = qobject_cast<const QComboBox *>(input))
        return combo->currentText();
    return QStringLiteral("?");
}

using FormTest = DialogTest;

// The table is the expected page, row by row. A field added, removed, moved or given another
// default in the plug-in has to be changed here at the same place.
TEST_F(FormTest, ShowsEveryFieldOfThePageInOrderWithItsLabelWidgetAndValue)
{
    // Labels and values hold Polish letters and are read as UTF-8 below, while the keys are plain
    // ASCII and can be compared as Latin-1.
    static const struct {
        const char *key;
        const char *widget;
        const char *label;
        const char *value;
    } rows[] = {
        {"rooms", "QLineEdit", "Podaj strzeżone pokoje czatowe - odddziel je tylko przecinkiem",
         ""},
        {"flood_set", "QCheckBox", "Anty-Flood", "off"},
        {"tm_count", "QSpinBox", "Minimalny odstęp między postami (sekundy)", "3 (1 to 30)"},
        {"ban_count2", "QComboBox", "Czas bana", "kick"},
        {"ost_set", "QCheckBox", "Ostrzegaj zanim zbanujesz", "off"},
        {"ost_font_size_set", "QSpinBox", "Rozmiar czcionki dla ostrzeżeń", "8 (1 to 16)"},
        {"ban_link_nick", "QCheckBox", "Banuj / kickaj za link w nicku", "off"},
        {"txt_link_nick", "QLineEdit", "Tekst komunikatu kicka / bana za link w nicku",
         "Dostajesz bana / kicka za link w nicku. Linki w nickach sa zabronione na tym czacie"},
        {"ban_linki", "QCheckBox", "Banuj/kickaj za linki do stron", "off"},
        {"ban_link_comm", "QLineEdit", "Komunikat dla linków",
         "Wklejanie linków na tym czacie jest zabronione, otrzymujesz kicka/bana"},
        {"ost_link_comm", "QLineEdit", "Ostrzeżenie dla linków",
         "Wklejanie linków na tym czacie jest zabronione, OSTRZEGAM dostaniesz kicka/bana"},
        {"ban_keywords", "QCheckBox", "Banuj/kickaj za słowa kluczowe", "off"},
        {"ban_keywords_comm", "QLineEdit", "Komunikat dla słow kluczowych",
         "Dostajesz BANA/KICKA - spamowanie na tym czacie jest zabronione"},
        {"ost_keywords_comm", "QLineEdit", "Ostrzeżenie dla słów kluczowych",
         "OSTRZEGAM - spamowanie na tym czacie jest zabronione"},
        {"list_keywords", "QPlainTextEdit", "Słowa kluczowe (oddzielone/zakończone spacją)", ""},
        {"font_size_set", "QCheckBox", "Banuj/Kickaj za rozmiar czcionki", "off"},
        {"font_size_min", "QSpinBox", "Minimalna czcionka", "6 (0 to 999)"},
        {"font_size_max", "QSpinBox", "Maksymalna czcionka", "12 (0 to 999)"},
        {"font_size_kick_txt", "QLineEdit", "Treść komunikatu podczas kickania",
         "Pisanie niedozwolona czcionka w tym pokoju powoduje kicka/bana"},
        {"font_size_ost", "QLineEdit", "Tekst ostrzeżenia za rozm. fonta",
         "OSTRZEGAM ! Dostosuj rozmiar czcionki do regulaminowej, inaczej dostaniesz kicka"},
    };
    SettingsWindow window(plugin());
    const QList<FieldEditor *> &editors = window.form()->editors();
    // This has to stop the test when the counts differ: the loop runs over the editors and uses
    // the same index for the table, so a surplus editor would read past its end.
    ASSERT_EQ(editors.size(), int(std::size(rows)));
    for (int index = 0; index < editors.size(); ++index) {
        const auto &row = rows[index];
        // Adds the field's key to each failure message of this round, since the checks below would
        // otherwise not tell which row they were on.
        SCOPED_TRACE(row.key);
        const QWidget *input = editors.at(index)->input();
        EXPECT_EQ(editors.at(index)->key(), QLatin1String(row.key));
        // The meta-object gives the name of the object's own class, so this is stricter than a
        // qobject_cast, which would also accept a subclass.
        EXPECT_STREQ(input->metaObject()->className(), row.widget);
        EXPECT_EQ(labelOf(*window.form(), input), QString::fromUtf8(row.label));
        EXPECT_EQ(shownValue(input), QString::fromUtf8(row.value));
    }
}

TEST_F(FormTest, OffersTheBanTimesAsTheComboBoxItems)
{
    // The position in this list is also the id of the item: "kick" is 0, "1 minuta" is 1 and "1
    // miesiąc" is 11. Reordering the texts would therefore change what a saved id means.
    static const char *const items[] = {"kick",      "1 minuta",   "5 minut",    "10 minut",
                                        "15 minut",  "30 minut",   "60 minut",   "1 dzień",
                                        "1 tydzień", "2 tygodnie", "3 tygodnie", "1 miesiąc"};
    SettingsWindow window(plugin());
    const QComboBox *combo = input<QComboBox>(window, "ban_count2");
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), int(std::size(items)));
    for (int item = 0; item < combo->count(); ++item) {
        EXPECT_EQ(combo->itemText(item), QString::fromUtf8(items[item])) << item;
        // The data of an item is its id as text. It is what ties the shown text to the setting, so
        // it is checked apart from the label.
        EXPECT_EQ(combo->itemData(item).toString(), QString::number(item)) << item;
    }
}

// A page of other fields gets other rows: nothing about the plug-in's page is built in.
TEST_F(FormTest, FollowsWhateverPageIsRegistered)
{
    // The spin box takes its maximum before its minimum and then the value: 5, -5, -2. The combo
    // box takes the ids first, then the texts in the same order, then the selected id.
    const QList<VeskField> page = {
        VeskField::spinBox(QStringLiteral("Próg & limit"), QStringLiteral("level"), 5, -5, -2,
                           QString(), QString()),
        VeskField::comboBox(QStringLiteral("Tryb"), QStringLiteral("mode"),
                            {QStringLiteral("a"), QStringLiteral("b")},
                            {QStringLiteral("Pierwszy"), QStringLiteral("Drugi")},
                            QStringLiteral("b"), QString()),
        VeskField::checkBox(QStringLiteral("<b>Włącz</b>"), QStringLiteral("on"), true, QString(),
                            {QString(), QString()}),
    };
    // The form is built straight from the list, with no window and no registered page involved.
    SettingsForm form(page);
    ASSERT_EQ(form.editors().size(), 3);

    const auto *spin = qobject_cast<QSpinBox *>(form.editors().at(0)->input());
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), -5);
    EXPECT_EQ(spin->maximum(), 5);
    EXPECT_EQ(spin->value(), -2);
    // The label is the page's text: a '&' is no shortcut mark, markup is not rendered.
    const QList<QLabel *> labels = form.findChildren<QLabel *>();
    // Stays null when no label has the spin box as its buddy, and the assertion after the loop
    // then ends the test before the pointer is used.
    QLabel *spinLabel = nullptr;
    for (QLabel *label : labels) {
        if (label->buddy() == spin)
            spinLabel = label;
    }
    ASSERT_NE(spinLabel, nullptr);
    // In a label with a buddy a single '&' would mark the next character as a shortcut. The
    // doubled one is drawn as one '&', so the user reads "Próg & limit".
    EXPECT_EQ(spinLabel->text(), QStringLiteral("Próg && limit"));

    const auto *combo = qobject_cast<QComboBox *>(form.editors().at(1)->input());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    // The selected id "b" is the second id, so the second text has to be the current one.
    EXPECT_EQ(combo->currentText(), QStringLiteral("Drugi"));

    const auto *check = qobject_cast<QCheckBox *>(form.editors().at(2)->input());
    ASSERT_NE(check, nullptr);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(labelOf(form, check), QStringLiteral("<b>Włącz</b>"));
    for (const QLabel *label : labels) {
        if (label->buddy() == check) {
            // The text alone proves nothing about markup, because text() returns the tags even
            // when the label renders them. With the default automatic format these tags would be
            // taken for rich text.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }

    // Edits come back as the page's fields with the new values.
    QSpinBox *editable = qobject_cast<QSpinBox *>(form.editors().at(0)->input());
    // The new value lies within -5 to 5. A value outside would be pulled to the nearest limit by
    // the spin box, and the check for 4 below would no longer test the way back.
    editable->setValue(4);
    const QList<VeskField> fields = form.fields();
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields.at(0).getIntValue(), 4);
    // The two fields that were not edited have to keep their values, and the combo box has to give
    // back the id "b", not the text "Drugi".
    EXPECT_EQ(fields.at(1).getSelectedId(), QStringLiteral("b"));
    EXPECT_TRUE(fields.at(2).isChecked());
}

} // namespace
