// Values the messenger exchanges with a plug-in: settings fields and text formats.
//
// Part of the stand-in for the messenger's plug-in SDK. A plug-in sees only what is
// declared public here; the host reaches the rest through VeskHostFields (vesk_host.h).
#pragma once

#include <QList>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

// One run of formatting in a room message. The six fields stand in the order the
// messenger's binary layout has them.
class VeskTextFormat {
public:
    int offset = 0;
    int length = 0;
    QString color;
    int fontSize = 0;
    QString fontFamily;
    int flags = 0;
};

bool operator==(const VeskTextFormat &a, const VeskTextFormat &b);
inline bool operator!=(const VeskTextFormat &a, const VeskTextFormat &b) { return !(a == b); }

// One field of a plug-in's settings page, together with its current value.
// A default-constructed field has no kind: empty text, unchecked, 0, empty id.
class VeskField {
public:
    VeskField() = default;

    static VeskField textEdit(const QString &label, const QString &key, const QString &initialText,
                              const QString &hint);
    static VeskField checkBox(const QString &label, const QString &key, bool checked,
                              const QString &hint, const QStringList &stateTexts);
    static VeskField spinBox(const QString &label, const QString &key, int maximum, int minimum,
                             int initialValue, const QString &prefix, const QString &suffix);
    static VeskField comboBox(const QString &label, const QString &key, const QStringList &itemIds,
                              const QStringList &itemTexts, const QString &selectedId,
                              const QString &hint);

    QString getText() const { return d ? d->text : QString(); }
    bool isChecked() const { return d && d->checked; }
    int getIntValue() const { return d ? d->intValue : 0; }
    QString getSelectedId() const { return d ? d->selectedId : QString(); }

private:
    friend class VeskHostFields;

    enum class Kind { None, TextEdit, CheckBox, SpinBox, ComboBox };

    // What the field is, fixed when it is made.
    struct Description {
        Kind kind = Kind::None;
        QString label;
        QString key;
        QString hint;
        QString suffix;
        QStringList stateTexts;
        int minimum = 0;
        int maximum = 0;
        QStringList itemIds;
        QStringList itemTexts;
    };

    // The description and the value, shared by every copy until the host sets a value:
    // a plug-in copies a field for every settings read, and a copy is one reference.
    struct Data : QSharedData {
        Description description;
        QString text;
        bool checked = false;
        int intValue = 0;
        QString selectedId;
    };

    static VeskField described(Description description);
    const Description &description() const;
    // The field's own data, made or unshared first, for the host to set a value in.
    Data &ownData();

    QSharedDataPointer<Data> d;
};
