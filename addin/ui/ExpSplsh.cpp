#include "addin/ui/ExpSplsh.h"

#include "platform/qt/DesignedFonts.h"

#include <QCloseEvent>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QTimer>

namespace addin {

namespace {

// A label at x,y that stays inside the frame, whatever font stands in for the designed one.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QFont& font, int x, int y, int right)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->move(x, y);
    platform::qt::FitLabel(label, right);
    return label;
}

} // namespace

TfrmExpertSplash::TfrmExpertSplash(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmExpertSplash"));
    setWindowTitle(QStringLiteral("frmExpertSplash"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(370, 216);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Bevel1->setGeometry(rect());
    Bevel2 = new QFrame(this);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel2->setGeometry(12, 12, 345, 193);

    // The last column inside the frame's line.
    const int right = Bevel2->geometry().right() - Bevel2->frameWidth();
    const QString serif = QStringLiteral("Times New Roman");
    Label1 = MakeLabel(this, "Label1", QStringLiteral("ZAF Template Expert"), platform::qt::DesignedFont(serif, 33), 40, 76, right);
    Label2 = MakeLabel(this, "Label2", QStringLiteral("ver 1.01"), platform::qt::DesignedFont(serif, 27), 260, 112, right);

    const QFont credit = platform::qt::DesignedFont(QStringLiteral("MS Sans Serif"), 13, true);
    Label3 = MakeLabel(this, "Label3", QStringLiteral("ZAF Systems"), credit, 156, 168, right);
    Label4 = MakeLabel(this, "Label4", QStringLiteral("tembra.example.org"), credit, 156, 184, right);
    for (QLabel* label : {Label3, Label4}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(0, 0, 128)); // navy
        label->setPalette(palette);
    }

    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(1000);
    // A coarse timer may fire up to 5% early; the splash stays a second at least.
    Timer->setTimerType(Qt::PreciseTimer);
    connect(Timer, &QTimer::timeout, this, &TfrmExpertSplash::TimerTimer);
    Timer->start();
}

void TfrmExpertSplash::TimerTimer() { close(); }

void TfrmExpertSplash::closeEvent(QCloseEvent* event)
{
    Timer->stop();
    event->accept();
}

} // namespace addin
