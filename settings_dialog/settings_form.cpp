/*
 * Builds a label and an editor for each field of the page, and moves whole lists of fields in and
 * out of the editors. The editors are kept in page order and are paired with fields by position,
 * so a list passed in must have that order too. An editor's change is passed on as the form's own
 * signal, and the two editors with a word preview also refresh it. Setting a list of fields is all
 * or nothing.
 */
#include "settings_dialog/settings_form.h"

#include "settings_dialog/field_editor.h"
#include "settings_dialog/settings_document.h"
#include "settings_dialog/word_preview.h"

#include "list_text/keyword_words.h"
#include "list_text/room_names.h"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingsForm::SettingsForm(const QList<VeskField> &page, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QFormLayout(this);
    layout->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QWidget *previous = nullptr;
    for (const VeskField &field : page) {
        const QString key = VeskHostFields::key(field);
        // The keyword list is the page's one text that grows without bound.
        const auto lines = key == QLatin1String(keywordListKey) ? FieldEditor::TextLines::Multi
                                                                : FieldEditor::TextLines::Single;
        auto *editor = new FieldEditor(field, lines, this);
        m_editors.append(editor);
        connect(editor, &FieldEditor::edited, this, &SettingsForm::edited);

        // Plain text: a label is the plug-in's text, never markup; a lone '&' would be
        // taken for a shortcut mark.
        auto *label = new QLabel(
            VeskHostFields::label(field).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
        label->setTextFormat(Qt::PlainText);
        label->setBuddy(editor->input());

        WordPreview *preview = nullptr;
        // Only the first field with this key gets the preview and the member pointers; another one
        // with the same key still gets an editor, but no words under it.
        if (key == QLatin1String(keywordListKey) && m_keywordList == nullptr) {
            m_keywordList = editor;
            preview = m_keywordPreview =
                new WordPreview(QStringLiteral("Words the keyword rule looks for (%n):"),
                                QStringLiteral("No words: the keyword rule finds nothing."), this);
        } else if (key == QLatin1String(guardedRoomsKey) && m_rooms == nullptr) {
            m_rooms = editor;
            preview = m_roomPreview =
                new WordPreview(QStringLiteral("Guarded rooms, by exact name (%n):"),
                                QStringLiteral("No room is guarded."), this);
        }
        if (preview == nullptr) {
            layout->addRow(label, editor->rowWidget());
        } else {
            auto *column = new QVBoxLayout;
            column->addWidget(editor->rowWidget());
            column->addWidget(preview);
            layout->addRow(label, column);
            connect(editor, &FieldEditor::edited, this, &SettingsForm::updatePreviews);
        }

        if (previous != nullptr)
            setTabOrder(previous, editor->input());
        previous = editor->input();
    }
    // The editors took their initial values in their constructors, before any signal was connected
    // here, so the previews are filled once by hand.
    updatePreviews();
}

QList<VeskField> SettingsForm::fields() const
{
    QList<VeskField> fields;
    for (const FieldEditor *editor : m_editors)
        fields.append(editor->field());
    return fields;
}

bool SettingsForm::setFields(const QList<VeskField> &fields, VeskField *notHeld)
{
    // Set and read back: what a widget keeps of a value is its own affair.
    const QList<VeskField> shown = this->fields();
    const int count = qMin(m_editors.size(), fields.size());
    for (int index = 0; index < count; ++index) {
        FieldEditor *editor = m_editors.at(index);
        editor->setField(fields.at(index));
        // Both checks are needed. An unedited text editor's field() returns the text it was given
        // even if the widget altered it, so only showsWholeValue() notices that. The comparison
        // catches a spin box: given 99 with limits 1 to 30, it holds 30.
        if (!editor->showsWholeValue() || !sameValue(editor->field(), fields.at(index))) {
            *notHeld = fields.at(index);
            // The editor that failed is restored too, hence the <=. If index 2 fails, editors 0 to
            // 2 get their old values back; those from 3 on were not touched yet.
            for (int back = 0; back <= index; ++back)
                m_editors.at(back)->setField(shown.at(back));
            return false;
        }
    }
    return true;
}

FieldEditor *SettingsForm::editor(const QString &key) const
{
    for (FieldEditor *editor : m_editors) {
        if (editor->key() == key)
            return editor;
    }
    return nullptr;
}

void SettingsForm::updatePreviews()
{
    if (m_keywordList != nullptr)
        m_keywordPreview->setWords(SplitKeywords(m_keywordList->text()));
    if (m_rooms != nullptr)
        m_roomPreview->setWords(guardedRoomNames(m_rooms->text()));
}
