/*
 * Checks the custom field objects and the CustomFieldList helpers: the text each numeric type
 * renders, which types AppendCustomNumField refuses, when SetStrData reuses its text buffer, that
 * == looks only at text and description, what copies and assignment carry, how an overlong
 * description is cut and how lists append. Every test builds its own objects, so no state passes
 * between tests.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>

#include "NVSendError20/NVSendError20.h"
#include "model/custom_field_list.h"

namespace nvse::testing {
namespace {

// DWORD text is signed decimal, so 4294967295 reads "-1"; HEX text is lowercase with a 0x prefix,
// while HEX_VALUE 0 reads plain "0".
TEST(CustomFieldTest, NumericFieldsGetTheirTextForms) {
    const struct {
        std::int32_t type;
        std::uint32_t value;
        const char* text;
    } cases[] = {
        {CUSTOM_OBJECT_TYPE_DWORD, 4294967295u, "-1"},
        {CUSTOM_OBJECT_TYPE_HEX, 31, "0x1f"},
        {CUSTOM_OBJECT_TYPE_HEX_VALUE, 0, "0"},
        {CUSTOM_OBJECT_TYPE_DWORD, 0, "0"},
        {CUSTOM_OBJECT_TYPE_HEX, 0x80000000u, "0x80000000"},
    };
    for (const auto& c : cases) {
        CustomFieldList list;
        // 1 means the field was added; refused types return 0, as the next test shows.
        EXPECT_EQ(AppendCustomNumField(list, c.type, c.value, "field"), 1);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_STREQ(list.back().GetStrData(), c.text) << c.type << " " << c.value;
        EXPECT_STREQ(list.back().GetDescr(), "field");
    }
}

TEST(CustomFieldTest, RefusedTypesAddNothing) {
    CustomFieldList list;
    for (std::int32_t type : {2, 4, -1}) {
        EXPECT_EQ(AppendCustomNumField(list, type, 5, "field"), 0) << type;
    }
    EXPECT_TRUE(list.empty());
}

TEST(CustomFieldTest, SetDataResultsAndTexts) {
    CustomHexObject hex(1, "h");
    // The hex object answers 0 and the decimal one 1 for the same value, yet both update their
    // text; a null string answers 0 and keeps the old text.
    EXPECT_EQ(hex.SetData(16), 0);
    EXPECT_STREQ(hex.GetStrData(), "0x10");
    EXPECT_EQ(hex.GetData(), 16u);
    CustomDWORDObject decimal(1, "d");
    EXPECT_EQ(decimal.SetData(16), 1);
    EXPECT_STREQ(decimal.GetStrData(), "16");
    CustomStrObject text("x", "s");
    EXPECT_EQ(text.SetData("abc"), 1);
    EXPECT_STREQ(text.GetData(), "abc");
    EXPECT_EQ(text.SetData(nullptr), 0);
    EXPECT_STREQ(text.GetData(), "abc");
}

TEST(CustomFieldTest, TextBufferIsReusedOnlyForTextsThatFit) {
    CustomStrObject field("abc", "d");
    const char* first = field.GetStrData();
    field.SetStrData("ab");
    EXPECT_EQ(field.GetStrData(), first);
    EXPECT_STREQ(field.GetStrData(), "ab");
    // Longer than the stored "ab" (though the buffer could hold it): a new buffer.
    field.SetStrData("abc");
    EXPECT_NE(field.GetStrData(), first);
    EXPECT_STREQ(field.GetStrData(), "abc");
    const char* second = field.GetStrData();
    // A null or an empty text leaves the current buffer and its contents untouched.
    field.SetStrData(nullptr);
    field.SetStrData("");
    EXPECT_EQ(field.GetStrData(), second);
    EXPECT_STREQ(field.GetStrData(), "abc");
}

TEST(CustomFieldTest, EqualityComparesTextAndDescriptionOnly) {
    // Because rendered text is compared, "31" matches DWORD 31 and "0x1f" matches hex 31; ==
    // returns the int 1 or 0.
    EXPECT_EQ(CustomStrObject("31", "n") == CustomDWORDObject(31, "n"), 1);
    EXPECT_EQ(CustomStrObject("0x1f", "n") == CustomHexObject(31, "n"), 1);
    EXPECT_EQ(CustomStrObject("31", "n") == CustomDWORDObject(31, "m"), 0);
    EXPECT_EQ(CustomStrObject("32", "n") == CustomDWORDObject(31, "n"), 0);
    // A missing text equals an empty one.
    EXPECT_EQ(CustomStrObject(nullptr, "n") == CustomStrObject("", "n"), 1);
    // A default object compares like one with null text and an empty description.
    EXPECT_EQ(CustomObject() == CustomStrObject(nullptr, ""), 1);
}

TEST(CustomFieldTest, CopiesKeepDescriptionAndValueText) {
    const CustomDWORDObject number(5, "count");
    const CustomObject plain(number);
    EXPECT_STREQ(plain.GetDescr(), "count");
    EXPECT_STREQ(plain.GetStrData(), "5");
    // The copy owns its own text buffer rather than sharing the source's pointer.
    EXPECT_NE(plain.GetStrData(), number.GetStrData());

    CustomFieldList list;
    list.push_back(number);
    EXPECT_STREQ(list.back().GetStrData(), "5");

    // 5 + 26 = 31, whose hex text is "0x1f".
    const CustomHexObject hex(number.GetData() + 26, "h");
    const CustomHexObject hexCopy(hex);
    EXPECT_STREQ(hexCopy.GetStrData(), "0x1f");
    EXPECT_EQ(hexCopy.GetData(), 31u);
}

TEST(CustomFieldTest, AssignmentMakesTheTwoEqualAndSurvivesSelfAssignment) {
    CustomStrObject target("old value", "old");
    target = CustomObject(CustomStrObject("new", "fresh"));
    EXPECT_STREQ(target.GetDescr(), "fresh");
    EXPECT_STREQ(target.GetStrData(), "new");
    // A source without text leaves none behind.
    const CustomStrObject empty(nullptr, "blank");
    target = empty;
    EXPECT_EQ(target == empty, 1);
    // The text pointer becomes null, not an empty string.
    EXPECT_EQ(target.GetStrData(), nullptr);

    CustomDWORDObject number(7, "n");
    CustomDWORDObject& self = number;
    number = self;
    EXPECT_STREQ(number.GetDescr(), "n");
    EXPECT_STREQ(number.GetStrData(), "7");
    CustomDWORDObject other(9, "m");
    number = other;
    EXPECT_EQ(number.GetData(), 9u);
    EXPECT_STREQ(number.GetStrData(), "9");
}

TEST(CustomFieldTest, OverlongDescriptionIsCutAtACharacterBoundary) {
    // 126 ASCII bytes plus one two-byte UTF-8 character; the cut keeps 126 bytes, dropping the
    // whole character instead of half of it.
    const std::string description = std::string(126, 'a') + "\xC3\xA9";
    const CustomStrObject field("v", description.c_str());
    EXPECT_EQ(std::strlen(field.GetDescr()), 126u);
}

TEST(CustomFieldListTest, ListAppendsCopiesInOrderAndAnEmptySourceGivesZero) {
    CustomFieldList list;
    CustomFieldList source;
    // An empty source gives 0 and adds nothing; a non-empty one gives 1.
    EXPECT_EQ(AppendCustomFieldList(list, source), 0);
    EXPECT_TRUE(list.empty());

    source.push_back(CustomStrObject("1", "a"));
    source.push_back(CustomStrObject("2", "b"));
    EXPECT_EQ(AppendCustomStrField(list, "0", "first"), 1);
    EXPECT_EQ(AppendCustomFieldList(list, source), 1);
    // Appending a list to itself doubles it once.
    EXPECT_EQ(AppendCustomFieldList(list, list), 1);
    std::string order;
    for (const CustomObject& field : list) {
        order += std::string(field.GetDescr()) + "=" + field.GetStrData() + ";";
    }
    EXPECT_EQ(order, "first=0;a=1;b=2;first=0;a=1;b=2;");
}

TEST(CustomFieldListTest, TheSameFieldTwiceGivesTwoElements) {
    CustomFieldList list;
    const CustomStrObject field("v", "d");
    EXPECT_EQ(AppendCustomField(list, field), 1);
    EXPECT_EQ(AppendCustomField(list, field), 1);
    ASSERT_EQ(list.size(), 2u);
    // No deduplication: equal fields are both kept.
    EXPECT_EQ(list.front() == list.back(), 1);
}

}  // namespace
}  // namespace nvse::testing
