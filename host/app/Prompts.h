// The questions the IDE asks its user. The window asks through this interface, so a
// test can answer in place of the user; QtPrompts asks with Qt's dialogs.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace app {

struct FindRequest {
    QString Text;
    bool MatchCase = false;
    bool WholeWords = false;
    bool Backwards = false;
};

class Prompts {
public:
    enum class TSaveAnswer { Save, Discard, Cancel };

    virtual ~Prompts() = default;
    // "Save changes to X?" before a modified document goes.
    virtual TSaveAnswer AskSave(QWidget* parent, const QString& text) = 0;
    // A yes/no question; true for yes.
    virtual bool Confirm(QWidget* parent, const QString& title, const QString& text) = 0;
    // Files to open (none when cancelled), starting in dir.
    virtual QStringList OpenFileNames(QWidget* parent, const QString& dir) = 0;
    // Where to save (empty when cancelled), proposing path.
    virtual QString SaveFileName(QWidget* parent, const QString& path) = 0;
    // The line to go to, 1..lineCount.
    virtual std::optional<int> LineNumber(QWidget* parent, int current, int lineCount) = 0;
    // What to search for, starting from the last search.
    virtual std::optional<FindRequest> Find(QWidget* parent, const FindRequest& last) = 0;
};

class QtPrompts : public Prompts {
public:
    TSaveAnswer AskSave(QWidget* parent, const QString& text) override;
    bool Confirm(QWidget* parent, const QString& title, const QString& text) override;
    QStringList OpenFileNames(QWidget* parent, const QString& dir) override;
    QString SaveFileName(QWidget* parent, const QString& path) override;
    std::optional<int> LineNumber(QWidget* parent, int current, int lineCount) override;
    std::optional<FindRequest> Find(QWidget* parent, const FindRequest& last) override;
};

} // namespace app
