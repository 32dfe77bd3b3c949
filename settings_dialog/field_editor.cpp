#include "settings_dialog/field_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>

#include <limits>

namespace {

QWidget *withLimits(QSpinBox *spinBox, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(spinBox);
    auto *limits = new QLabel(QString::number(spinBox->minimum()) + QStringLiteral(" to ") +
                                  QString::number(spinBox->maximum()),
                              row);
    limits->setEnabled(false);
    layout->addWidget(limits);
    layout->addStretch();
    return row;
}

// The text as typed: toPlainText would turn no-break spaces into blanks.
QString typedText(const QPlainTextEdit *edit)
{
    QStringList lines;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

FieldEditor::FieldEditor(const VeskField &field, TextLines lines, QWidget *parent)
    : QObject(parent)
    , m_field(field)
    , m_kind(VeskHostFields::kind(field))
{
    switch (m_kind) {
    case VeskHostFields::Kind::TextEdit:
        if (lines == TextLines::Multi) {
            m_textEdit = new QPlainTextEdit(parent);
            // Tab moves on to the next field; a word list has no use for tab characters.
            m_textEdit->setTabChangesFocus(true);
            m_textEdit->setFixedHeight(QFontMetrics(m_textEdit->font()).lineSpacing() * 4 +
                                       2 * m_textEdit->frameWidth() + 8);
            connect(m_textEdit, &QPlainTextEdit::textChanged, this, &FieldEditor::edited);
            m_input = m_textEdit;
        } else {
            m_lineEdit = new QLineEdit(parent);
            // A line edit cuts its text at 32,767 characters unless told otherwise; a
            // field's text has no limit of its own.
            m_lineEdit->setMaxLength(std::numeric_limits<int>::max());
            connect(m_lineEdit, &QLineEdit::textChanged, this, &FieldEditor::edited);
            m_input = m_lineEdit;
        }
        // Wide enough to read most of a notice at a glance.
        m_input->setMinimumWidth(QFontMetrics(m_input->font()).averageCharWidth() * 64);
        m_row = m_input;
        break;
    case VeskHostFields::Kind::CheckBox:
        m_checkBox = new QCheckBox(parent);
        connect(m_checkBox, &QCheckBox::toggled, this, &FieldEditor::edited);
        m_input = m_row = m_checkBox;
        break;
    case VeskHostFields::Kind::SpinBox:
        m_spinBox = new QSpinBox(parent);
        m_spinBox->setRange(VeskHostFields::minimum(field), VeskHostFields::maximum(field));
        connect(m_spinBox, qOverload<int>(&QSpinBox::valueChanged), this, &FieldEditor::edited);
        m_input = m_spinBox;
        m_row = withLimits(m_spinBox, parent);
        break;
    case VeskHostFields::Kind::ComboBox: {
        m_comboBox = new QComboBox(parent);
        const QStringList ids = VeskHostFields::itemIds(field);
        const QStringList texts = VeskHostFields::itemTexts(field);
        for (int item = 0; item < ids.size(); ++item)
            m_comboBox->addItem(item < texts.size() ? texts.at(item) : ids.at(item), ids.at(item));
        connect(m_comboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &FieldEditor::edited);
        m_input = m_row = m_comboBox;
        break;
    }
    case VeskHostFields::Kind::None: {
        auto *label = new QLabel(QStringLiteral("(a field of no kind: nothing to set)"), parent);
        label->setEnabled(false);
        m_input = m_row = label;
        break;
    }
    }
    m_input->setAccessibleName(VeskHostFields::label(field));
    m_input->setToolTip(key());
    setField(field);
}

VeskField FieldEditor::field() const
{
    VeskField field = m_field;
    switch (m_kind) {
    case VeskHostFields::Kind::TextEdit:
        VeskHostFields::setText(field, text());
        break;
    case VeskHostFields::Kind::CheckBox:
        VeskHostFields::setChecked(field, m_checkBox->isChecked());
        break;
    case VeskHostFields::Kind::SpinBox:
        VeskHostFields::setIntValue(field, m_spinBox->value());
        break;
    case VeskHostFields::Kind::ComboBox:
        // With no item chosen the field keeps the id it had.
        if (m_comboBox->currentIndex() >= 0)
            VeskHostFields::setSelectedId(field, m_comboBox->currentData().toString());
        break;
    case VeskHostFields::Kind::None:
        break;
    }
    return field;
}

void FieldEditor::setField(const VeskField &field)
{
    m_field = field;
    switch (m_kind) {
    case VeskHostFields::Kind::TextEdit:
        if (m_textEdit != nullptr) {
            m_textEdit->setPlainText(field.getText());
        } else {
            m_lineEdit->setText(field.getText());
            m_lineEdit->setCursorPosition(0);
        }
        m_shownText = shownText();
        break;
    case VeskHostFields::Kind::CheckBox:
        m_checkBox->setChecked(field.isChecked());
        break;
    case VeskHostFields::Kind::SpinBox:
        m_spinBox->setValue(field.getIntValue());
        break;
    case VeskHostFields::Kind::ComboBox:
        m_comboBox->setCurrentIndex(m_comboBox->findData(field.getSelectedId()));
        break;
    case VeskHostFields::Kind::None:
        break;
    }
}

QString FieldEditor::text() const
{
    if (m_kind != VeskHostFields::Kind::TextEdit)
        return QString();
    // An edit widget stores line breaks its own way (a carriage return, a paragraph
    // separator and a line feed all end a line): while nothing was typed, the text is the
    // one given, unchanged.
    const QString shown = shownText();
    return shown == m_shownText ? m_field.getText() : shown;
}

bool FieldEditor::showsWholeValue() const
{
    if (m_kind != VeskHostFields::Kind::TextEdit)
        return true;
    QString given = m_field.getText();
    if (m_textEdit != nullptr) {
        // The breaks a plain-text edit ends its lines at, each written as one line feed.
        given.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'))
            .replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    return m_shownText == given;
}

QString FieldEditor::shownText() const
{
    if (m_textEdit != nullptr)
        return typedText(m_textEdit);
    if (m_lineEdit != nullptr)
        return m_lineEdit->text();
    return QString();
}
