// One field of the settings page and the widget its kind calls for: a line edit (or a
// multi-line edit for a long text), a check box, a spin box held to the field's limits,
// a combo box of the field's items.
#pragma once

#include "vesk_host.h"

#include <QObject>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QWidget;

class FieldEditor : public QObject {
    Q_OBJECT
public:
    enum class TextLines { Single, Multi };

    // The widgets are children of `parent`; `lines` matters for a text edit only.
    FieldEditor(const VeskField &field, TextLines lines, QWidget *parent);

    QString key() const { return VeskHostFields::key(m_field); }
    VeskHostFields::Kind kind() const { return m_kind; }

    // What goes into the form's row: the input, and for a spin box its limits beside it.
    QWidget *rowWidget() const { return m_row; }
    // The widget that takes the keyboard focus.
    QWidget *input() const { return m_input; }

    // The field holding the value shown.
    VeskField field() const;
    // Shows the value of `field`, a field of the same key and kind.
    void setField(const VeskField &field);

    // The text shown by a text edit; empty for the other kinds.
    QString text() const;

    // Whether the widget shows the value of the field last set whole, so that an edit
    // starts from that value: a text character for character, a multi-line edit
    // writing each line break its own way. A value it does not show whole would be
    // saved changed as soon as the field is edited.
    bool showsWholeValue() const;

signals:
    // Emitted on every change of the value shown, whether typed or set.
    void edited();

private:
    QString shownText() const;

    VeskField m_field;
    QString m_shownText;
    VeskHostFields::Kind m_kind;
    QWidget *m_row = nullptr;
    QWidget *m_input = nullptr;
    QLineEdit *m_lineEdit = nullptr;
    QPlainTextEdit *m_textEdit = nullptr;
    QCheckBox *m_checkBox = nullptr;
    QSpinBox *m_spinBox = nullptr;
    QComboBox *m_comboBox = nullptr;
};
