/*
 * Finds matching lines in the files below a folder on a worker thread. Start launches the thread,
 * which lists the files, runs SearchFile on each and posts batches back as queued calls; the
 * signals are thus emitted on the object's own thread. FRunning and FGeneration are touched only
 * there and decide whether a posted call still counts, while the atomic flag behind FStop is what
 * the worker itself looks at.
 */
#include "host/app/FileSearch.h"

#include "platform/Exceptions.h"
#include "platform/FileRead.h"
#include "platform/TextFile.h"
#include "platform/qt/AnsiText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QStringDecoder>

#include <algorithm>

namespace app {

// The lookarounds ask only that no word character touches the match, so "set" is not found in
// "Offset" or "set_x", yet a text such as "+x" that begins with a sign can be. The group keeps an
// alternation like a|b whole and, being non-capturing, leaves the numbers of the user's groups
// alone.
QRegularExpression PatternOf(const FindRequest& request)
{
    QString pattern = request.Regex ? request.Text : QRegularExpression::escape(request.Text);
    // Words as the editor takes them: letters, digits and the underscore.
    if (request.WholeWords)
        pattern = QStringLiteral("(?<![\\w])(?:%1)(?![\\w])").arg(pattern);
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!request.MatchCase)
        options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, options);
}

QStringList FilesToSearch(const QString& folder, const QString& mask)
{
    // Semicolons and white space both separate, so "*.pas; *.inc" gives two masks. A blank mask
    // means every file.
    QStringList names = mask.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
    if (names.isEmpty())
        names << QStringLiteral("*");
    QStringList files;
    QDirIterator it(folder, names, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

std::vector<FileMatch> SearchFile(const QString& path, const QRegularExpression& pattern)
{
    std::string bytes;
    platform::ReadWholeText(QFile::encodeName(path).toStdString(), bytes);
    // Stateless makes a sequence cut off at the end of the file an error as well, so such a file
    // is read as Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError())
        text = platform::FromAnsi(bytes);
    std::vector<FileMatch> matches;
    int line = 1;
    qsizetype from = 0;
    const qsizetype size = text.size();
    // from may equal size, so an empty file, or the empty line after a final line end, is still
    // matched once.
    while (from <= size) {
        qsizetype end = from;
        while (end < size && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
            ++end;
        const QStringView view = QStringView(text).mid(from, end - from);
        // Each line is matched by itself: ^ and $ fit its ends, and no match can span two lines.
        const QRegularExpressionMatch m = pattern.match(view);
        if (m.hasMatch())
            matches.push_back(FileMatch{path, line, static_cast<int>(m.capturedStart()) + 1,
                static_cast<int>(m.capturedLength()), view.toString()});
        if (end >= size)
            break;
        // In "a\r\nb" end is 1 and from becomes 3, so the pair ends one line. A lone CR or LF
        // moves on by one.
        from = end + (text[end] == QLatin1Char('\r') && end + 1 < size && text[end + 1] == QLatin1Char('\n') ? 2 : 1);
        ++line;
    }
    return matches;
}

FileSearch::FileSearch(QObject* parent) : QObject(parent) {}

// Emits nothing. The thread must be joined, since destroying a std::thread that is still joinable
// ends the program.
FileSearch::~FileSearch()
{
    if (FStop)
        FStop->store(true);
    Join();
}

void FileSearch::Join()
{
    if (FThread.joinable())
        FThread.join();
}

// Does not wait for the thread, which sees the flag before its next file. Raising FGeneration
// drops the calls already queued, and FRunning is cleared first so that a slot of Finished sees
// the search as over.
void FileSearch::Stop()
{
    if (!FRunning)
        return;
    FStop->store(true);
    FRunning = false;
    ++FGeneration;
    emit Finished(true);
}

void FileSearch::Start(const QString& folder, const QString& mask, QRegularExpression pattern)
{
    Stop();
    // A thread that has run to its end is still joinable, and assigning over it would end the
    // program.
    Join();
    // A fresh flag for each search; the thread holds its own reference to it.
    FStop = std::make_shared<std::atomic<bool>>(false);
    FRunning = true;
    const unsigned generation = ++FGeneration;
    QPointer<FileSearch> self(this);
    // What the thread hands back runs here, on this object's thread, and only while the
    // search is the one still wanted.
    auto post = [self, generation](std::function<void(FileSearch&)> what) {
        QMetaObject::invokeMethod(self.data(), [self, generation, what = std::move(what)] {
            if (self && self->FRunning && self->FGeneration == generation)
                what(*self);
        }, Qt::QueuedConnection);
    };
    FThread = std::thread([folder, mask, pattern = std::move(pattern), stop = FStop, post] {
        const QStringList files = FilesToSearch(folder, mask);
        const int total = static_cast<int>(files.size());
        int failed = 0;
        std::vector<FileMatch> batch;
        for (int i = 0; i < total && !stop->load(); ++i) {
            try {
                std::vector<FileMatch> found = SearchFile(files[i], pattern);
                batch.insert(batch.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
            } catch (const platform::Exception&) {
                // An unreadable file is counted and the search goes on; it still counts as done.
                ++failed;
            }
            // A batch every few files, so the list fills as the search goes.
            if ((i & 15) == 15 || i + 1 == total) {
                post([batch = std::move(batch), done = i + 1, total, failed](FileSearch& search) {
                    if (!batch.empty())
                        emit search.Found(batch);
                    emit search.Progress(done, total, failed);
                });
                batch.clear();
            }
        }
        // Queued calls arrive in the order posted, so Finished follows the last batch. With no
        // files it is the only signal.
        if (!stop->load())
            post([](FileSearch& search) {
                search.FRunning = false;
                emit search.Finished(false);
            });
    });
}

} // namespace app
