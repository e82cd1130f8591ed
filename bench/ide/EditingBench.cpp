// tembra-ide's editing commands on a 10 MB unit (gen-unit's, as the run script makes
// it): Replace All of its 100,000 assignments, to the repaint, as one undo step; the
// folds of the whole unit ready after it is loaded; a keystroke in it with folding on,
// to the repaint, and the folds' own part of it.
#include "bench/ide/IdeMain.h"
#include "host/app/EditorSearch.h"
#include "host/app/Folding.h"
#include "host/app/MainWindow.h"
#include "host/app/PascalEditor.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct Fixture {
    Fixture()
    {
        const char* path = std::getenv("TEMBRA_BENCH_UNIT");
        Path = QString::fromLocal8Bit(path ? path : "");
        Window = std::make_unique<app::MainWindow>(Menu);
        Window->resize(1000, 700);
        Window->show();
        QApplication::processEvents();
    }

    kit::MenuModel Menu;
    std::unique_ptr<app::MainWindow> Window;
    QString Path;
};

std::unique_ptr<Fixture> gFixture;
Fixture& Shared()
{
    if (!gFixture)
        gFixture = std::make_unique<Fixture>();
    return *gFixture;
}

// What the event loop does once a command is over: the folds follow, the editor paints.
void Settle(app::PascalEditor* ed)
{
    QApplication::processEvents();
    ed->Folding().Flush();
    ed->viewport()->repaint();
}

std::shared_ptr<app::Document> OpenUnit(benchmark::State& state, Fixture& f)
{
    if (f.Path.isEmpty() || !QFile::exists(f.Path)) {
        state.SkipWithError("TEMBRA_BENCH_UNIT names no unit (bench/ide/run makes one)");
        return nullptr;
    }
    auto doc = f.Window->Open(f.Path);
    Settle(doc->Editor());
    return doc;
}

void ReplaceAllOfAHundredThousandAssignments(benchmark::State& state)
{
    Fixture& f = Shared();
    auto doc = OpenUnit(state, f);
    if (!doc)
        return;
    app::PascalEditor* ed = doc->Editor();
    const std::string original = doc->Text();
    app::FindRequest request;
    request.Text = QStringLiteral(":=");
    request.MatchCase = true;
    int replaced = 0;
    bool oneStep = true;
    for (auto _ : state) {
        replaced = app::EditorSearch(*ed, request).ReplaceAll(QStringLiteral(":= "), false);
        Settle(ed);
        state.PauseTiming();
        ed->undo();
        oneStep = oneStep && doc->Text() == original;
        Settle(ed);
        state.ResumeTiming();
    }
    if (!oneStep)
        state.SkipWithError("one undo did not bring the unit back");
    state.counters["replaced"] = replaced;
    ed->SendScintilla(QsciScintilla::SCI_SETSAVEPOINT);
    f.Window->CloseDocument(*doc);
}
BENCHMARK(ReplaceAllOfAHundredThousandAssignments)->Unit(benchmark::kMillisecond)->Iterations(5);

// From the text in the editor to every line's fold level set.
void FoldsOfTenMegabytesReady(benchmark::State& state)
{
    Fixture& f = Shared();
    auto doc = OpenUnit(state, f);
    if (!doc)
        return;
    const std::string text = doc->Text();
    long lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        app::PascalEditor editor;
        editor.SendScintilla(QsciScintilla::SCI_APPENDTEXT, static_cast<unsigned long>(text.size()), text.data());
        state.ResumeTiming();
        editor.Folding().Flush();
        lines = editor.Folding().Structure().LineCount();
    }
    state.counters["lines"] = static_cast<double>(lines);
    f.Window->CloseDocument(*doc);
}
BENCHMARK(FoldsOfTenMegabytesReady)->Unit(benchmark::kMillisecond)->Iterations(5);

// The cursor after the first "begin" line at or after `from` (a fraction of the text).
void PlaceInABody(app::PascalEditor* ed, double from)
{
    const long length = ed->SendScintilla(QsciScintilla::SCI_GETLENGTH);
    ed->SendScintilla(QsciScintilla::SCI_SETTARGETRANGE, static_cast<long>(length * from), length);
    ed->SendScintilla(QsciScintilla::SCI_SETSEARCHFLAGS, 0L);
    const long at = ed->SendScintilla(QsciScintilla::SCI_SEARCHINTARGET, 7UL, "begin\r\n");
    ed->SendScintilla(QsciScintilla::SCI_GOTOPOS, at + 7);
    ed->setFocus();
}

// A letter typed in a routine's body, then taken back, each to the repaint with the
// folds brought up to date. What the event loop does after the frame (the colouring of
// the rest of the unit, in steps) is left out of the time, not out of the run.
// QScintilla tells accessibility of every change and every cursor move by the character
// offset, which it counts from the start of the text: the time grows with the cursor's
// distance from the start, hence a row near the top.
void Keystroke(benchmark::State& state, double from)
{
    Fixture& f = Shared();
    auto doc = OpenUnit(state, f);
    if (!doc)
        return;
    app::PascalEditor* ed = doc->Editor();
    PlaceInABody(ed, from);
    Settle(ed);
    const long readBefore = ed->Folding().LinesRead();
    bool type = true;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, type ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
            type ? QStringLiteral("x") : QString());
        QApplication::sendEvent(ed, &press);
        ed->Folding().Flush();
        ed->viewport()->repaint();
        state.PauseTiming();
        QApplication::processEvents();
        state.ResumeTiming();
        type = !type;
    }
    state.counters["lines_read"] = benchmark::Counter(static_cast<double>(ed->Folding().LinesRead() - readBefore),
        benchmark::Counter::kAvgIterations);
    ed->SendScintilla(QsciScintilla::SCI_SETSAVEPOINT);
    f.Window->CloseDocument(*doc);
}
void KeystrokeWithFoldingOnInTheMiddle(benchmark::State& state) { Keystroke(state, 0.5); }
void KeystrokeWithFoldingOnNearTheTop(benchmark::State& state) { Keystroke(state, 0.001); }
BENCHMARK(KeystrokeWithFoldingOnInTheMiddle)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(KeystrokeWithFoldingOnNearTheTop)->Unit(benchmark::kMillisecond)->Iterations(40);

// The folds' own part of a keystroke in the middle: the lines read again and their levels.
void FoldsFollowAKeystroke(benchmark::State& state)
{
    Fixture& f = Shared();
    auto doc = OpenUnit(state, f);
    if (!doc)
        return;
    app::PascalEditor* ed = doc->Editor();
    PlaceInABody(ed, 0.5);
    Settle(ed);
    bool type = true;
    for (auto _ : state) {
        state.PauseTiming();
        QKeyEvent press(QEvent::KeyPress, type ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
            type ? QStringLiteral("x") : QString());
        QApplication::sendEvent(ed, &press);
        type = !type;
        state.ResumeTiming();
        ed->Folding().Flush();
    }
    ed->SendScintilla(QsciScintilla::SCI_SETSAVEPOINT);
    f.Window->CloseDocument(*doc);
}
BENCHMARK(FoldsFollowAKeystroke)->Unit(benchmark::kMicrosecond)->Iterations(40);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunIdeBenchmarks(argc, argv, [] { gFixture.reset(); });
}
