// What a program that loads the add-in can ask of it through the application: every
// message box becomes a call on a sink instead of a window that waits for a click, and
// the application object reports another executable name (so a test has its own
// Tembra.db beside "its" executable).
//
// The add-in is a library of its own, with its own copy of the platform; the one
// object it shares with its host is the QApplication. So the seam is an object below
// the QApplication, found by its interface, which holds across that boundary.
#pragma once

#include "platform/Messages.h"

#include <QObject>
#include <QString>

#include <vector>

namespace platform::qt {

class TApplicationSeam {
public:
    virtual ~TApplicationSeam() = default;
    // A message the add-in or the program shows, as the user would read it.
    virtual void Message(TMessageKind kind, const QString& text) = 0;
    // The executable name the application object reports; empty for the real one.
    virtual QString ExeName() const = 0;
};

} // namespace platform::qt

Q_DECLARE_INTERFACE(platform::qt::TApplicationSeam, "org.example.tembra.ApplicationSeam/1")

namespace platform::qt {

// The seam below the QApplication, or null when there is none (or no application).
TApplicationSeam* FindApplicationSeam();

// A seam that keeps every message, in order, and an executable name to report.
// Made as a child of the application, it is found by both sides until it goes.
class TRecordingSeam : public QObject, public TApplicationSeam {
    Q_OBJECT
    Q_INTERFACES(platform::qt::TApplicationSeam)
public:
    struct TRecord {
        TMessageKind Kind;
        QString Text;
        // "plain:<text>" or "error:<text>", one line of a log.
        QString Tagged() const;
    };

    explicit TRecordingSeam(QObject* application);

    void Message(TMessageKind kind, const QString& text) override;
    QString ExeName() const override { return FExeName; }

    void SetExeName(const QString& exeName) { FExeName = exeName; }
    const std::vector<TRecord>& Messages() const { return FMessages; }
    void ClearMessages() { FMessages.clear(); }

private:
    std::vector<TRecord> FMessages;
    QString FExeName;
};

} // namespace platform::qt
