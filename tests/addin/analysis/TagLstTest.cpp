#include "addin/analysis/TagLst.h"
#include "addin/analysis/TagPrsr.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace analysis;

namespace {

TTagList ListOf(std::initializer_list<const char*> names)
{
    TTagList list;
    int line = 1;
    for (const char* n : names)
        AddTag(list, RTagItem{n, tkProcedure, tvNone, 0, line++});
    return list;
}

TEST(TagLst, GetTagCopiesAndRaisesOutsideTheList)
{
    TTagList list = ListOf({"First", "Second"});
    RTagItem item;
    list.GetTag(1, item);
    EXPECT_EQ(item.Name, "Second");
    EXPECT_EQ(item.LineNo, 2);
    item.Name = "changed";
    EXPECT_EQ(list[1].Name, "Second");
    for (const int bad : {2, -1, 100}) {
        try {
            list.GetTag(bad, item);
            ADD_FAILURE() << bad;
        } catch (const platform::EListError& e) {
            EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(bad) + ")");
        }
    }
    EXPECT_EQ(item.Name, "changed");
}

TEST(TagLst, AddTagStoresACopyAndClearTagsEmpties)
{
    TTagList list;
    list.ClearTags();
    EXPECT_EQ(list.Count(), 0);
    RTagItem item{"Create;", tkConstructor, tvPublic, 0, 11};
    AddTag(list, item);
    item.Name.clear();
    item.LineNo = 0;
    AddTag(list, item);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].Name, "Create;");
    EXPECT_EQ(list[0].Kind, tkConstructor);
    EXPECT_EQ(list[0].Visibility, tvPublic);
    EXPECT_EQ(list[0].LineNo, 11);
    EXPECT_EQ(list[1].Name, "");
    list.ClearTags();
    EXPECT_EQ(list.Count(), 0);
    RTagItem out;
    EXPECT_THROW(list.GetTag(0, out), platform::EListError);
}

TEST(TagLst, RoutineKinds)
{
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(IsRoutineKind(static_cast<uint8_t>(k)), k == 2 || k == 3 || k == 11 || k == 12) << k;
}

TEST(TagLst, FindTag)
{
    const TTagList list = ListOf({"TFoo = class(TObject)", "SetX(Value: Integer);", "Create;", "caf\xe9", "SetX;"});
    const TTagList empty;
    struct Case {
        const TTagList* list;
        const char* prefix;
        int start;
        int found;
    } cases[] = {
        {&empty, "", 0, -1},          {&empty, "x", -1, -1},
        {&list, "", 2, 2},            {&list, "", -1, 0},         {&list, "", 5, 0},
        {&list, "", 99, 0},           {&list, "TFOO", 0, 0},      {&list, "tfoo =", 0, 0},
        {&list, "setx", 0, 1},        {&list, "setx", 2, 4},      {&list, "TFoo", 1, -1},
        {&list, "create;x", 0, -1},   {&list, "CREATE;", -5, 2},  {&list, "caf\xe9", 0, 3},
        {&list, "CAF\xc9", 0, -1},    {&list, "SetX(", 4, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindTag(*c.list, c.prefix, c.start), c.found) << "'" << c.prefix << "' from " << c.start;
}

} // namespace
