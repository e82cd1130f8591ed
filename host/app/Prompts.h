// The questions the IDE asks its user. The window asks through this interface, so a
// test can answer in place of the user; QtPrompts asks with Qt's dialogs.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QPrinter;
class QWidget;

namespace app {

struct FindRequest {
    QString Text;
    bool MatchCase = false;
    bool WholeWords = false;
    bool Backwards = false;
    bool Regex = false; // Text is a regular expression
};

struct FileSearchRequest {
    QString Folder;
    QString Mask = QStringLiteral("*.pas *.pp *.inc *.lpr *.dpr *.lpk"); // names separated by ";" or blanks
    FindRequest Find;
};

class Prompts {
public:
    enum class TSaveAnswer { Save, Discard, Cancel };
    enum class TRestoreAnswer { Restore, Discard, Later };

    virtual ~Prompts() = default;
    // "Save changes to X?" before a modified document goes.
    virtual TSaveAnswer AskSave(QWidget* parent, const QString& text) = 0;
    // Unsaved work that an IDE which is gone left: put it back, delete it, or keep it
    // to be offered again.
    virtual TRestoreAnswer AskRestore(QWidget* parent, const QString& text) = 0;
    // A yes/no question; true for yes.
    virtual bool Confirm(QWidget* parent, const QString& title, const QString& text) = 0;
    // One of answers (button texts, "&" before a mnemonic): its index. The first is the
    // default; Esc and closing the box give the last, which must lose nothing.
    virtual int Choose(QWidget* parent, const QString& title, const QString& text, const QStringList& answers) = 0;
    // Files to open (none when cancelled), starting in dir.
    virtual QStringList OpenFileNames(QWidget* parent, const QString& dir) = 0;
    // Where to save (empty when cancelled), proposing path.
    virtual QString SaveFileName(QWidget* parent, const QString& path) = 0;
    // The line to go to, 1..lineCount.
    virtual std::optional<int> LineNumber(QWidget* parent, int current, int lineCount) = 0;
    // What to search for, starting from the last search.
    virtual std::optional<FindRequest> Find(QWidget* parent, const FindRequest& last) = 0;
    // What to search for in which files, starting from the last such search.
    virtual std::optional<FileSearchRequest> FindInFiles(QWidget* parent, const FileSearchRequest& last) = 0;
    // Sets printer up for printing (a printer, or a PDF file); false when cancelled.
    virtual bool SetUpPrinter(QWidget* parent, QPrinter& printer) = 0;
};

class QtPrompts : public Prompts {
public:
    TSaveAnswer AskSave(QWidget* parent, const QString& text) override;
    TRestoreAnswer AskRestore(QWidget* parent, const QString& text) override;
    bool Confirm(QWidget* parent, const QString& title, const QString& text) override;
    int Choose(QWidget* parent, const QString& title, const QString& text, const QStringList& answers) override;
    QStringList OpenFileNames(QWidget* parent, const QString& dir) override;
    QString SaveFileName(QWidget* parent, const QString& path) override;
    std::optional<int> LineNumber(QWidget* parent, int current, int lineCount) override;
    std::optional<FindRequest> Find(QWidget* parent, const FindRequest& last) override;
    std::optional<FileSearchRequest> FindInFiles(QWidget* parent, const FileSearchRequest& last) override;
    bool SetUpPrinter(QWidget* parent, QPrinter& printer) override;
};

// Asks no one: an unattended start must never wait for a click. Each question is
// printed on standard error and takes the answer that loses nothing (keep the
// changes, save nothing, reload nothing, restore later, the last of a choice). With
// an asker (a script playing the user) each question goes to it instead, as its kind
// ("save", "restore", "confirm", "choose", "file") and text, and its answer word is
// taken: "save", "discard", "restore", "yes", a choice's answer as its button says it
// without "&" or "..." ("overwrite", "save as"), or a file name; anything else is the
// answer above.
class UnattendedPrompts : public Prompts {
public:
    using TAsker = std::function<QString(const QString& kind, const QString& text)>;
    explicit UnattendedPrompts(TAsker asker = nullptr) : FAsker(std::move(asker)) {}

    TSaveAnswer AskSave(QWidget* parent, const QString& text) override;
    TRestoreAnswer AskRestore(QWidget* parent, const QString& text) override;
    bool Confirm(QWidget* parent, const QString& title, const QString& text) override;
    int Choose(QWidget* parent, const QString& title, const QString& text, const QStringList& answers) override;
    QStringList OpenFileNames(QWidget* parent, const QString& dir) override;
    QString SaveFileName(QWidget* parent, const QString& path) override;
    std::optional<int> LineNumber(QWidget* parent, int current, int lineCount) override;
    std::optional<FindRequest> Find(QWidget* parent, const FindRequest& last) override;
    std::optional<FileSearchRequest> FindInFiles(QWidget* parent, const FileSearchRequest& last) override;
    bool SetUpPrinter(QWidget* parent, QPrinter& printer) override;

private:
    QString Ask(const QString& kind, const QString& text, const char* unattendedAnswer);
    TAsker FAsker;
};

} // namespace app
