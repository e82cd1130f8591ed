// Driving the tag browser's modal loop from a test: a script runs on the window once
// it is up; a window still open long after is closed and the test fails, so a broken
// key handler can never hang the suite.
#pragma once

#include "addin/ui/TagBrws.h"

#include <QApplication>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace browser_test {

// CR LF line ends, as the editor buffer holds them.
inline std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

class ModalScript {
public:
    explicit ModalScript(std::function<void(addin::TFrmTagBrowser&)> script)
    {
        QTimer::singleShot(0, &FContext, [this, script] {
            auto* form = qobject_cast<addin::TFrmTagBrowser*>(QApplication::activeModalWidget());
            if (!form) {
                ADD_FAILURE() << "the tag browser is not the modal window";
                return;
            }
            Ran = true;
            // Keys and focus as a user meets them: in the active window.
            form->activateWindow();
            if (!QTest::qWaitForWindowActive(form, 2000))
                ADD_FAILURE() << "the tag browser did not become active";
            script(*form);
            if (form->isVisible()) {
                ADD_FAILURE() << "the script left the tag browser open; closed by the test";
                form->reject();
            }
        });
        QTimer::singleShot(10000, &FContext, [] {
            if (QWidget* open = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "the tag browser was still open; closed by the test";
                open->close();
            }
        });
    }

    bool Ran = false;

private:
    QObject FContext; // its timers die with the script
};

} // namespace browser_test
