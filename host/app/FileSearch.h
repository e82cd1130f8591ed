// Find in Files: the lines of the files below a folder, those whose names fit a mask,
// that hold a text or a regular expression. The search runs on a thread of its own; its
// results come to the thread that started it in batches as it goes, with its progress,
// and the user can stop it.
#pragma once

#include "host/app/Prompts.h"

#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace app {

struct FileMatch {
    QString Path;  // absolute
    int Line = 0;  // 1-based
    int Column = 0; // 1-based, in characters, of the first match on the line
    int Length = 0; // of that match, in characters
    QString Text;  // the line, without its line end
};

// The pattern a request stands for; an invalid one when the regular expression does
// not compile (errorString() says why).
QRegularExpression PatternOf(const FindRequest& request);
// The files below folder (all its subfolders) whose names fit the mask, sorted.
QStringList FilesToSearch(const QString& folder, const QString& mask);
// The matches of one file's lines, in line order. A file that is valid UTF-8 is read as
// UTF-8, any other as Windows-1252. Raises platform::Exception when it cannot be read.
std::vector<FileMatch> SearchFile(const QString& path, const QRegularExpression& pattern);

class FileSearch : public QObject {
    Q_OBJECT
public:
    explicit FileSearch(QObject* parent = nullptr);
    // Stops the search and waits for its thread.
    ~FileSearch() override;

    // Starts searching the files below folder that fit mask (FilesToSearch's) for
    // pattern; a search still running is stopped first.
    void Start(const QString& folder, const QString& mask, QRegularExpression pattern);
    // Asks the search to stop: no more results nor progress come, and Finished says it
    // was stopped.
    void Stop();
    bool Running() const { return FRunning; }

signals:
    void Found(const std::vector<app::FileMatch>& matches);
    // done of total files read (total is 0 until the files are known); failed: those
    // that could not be read.
    void Progress(int done, int total, int failed);
    void Finished(bool stopped);

private:
    void Join();

    std::thread FThread;
    std::shared_ptr<std::atomic<bool>> FStop;
    bool FRunning = false;
    unsigned FGeneration = 0; // results of an earlier search that arrive late are dropped
};

} // namespace app
