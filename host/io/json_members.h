// Reading the members of one JSON object by name, and checking them against a table of
// the members that an object of its kind may hold: each with the kind of value it wants
// and whether it must stand.
#pragma once

#include "host/io/json_text.h"
#include "host/io/json_values.h"

#include <QLatin1String>
#include <QPair>
#include <QString>
#include <QVarLengthArray>

#include <simdjson.h>

#include <algorithm>
#include <iterator>
#include <string_view>

enum class Want { Text, Integer, Array, Object };

struct MemberShape {
    QLatin1String name;
    Want want;
    bool required;
};

// "a string", "an integer", ...: what a member of `want` must be, for a message.
QString wantName(Want want);
// Whether `value` is of the kind `want` (a whole number that fits an int for an integer).
bool fits(const simdjson::dom::element &value, Want want);

// The members of one JSON object, taken out once, with their names as the parser holds
// them (UTF-8): only a message needs them as text.
class JsonMembers {
public:
    // No members: an object not read yet.
    JsonMembers() = default;
    explicit JsonMembers(const simdjson::dom::object &object)
    {
        for (const simdjson::dom::key_value_pair member : object)
            m_members.append({member.key, member.value});
    }

    // The member's value, or null when the object has no such member.
    const simdjson::dom::element *value(QLatin1String name) const
    {
        for (const auto &member : m_members) {
            if (sameName(member.first, name))
                return &member.second;
        }
        return nullptr;
    }

    const simdjson::dom::element *value(const char *name) const
    {
        return value(QLatin1String(name));
    }
    bool contains(const char *name) const { return value(name) != nullptr; }
    int size() const { return int(m_members.size()); }

    QString text(const char *name, const QString &fallback = QString()) const
    {
        const simdjson::dom::element *found = value(name);
        return found != nullptr && found->is_string() ? toText(*found) : fallback;
    }

    int integer(const char *name, int fallback) const
    {
        int integer = fallback;
        if (const simdjson::dom::element *found = value(name))
            toInteger(*found, &integer);
        return integer;
    }

    // Checks the members against `shapes`: nothing unknown, nothing required missing,
    // every value of its kind. `describe()` names the object in a message, built only
    // when one is needed; `checkedBefore` is a member that the caller has looked at.
    template <typename Shapes, typename Describe>
    bool check(const Shapes &shapes, const Describe &describe, QString *error,
               QLatin1String checkedBefore = QLatin1String()) const
    {
        // The member of each shape, in the order of the shapes.
        QVarLengthArray<const simdjson::dom::element *, 8> members(int(std::size(shapes)));
        std::fill(members.begin(), members.end(), nullptr);
        for (const auto &member : m_members) {
            const auto shape =
                std::find_if(std::begin(shapes), std::end(shapes), [&](const MemberShape &shape) {
                    return sameName(member.first, shape.name);
                });
            if (shape != std::end(shapes)) {
                const simdjson::dom::element *&slot = members[int(shape - std::begin(shapes))];
                if (slot == nullptr)
                    slot = &member.second;
                continue;
            }
            if (checkedBefore.size() > 0 && sameName(member.first, checkedBefore))
                continue;
            *error = QStringLiteral("unknown member ") + quoted(jsonText(member.first)) +
                     QStringLiteral(" in ") + describe();
            return false;
        }
        int index = 0;
        for (const MemberShape &shape : shapes) {
            const simdjson::dom::element *found = members[index++];
            if (found == nullptr) {
                if (!shape.required)
                    continue;
                *error = describe() + QStringLiteral(" needs the member ") + quoted(shape.name);
                return false;
            }
            if (!fits(*found, shape.want)) {
                *error = QStringLiteral("member ") + quoted(shape.name) + QStringLiteral(" of ") +
                         describe() + QStringLiteral(" must be ") + wantName(shape.want) +
                         QStringLiteral(", not ") + describeJsonValue(*found);
                return false;
            }
        }
        return true;
    }

private:
    QVarLengthArray<QPair<std::string_view, simdjson::dom::element>, 8> m_members;
};
