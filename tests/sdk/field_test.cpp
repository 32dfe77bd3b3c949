/*
 * Checks that a VeskField carries the description and starting value given to its factory
 * function, and that each copy has a value of its own. Values are read through the field's own
 * getters, while kind, label, key and limits are read through VeskHostFields, which also changes a
 * value as the host would.
 */
#include "tests/support/qt_printers.h"
#include "vesk_host.h"

#include <gtest/gtest.h>

namespace {

TEST(VeskFieldTest, DefaultFieldIsEmpty)
{
    // A default field must answer every getter with an empty value, since a lookup of an unknown
    // preference hands one out.
    const VeskField field;
    EXPECT_EQ(VeskHostFields::kind(field), VeskHostFields::Kind::None);
    EXPECT_EQ(field.getText(), QString());
    EXPECT_FALSE(field.isChecked());
    EXPECT_EQ(field.getIntValue(), 0);
    EXPECT_EQ(field.getSelectedId(), QString());
}

TEST(VeskFieldTest, FactoriesKeepDescriptionAndInitialValue)
{
    const VeskField text = VeskField::textEdit("Label", "key", "initial", "");
    EXPECT_EQ(VeskHostFields::kind(text), VeskHostFields::Kind::TextEdit);
    EXPECT_EQ(VeskHostFields::label(text), "Label");
    EXPECT_EQ(VeskHostFields::key(text), "key");
    EXPECT_EQ(text.getText(), "initial");

    const VeskField check = VeskField::checkBox("Check", "c", true, "", {"", ""});
    EXPECT_EQ(VeskHostFields::kind(check), VeskHostFields::Kind::CheckBox);
    EXPECT_TRUE(check.isChecked());

    // The maximum comes before the minimum.
    const VeskField spin = VeskField::spinBox("Spin", "s", 30, 1, 3, "", "");
    EXPECT_EQ(VeskHostFields::kind(spin), VeskHostFields::Kind::SpinBox);
    EXPECT_EQ(VeskHostFields::maximum(spin), 30);
    EXPECT_EQ(VeskHostFields::minimum(spin), 1);
    EXPECT_EQ(spin.getIntValue(), 3);

    // Ids and texts belong together by position, so the selected id "1" stands for "one".
    const VeskField combo = VeskField::comboBox("Combo", "k", {"0", "1"}, {"zero", "one"}, "1", "");
    EXPECT_EQ(VeskHostFields::kind(combo), VeskHostFields::Kind::ComboBox);
    EXPECT_EQ(VeskHostFields::itemIds(combo), (QStringList{"0", "1"}));
    EXPECT_EQ(VeskHostFields::itemTexts(combo), (QStringList{"zero", "one"}));
    EXPECT_EQ(combo.getSelectedId(), "1");
}

TEST(VeskFieldTest, CopiesAreIndependent)
{
    VeskField original = VeskField::textEdit("Label", "key", "before", "");
    const VeskField copy = original;
    // The change comes after the copy was made; shared state between the two would show in the
    // copy.
    VeskHostFields::setText(original, "after");
    EXPECT_EQ(copy.getText(), "before");
    EXPECT_EQ(original.getText(), "after");
}

} // namespace
