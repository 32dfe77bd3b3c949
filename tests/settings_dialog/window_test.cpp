// The window: a title that names the file and marks unsaved changes, a question before
// they are dropped, and the whole form within reach of the keyboard.

#include "tests/settings_dialog/dialog_fixture.h"

#include "settings_dialog/field_editor.h"
#include "settings_dialog/settings_form.h"
#include "settings_dialog/settings_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace {

using WindowTest = DialogTest;

TEST_F(WindowTest, TitleNamesTheFileAndMarksUnsavedChanges)
{
    SettingsWindow window(plugin());
    // The "[*]" is Qt's placeholder and stays in the string that windowTitle() returns. Whether an
    // asterisk is drawn there depends on the modified flag, which is why title and flag are
    // checked separately.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Untitled[*] — Kestrix Plugin settings"));
    EXPECT_FALSE(window.isWindowModified());

    const QString path = writeFile(QStringLiteral("lobby.json"), "{\"rooms\": \"lobby\"}");
    QString error;
    ASSERT_TRUE(window.openFile(path, &error)) << error.toStdString();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("lobby.json[*] — Kestrix Plugin settings"));
    EXPECT_FALSE(window.isWindowModified());

    QLineEdit *rooms = input<QLineEdit>(window, "rooms");
    rooms->setText(QStringLiteral("lobby,chess"));
    // The flag follows a comparison with the file's values, not the mere fact of an edit:
    // "lobby,chess" differs from the "lobby" that was loaded, and typing "lobby" again clears it.
    EXPECT_TRUE(window.isWindowModified());
    // Back to the value of the file: nothing left to save.
    rooms->setText(QStringLiteral("lobby"));
    EXPECT_FALSE(window.isWindowModified());

    // The field starts at 6 and 0 is its lowest allowed value, so this is a real change that the
    // range does not alter.
    input<QSpinBox>(window, "font_size_min")->setValue(0);
    EXPECT_TRUE(window.isWindowModified());
    const QString other = workPath(QStringLiteral("other.json"));
    // Saving under another path makes that file the current one: the title takes its name and the
    // saved state becomes the new base for the comparison.
    ASSERT_TRUE(window.saveFile(other, &error)) << error.toStdString();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("other.json[*] — Kestrix Plugin settings"));
    EXPECT_FALSE(window.isWindowModified());
}

TEST_F(WindowTest, AsksBeforeUnsavedChangesAreDropped)
{
    const QString path = writeFile(QStringLiteral("room.json"), "{}");
    SettingsWindow window(plugin());
    QString error;
    ASSERT_TRUE(window.openFile(path, &error)) << error.toStdString();
    window.show();

    // Nothing changed: closes without a question.
    bool asked = false;
    // The answer is set up before the window is asked to close, because the question is asked and
    // answered within that call. Here it also serves to notice a question that should not come.
    answerNextMessageBox(QMessageBox::Cancel, &asked);
    window.reject();
    QApplication::processEvents();
    EXPECT_FALSE(asked);
    EXPECT_FALSE(window.isVisible());

    window.show();
    QApplication::setActiveWindow(&window);
    // Without an active window there is no focus widget, and the key press below would have no
    // target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    input<QCheckBox>(window, "flood_set")->setChecked(true);
    answerNextMessageBox(QMessageBox::Cancel, &asked);
    // The key goes to the focused field, not to the window, so this also checks that Escape gets
    // from a field to the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(asked);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.hasUnsavedChanges());

    answerNextMessageBox(QMessageBox::Save, &asked);
    window.reject();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(window.isVisible());
    // The file began as an empty object, so only the field that differs is written, with an indent
    // of four spaces and a final line feed.
    EXPECT_EQ(readFile(path), QByteArray("{\n    \"flood_set\": true\n}\n"));

    window.show();
    input<QCheckBox>(window, "flood_set")->setChecked(false);
    answerNextMessageBox(QMessageBox::Discard, &asked);
    window.reject();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(window.isVisible());
    // The box was unticked before the changes were discarded, so the file still has to hold the
    // true from the save before.
    EXPECT_EQ(readFile(path), QByteArray("{\n    \"flood_set\": true\n}\n"));
}

TEST_F(WindowTest, TabWalksTheFieldsInPageOrderAndThenTheButtons)
{
    SettingsWindow window(plugin());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QList<QWidget *> expected;
    for (const FieldEditor *editor : window.form()->editors())
        expected << editor->input();
    for (QPushButton *button :
         window.findChild<QDialogButtonBox *>()->findChildren<QPushButton *>())
        expected << button;
    // The page has 20 fields, and the button box adds 4 buttons. A new field or button changes
    // this number.
    ASSERT_EQ(expected.size(), 24);

    QList<QWidget *> reached;
    // The first entry is taken before a key is pressed, so the first field must have the focus
    // when the window opens. The loop then needs 23 Tab presses for the other 23 widgets.
    reached << QApplication::focusWidget();
    for (int step = 1; step < expected.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached << QApplication::focusWidget();
    }
    for (int index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(reached.at(index), expected.at(index))
            << index << ": "
            << (reached.at(index) ? reached.at(index)->metaObject()->className() : "none");
    }
}

TEST_F(WindowTest, EveryKindOfFieldIsEditedFromTheKeyboard)
{
    const QString path = writeFile(QStringLiteral("room.json"), "{}");
    SettingsWindow window(plugin());
    QString error;
    ASSERT_TRUE(window.openFile(path, &error)) << error.toStdString();
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClicks(input<QLineEdit>(window, "rooms"), QStringLiteral("lobby"));
    QTest::keyClick(input<QCheckBox>(window, "ban_keywords"), Qt::Key_Space);
    QSpinBox *spin = input<QSpinBox>(window, "tm_count");
    spin->setFocus();
    // The value starts at 3, so two steps up give the 5 expected in the file.
    QTest::keyClick(spin, Qt::Key_Up);
    QTest::keyClick(spin, Qt::Key_Up);
    QComboBox *combo = input<QComboBox>(window, "ban_count2");
    combo->setFocus();
    // One step down leads from "kick", id 0, to "1 minuta", which is saved as the string "1".
    QTest::keyClick(combo, Qt::Key_Down);
    QPlainTextEdit *list = input<QPlainTextEdit>(window, "list_keywords");
    list->setFocus();
    QTest::keyClicks(list, QStringLiteral("spam "));
    // Tab leaves the list for the next field instead of typing a tab into it.
    QTest::keyClick(list, Qt::Key_Tab);
    EXPECT_EQ(list->toPlainText(), QStringLiteral("spam "));
    // This is the field that follows the keyword list on the page.
    EXPECT_EQ(QApplication::focusWidget(), fieldInput(window, "font_size_set"));

    QTest::keySequence(&window, QKeySequence::Save);
    EXPECT_FALSE(window.isWindowModified());
    // The fields come in page order, not in the order of editing, and those left at their defaults
    // are absent. The space after "spam" has to survive.
    EXPECT_EQ(readFile(path), QByteArray(R"({
    "rooms": "lobby",
    "tm_count": 5,
    "ban_count2": "1",
    "ban_keywords": true,
    "list_keywords": "spam "
}
)"));
}

} // namespace
