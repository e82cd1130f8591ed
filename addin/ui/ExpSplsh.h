// The splash window shown while the expert starts: it closes itself after a second
// and frees itself when closed. Nothing refers to it after it is shown, except the
// entry point's termination routine, which takes a splash still showing down with the
// library.
#pragma once

#include <QWidget>

class QCloseEvent;
class QFrame;
class QLabel;
class QTimer;

namespace addin {

class TfrmExpertSplash : public QWidget {
public:
    // A frameless window that stays on top, centred on the owner's screen; its timer
    // runs from here on.
    explicit TfrmExpertSplash(QWidget* owner = nullptr);

    QFrame* Bevel1;
    QFrame* Bevel2;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QTimer* Timer;

    void TimerTimer();

protected:
    // FormClose: the window is freed once closed (WA_DeleteOnClose).
    void closeEvent(QCloseEvent* event) override;
};

} // namespace addin
