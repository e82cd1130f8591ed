#include "addin/ui/ExpSplsh.h"
#include "tests/support/FontStandIn.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

using namespace addin;

TEST(Splash, LayoutTextsAndFonts)
{
    auto* splash = new TfrmExpertSplash();
    splash->show();
    EXPECT_EQ(splash->objectName(), "frmExpertSplash");
    EXPECT_EQ(splash->size(), QSize(370, 216));
    EXPECT_TRUE(splash->isWindow());
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(splash->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(splash->geometry().center(), splash->screen()->availableGeometry().center());
    EXPECT_EQ(splash->Bevel1->geometry(), QRect(0, 0, 370, 216));
    EXPECT_EQ(splash->Bevel2->geometry(), QRect(12, 12, 345, 193));

    struct Expected {
        QLabel* Label;
        const char* Text;
        QPoint Pos;
        int PixelSize;
        bool Bold;
    };
    const Expected labels[] = {
        {splash->Label1, "ZAF Template Expert", {40, 76}, 33, false},
        {splash->Label2, "ver 1.01", {260, 112}, 27, false},
        {splash->Label3, "ZAF Systems", {156, 168}, 13, true},
        {splash->Label4, "tembra.example.org", {156, 184}, 13, true},
    };
    for (const Expected& e : labels) {
        SCOPED_TRACE(e.Text);
        EXPECT_EQ(e.Label->text(), e.Text);
        EXPECT_EQ(e.Label->pos(), e.Pos);
        EXPECT_EQ(e.Label->font().pixelSize(), e.PixelSize);
        EXPECT_EQ(e.Label->font().bold(), e.Bold);
        EXPECT_TRUE(e.Label->isVisible());
    }
    EXPECT_EQ(splash->Label1->font().family(), "Times New Roman");
    // Fonts of the same widths stand in for the designed ones, so the sizes stay as designed.
    EXPECT_EQ(QFontInfo(splash->Label1->font()).family().toStdString(), "Liberation Serif");
    EXPECT_EQ(splash->Label3->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_EQ(splash->Label4->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    delete splash;
}

// Whatever font stands in for the designed ones, every label shows its whole text inside
// the frame's line: a wider font is made smaller, never cut by the window's edge.
TEST(Splash, LabelsStayInsideTheFrameWhateverFontStandsIn)
{
    QStringList missing;
    const QStringList families = testing_support::FontStandIn::Families(&missing);
    EXPECT_EQ(missing.join(QStringLiteral(", ")).toStdString(), "") << "fonts the test tries (tools/install-deps)";
    ASSERT_GE(families.size(), 7);
    for (const QString& family : families) {
        SCOPED_TRACE(family.toStdString());
        testing_support::FontStandIn standIn(family, {"Times New Roman", "MS Sans Serif"});
        TfrmExpertSplash splash;
        const int line = splash.Bevel2->frameWidth();
        const QRect inside = splash.Bevel2->geometry().adjusted(line, line, -line, -line);
        for (QLabel* label : {splash.Label1, splash.Label2, splash.Label3, splash.Label4}) {
            SCOPED_TRACE(label->text().toStdString());
            EXPECT_EQ(QFontInfo(label->font()).family().toStdString(), family.toStdString());
            EXPECT_TRUE(inside.contains(label->geometry()))
                << label->geometry().x() << "," << label->geometry().y() << " " << label->width() << "x"
                << label->height();
            EXPECT_GE(label->width(), label->sizeHint().width());
        }
    }
}

TEST(Splash, ClosesAndFreesItselfAfterOneSecond)
{
    QPointer<TfrmExpertSplash> splash = new TfrmExpertSplash();
    splash->show();
    EXPECT_TRUE(splash->Timer->isActive());
    EXPECT_EQ(splash->Timer->interval(), 1000);
    QSignalSpy destroyed(splash.data(), &QObject::destroyed);
    EXPECT_TRUE(destroyed.wait(3000));
    EXPECT_TRUE(splash.isNull());
}

// Qt's default (coarse) timers may fire up to 5% early, so a splash could go after
// 950 ms. Splashes started at phases spread over one second catch any early close.
TEST(Splash, NeverClosesBeforeASecond)
{
    constexpr int Count = 20;
    int closed = 0;
    qint64 shortest = std::numeric_limits<qint64>::max();
    for (int i = 0; i < Count; ++i) {
        QTimer::singleShot(i * 53, [&] {
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            auto* splash = new TfrmExpertSplash();
            splash->show();
            QObject::connect(splash, &QObject::destroyed, [&, clock] {
                shortest = std::min(shortest, clock->elapsed());
                ++closed;
            });
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(closed, Count, 5000);
    EXPECT_GE(shortest, 1000);
}

// The README's picture of the splash, with the fonts this machine puts in place of the
// designed ones; written when TEMBRA_SCREENSHOT_DIR is set (tools/screenshots sets it).
TEST(Splash, Screenshot)
{
    const char* dir = std::getenv("TEMBRA_SCREENSHOT_DIR");
    if (!dir || !*dir)
        GTEST_SKIP() << "TEMBRA_SCREENSHOT_DIR is not set";
    TfrmExpertSplash splash;
    splash.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
    const QImage shot = splash.grab().toImage();
    ASSERT_TRUE(shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("splash.png"))));
}

} // namespace
