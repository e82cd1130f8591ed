#include "addin/templates/TmplList.h"

#include "platform/Exceptions.h"

#include <gtest/gtest.h>

namespace {

using namespace addin;

TTemplateList ListOf(std::initializer_list<TTemplateItemRec> items)
{
    TTemplateList list;
    for (const auto& item : items)
        list.AddTemplate(item);
    return list;
}

TEST(TemplateList, AddReturnsIndexAndGetCopiesBothTexts)
{
    TTemplateList list;
    EXPECT_EQ(list.AddTemplate({"beg", "begin\r\n  ~\r\nend;"}), 0);
    EXPECT_EQ(list.AddTemplate({"if", "if ~ then "}), 1);
    TTemplateItemRec item;
    list.GetTemplate(1, item);
    EXPECT_EQ(item.Key, "if");
    EXPECT_EQ(item.Template, "if ~ then "); // trailing blank kept
    list.GetTemplate(0, item);
    EXPECT_EQ(item.Template, "begin\r\n  ~\r\nend;");
}

TEST(TemplateList, GetOutsideTheListRaisesTheIndexError)
{
    TTemplateList list = ListOf({{"a", "1"}, {"b", "2"}});
    TTemplateItemRec item {"keep", "me"};
    for (int index : {-1, 2, 100}) {
        try {
            list.GetTemplate(index, item);
            FAIL() << "no error for " << index;
        } catch (const platform::EListError& e) {
            EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
    EXPECT_EQ(item.Key, "keep");
}

TEST(TemplateList, IndexOfKeyIsExactAndTheFirstWins)
{
    TTemplateList list = ListOf({{"beg", "first"}, {"Beg", "upper"}, {"beg", "second"}, {"", "empty"}, {"a b", "blank"}});
    EXPECT_EQ(list.IndexOfKey("beg"), 0);
    EXPECT_EQ(list.IndexOfKey("Beg"), 1);
    EXPECT_EQ(list.IndexOfKey("BEG"), -1);
    EXPECT_EQ(list.IndexOfKey("be"), -1);
    EXPECT_EQ(list.IndexOfKey("begi"), -1);
    EXPECT_EQ(list.IndexOfKey(""), 3);
    EXPECT_EQ(list.IndexOfKey("a b"), 4);
    EXPECT_EQ(list.IndexOfKey("a"), -1);
}

TEST(TemplateList, ClearEmptiesTheList)
{
    TTemplateList list = ListOf({{"a", "1"}});
    list.ClearTemplates();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.IndexOfKey("a"), -1);
    EXPECT_EQ(list.AddTemplate({"b", "2"}), 0);
}

} // namespace
