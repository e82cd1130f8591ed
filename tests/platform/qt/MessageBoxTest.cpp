// The add-in's message boxes as a user meets them: the plain message shows no icon, the
// error message its error icon; each has one OK button, which Enter presses.
#include "platform/Messages.h"
#include "platform/qt/ApplicationSeam.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Real boxes while it lives: the tests' message sink stands aside.
class RealBoxes {
public:
    RealBoxes() : FSeam(qApp->findChild<platform::qt::TRecordingSeam*>(QString(), Qt::FindDirectChildrenOnly))
    {
        if (FSeam)
            FSeam->setParent(nullptr);
    }
    ~RealBoxes()
    {
        if (FSeam)
            FSeam->setParent(qApp);
    }

private:
    platform::qt::TRecordingSeam* FSeam;
};

struct Seen {
    bool Shown = false;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    bool HasPixmap = false;
    QString Text;
    QMessageBox::StandardButtons Buttons;
};

// Runs show, looks at the box it opens and presses Enter on it.
Seen Look(const std::function<void()>& show)
{
    Seen seen;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            poll.stop();
            seen = {true, box->icon(), !box->iconPixmap().isNull(), box->text(), box->standardButtons()};
            QTest::keyClick(box, Qt::Key_Return);
        } else if (clock.elapsed() > 10000) {
            poll.stop();
            if (QWidget* other = QApplication::activeModalWidget())
                other->close();
        }
    });
    poll.start(5);
    show();
    return seen;
}

TEST(MessageBoxes, PlainShowsNoIconAndErrorItsIcon)
{
    RealBoxes real;
    struct Case {
        const char* Name;
        void (*Show)(const std::string&);
        QMessageBox::Icon Icon;
    };
    const Case cases[] = {
        {"plain", platform::ShowMessage, QMessageBox::NoIcon},
        {"error", platform::ShowError, QMessageBox::Critical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Seen seen = Look([&] { c.Show("Pascal source must have focus"); });
        ASSERT_TRUE(seen.Shown);
        EXPECT_EQ(seen.Icon, c.Icon);
        EXPECT_EQ(seen.HasPixmap, c.Icon != QMessageBox::NoIcon);
        EXPECT_EQ(seen.Text, QStringLiteral("Pascal source must have focus"));
        EXPECT_EQ(seen.Buttons, QMessageBox::Ok);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Enter closed the box";
    }
}

} // namespace
