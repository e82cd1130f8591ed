// How the tag browser measures and draws its rows: heights, backgrounds by class
// section from the five colour settings, the prefixes, the class line's offset.
#include "addin/settings/ExpReg.h"
#include "addin/ui/TagBrws.h"
#include "addin/ui/TagBrwsDelegate.h"
#include "addin/ui/TagBrwsList.h"
#include "host/headless/HeadlessHost.h"
#include "tests/addin/ui/BrowserTestSupport.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <gtest/gtest.h>

using analysis::RTagItem;
using browser_test::ModalScript;

namespace {

using namespace addin;

// Distinct colours for settings 1..5 (00BBGGRR).
constexpr int32_t cEvent = 0x000000C0, cProtected = 0x0000C000, cPrivate = 0x00C00000, cPublic = 0x0000C0C0,
                  cPublished = 0x00C000C0;

RTagItem Tag(const char* name, uint8_t kind, uint8_t visibility, int line)
{
    RTagItem tag;
    tag.Name = name;
    tag.Kind = kind;
    tag.Visibility = visibility;
    tag.LineNo = line;
    return tag;
}

class TagDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TExpRegistry settings;
        settings.WriteColor(1, cEvent);
        settings.WriteColor(2, cProtected);
        settings.WriteColor(3, cPrivate);
        settings.WriteColor(4, cPublic);
        settings.WriteColor(5, cPublished);
        AddTag(FTags, Tag("TFoo = class(TObject)", analysis::tkClass, analysis::tvNone, 6)); // 0
        AddTag(FTags, Tag("Changed(Sender: TObject);", analysis::tkProcedure, analysis::tvEvent, 7)); // 1
        AddTag(FTags, Tag("SetX(Value: Integer);", analysis::tkProcedure, analysis::tvPrivate, 9)); // 2
        AddTag(FTags, Tag("GetX: Integer;", analysis::tkFunction, analysis::tvProtected, 10)); // 3
        AddTag(FTags, Tag("Create;", analysis::tkConstructor, analysis::tvPublic, 11)); // 4
        AddTag(FTags, Tag("X: Integer read GetX;", analysis::tkProperty, analysis::tvPublished, 12)); // 5
        AddTag(FTags, Tag("Global;", analysis::tkProcedure, analysis::tvNone, 16)); // 6
    }

    void TearDown() override
    {
        TExpRegistry settings;
        for (int n = 1; n <= 5; ++n)
            settings.WriteColor(n, clWhite);
    }

    analysis::TTagList FTags;
    analysis::TTagList FNoBodies;
};

TEST_F(TagDelegateTest, ColoursAreReadInto1EventThen5Published4Public3Private2Protected)
{
    TFrmTagBrowser form(nullptr);
    EXPECT_EQ(form.EventColor, cEvent);
    EXPECT_EQ(form.PublishedColor, cPublished);
    EXPECT_EQ(form.PublicColor, cPublic);
    EXPECT_EQ(form.PrivateColor, cPrivate);
    EXPECT_EQ(form.ProtectedColor, cProtected);
}

TEST_F(TagDelegateTest, RowHeightsAndBackgroundsBySection)
{
    TFrmTagBrowser form(nullptr);
    ModalScript modal([](TFrmTagBrowser& f) {
        const TTagItemDelegate* delegate = f.TagDelegate();
        const QAbstractItemModel* model = f.lbxTags->model();
        const QStyleOptionViewItem option;
        EXPECT_EQ(delegate->sizeHint(option, model->index(0, 0)).height(), 40);
        EXPECT_EQ(delegate->sizeHint(option, model->index(2, 0)).height(), 20);
        // The list lays its rows out with those heights.
        EXPECT_EQ(f.lbxTags->visualRect(model->index(0, 0)).height(), 40);
        EXPECT_EQ(f.lbxTags->visualRect(model->index(2, 0)).height(), 20);
        EXPECT_EQ(f.lbxTags->visualRect(model->index(1, 0)).top(), 40);

        const QPalette palette = f.lbxTags->palette();
        const QColor window = palette.color(QPalette::Base);
        struct Case {
            int row;
            QColor background;
        };
        const Case cases[] = {
            {0, window}, // a class line has no section
            {1, QColor(0xC0, 0, 0)}, // Event
            {2, QColor(0, 0, 0xC0)}, // Private
            {3, QColor(0, 0xC0, 0)}, // Protected
            {4, QColor(0xC0, 0xC0, 0)}, // Public
            {5, QColor(0xC0, 0, 0xC0)}, // Published
            {6, window},
            {99, window}, // no such tag
        };
        for (const Case& c : cases)
            EXPECT_EQ(delegate->Background(c.row, false, palette), c.background) << c.row;
        EXPECT_EQ(delegate->Background(2, true, palette), palette.color(QPalette::Active, QPalette::Highlight));
        f.reject();
    });
    form.Browse(nullptr, "", FTags, FNoBodies, "Glo");
}

TEST_F(TagDelegateTest, DrawnRowsShowTheirBackgroundAndTheClassTextSitsLower)
{
    TFrmTagBrowser form(nullptr);
    QImage image;
    QRect classRow, privateRow, selectedRow;
    ModalScript modal([&](TFrmTagBrowser& f) {
        const QAbstractItemModel* model = f.lbxTags->model();
        classRow = f.lbxTags->visualRect(model->index(0, 0));
        privateRow = f.lbxTags->visualRect(model->index(2, 0));
        selectedRow = f.lbxTags->visualRect(model->index(6, 0));
        image = f.lbxTags->viewport()->grab().toImage();
        f.reject();
    });
    form.Browse(nullptr, "", FTags, FNoBodies, "Global");
    ASSERT_FALSE(image.isNull());
    const qreal ratio = image.devicePixelRatio();
    auto pixel = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
    const QColor highlight = form.lbxTags->palette().color(QPalette::Active, QPalette::Highlight);

    // Far right of each row: only the background.
    EXPECT_EQ(pixel(privateRow.right() - 2, privateRow.center().y()), QColor(0, 0, 0xC0));
    EXPECT_EQ(pixel(selectedRow.right() - 2, selectedRow.center().y()), highlight);
    const QColor window = pixel(classRow.right() - 2, classRow.top() + 1);

    // The class line's text starts 8 pixels down: nothing but background above that.
    auto inkRows = [&](const QRect& row, int from, int to, const QColor& background) {
        int ink = 0;
        for (int y = row.top() + from; y < row.top() + to; ++y)
            for (int x = row.left(); x < row.left() + 200; ++x)
                ink += pixel(x, y) != background;
        return ink;
    };
    EXPECT_EQ(inkRows(classRow, 0, 8, window), 0);
    EXPECT_GT(inkRows(classRow, 8, 40, window), 0);
    // A routine row's text starts at its top.
    EXPECT_GT(inkRows(privateRow, 0, 20, QColor(0, 0, 0xC0)), 0);
}

TEST(TagDelegateText, PrefixesLineUpTheNames)
{
    struct Case {
        uint8_t kind;
        const char* text;
    };
    const Case cases[] = {
        {analysis::tkProcedure, "proc Foo;"},
        {analysis::tkFunction, "func Foo;"},
        {analysis::tkProperty, "prop Foo;"},
        {analysis::tkDestructor, "DECT Foo;"},
        {analysis::tkConstructor, "CONS Foo;"},
        {analysis::tkClass, " Foo;"},
        {analysis::tkReference, " Foo;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TTagItemDelegate::RowText(Tag("Foo;", c.kind, 0, 1)), c.text) << int(c.kind);
}

} // namespace
