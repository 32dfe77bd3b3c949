/*
 * Renders a plug-in's identity and its settings fields as UTF-8 text, returned to the caller
 * rather than printed. identityReport asks the plug-in for its details and lines them up in two
 * columns; settingsReport walks the field list and words each entry by the field's kind. Neither
 * keeps any state between calls.
 */
#include "host/cli/plugin_report.h"

#include "host/io/json_text.h"

#include "vesk_host.h"

#include <QStringList>

namespace {

QByteArray labelled(const char *label, const QString &value)
{
    // "interface version:" has 18 characters, so 19 columns leave it one space, while "name:" gets
    // 14. A longer label would not be cut but would touch its value.
    QByteArray line = QByteArray(label).leftJustified(19, ' ');
    line.append(value.toUtf8());
    line.append('\n');
    return line;
}

QString checkState(bool checked) { return checked ? QStringLiteral("on") : QStringLiteral("off"); }

} // namespace

QByteArray identityReport(int apiVersion, VeskPlugin &plugin)
{
    QByteArray report;
    report += labelled("interface version:", QString::number(apiVersion));
    report += labelled("name:", plugin.getPluginName());
    report += labelled("display name:", plugin.getDisplayName());
    report += labelled("version:", QString::number(plugin.getVersion()));
    report += labelled("description:", plugin.getDescription());
    report += labelled("author:", plugin.getAuthor());
    report += labelled("home page:", plugin.getHomepage());
    report += labelled("e-mail:", plugin.getEmail());
    return report;
}

QByteArray settingsReport(const QList<VeskField> &fields)
{
    QByteArray report = "The settings page holds " + QByteArray::number(fields.size()) +
                        " fields, in the order the plug-in registered them.\n";
    // The number takes three columns and ". " two, so keys start in the sixth column and the
    // details one further in.
    const QByteArray indent(6, ' ');
    for (int index = 0; index < fields.size(); ++index) {
        const VeskField &field = fields.at(index);
        const VeskHostFields::Kind kind = VeskHostFields::kind(field);
        report += '\n';
        // Numbers count from 1: index 0 gives "  1. ". From 1000 on the number is wider than its
        // three columns and shifts the key.
        report += QByteArray::number(index + 1).rightJustified(3, ' ') + ". " +
                  VeskHostFields::key(field).toUtf8() + "  (" +
                  VeskHostFields::kindName(kind).toUtf8() + ")\n";
        // The captions here and below are padded to nine characters, so the values line up.
        report += indent + "label:   " + VeskHostFields::label(field).toUtf8() + '\n';
        switch (kind) {
        case VeskHostFields::Kind::TextEdit:
            report += indent + "initial: " + quoted(field.getText()).toUtf8() + '\n';
            break;
        case VeskHostFields::Kind::CheckBox:
            report += indent + "initial: " + checkState(field.isChecked()).toUtf8() + '\n';
            break;
        case VeskHostFields::Kind::SpinBox:
            report += indent + "initial: " + QByteArray::number(field.getIntValue()) + '\n';
            report += indent + "limits:  " + QByteArray::number(VeskHostFields::minimum(field)) +
                      " to " + QByteArray::number(VeskHostFields::maximum(field)) + '\n';
            break;
        case VeskHostFields::Kind::ComboBox: {
            const QStringList ids = VeskHostFields::itemIds(field);
            const QStringList texts = VeskHostFields::itemTexts(field);
            // -1 when the selected id is not among the items; the id is then shown without a text.
            const int selected = ids.indexOf(field.getSelectedId());
            report += indent + "initial: " + quoted(field.getSelectedId()).toUtf8();
            if (selected >= 0 && selected < texts.size())
                report += " (" + texts.at(selected).toUtf8() + ')';
            report += '\n';
            for (int item = 0; item < ids.size(); ++item) {
                report += indent + (item == 0 ? "items:   " : "         ");
                // Short ids are padded to five characters; a longer one is kept whole and pushes
                // its text to the right.
                report += quoted(ids.at(item)).toUtf8().leftJustified(5, ' ');
                // There may be fewer texts than ids; an item without one shows its id alone.
                if (item < texts.size())
                    report += ' ' + texts.at(item).toUtf8();
                report += '\n';
            }
            break;
        }
        // Such a field gets only its heading and label.
        case VeskHostFields::Kind::None:
            break;
        }
    }
    return report;
}
