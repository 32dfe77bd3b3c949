// The settings page as a form: one row per field in the order the plug-in registered
// them, with the page's own label and the widget the field's kind calls for. Under the
// keyword list the words the keyword rule will look for, under the guarded rooms the
// names the gate will compare room ids with, both split by the code the plug-in splits
// them with (list_text/), which also names the two settings.
#pragma once

#include "vesk_host.h"

#include <QList>
#include <QWidget>

class FieldEditor;
class WordPreview;

class SettingsForm : public QWidget {
    Q_OBJECT
public:
    explicit SettingsForm(const QList<VeskField> &page, QWidget *parent = nullptr);

    // The page with the values shown, in registration order.
    QList<VeskField> fields() const;
    // Shows the values of `fields`, the same page with other values, when every editor
    // holds its value exactly. Otherwise the values shown before stay, and `notHeld` is
    // the first field whose value an editor would have changed.
    bool setFields(const QList<VeskField> &fields, VeskField *notHeld);

    const QList<FieldEditor *> &editors() const { return m_editors; }
    // The editor of the first field with `key`; null when there is none.
    FieldEditor *editor(const QString &key) const;

    WordPreview *keywordPreview() const { return m_keywordPreview; }
    WordPreview *roomPreview() const { return m_roomPreview; }

signals:
    void edited();

private:
    void updatePreviews();

    QList<FieldEditor *> m_editors;
    FieldEditor *m_keywordList = nullptr;
    FieldEditor *m_rooms = nullptr;
    WordPreview *m_keywordPreview = nullptr;
    WordPreview *m_roomPreview = nullptr;
};
