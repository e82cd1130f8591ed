// tembra-ide's editor on a 10 MB unit: open it in a tab and jump to its last line,
// painted (its colours follow in the background), then until it is coloured to the
// end; what a reader costs when the user then types; the pause when the recovery
// copy of the edited unit is written; and a save of it. The same for a 10 MB UTF-8
// unit full of characters Windows-1252 lacks (long Cyrillic comments, Cyrillic and CJK
// string literals, long lines), and a keystroke in it to the repaint.
#include "bench/ide/IdeMain.h"
#include "bench/GenText.h"
#include "host/app/MainWindow.h"
#include "host/kit/HostObjects.h"
#include "host/app/WindowDocuments.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>
#include <unistd.h>
#include <sstream>
#include <string>

namespace {

// The declarations of the sample unit, from its "type" to its "end.".
std::string SampleBody()
{
    std::ifstream in(std::string(TEMBRA_SOURCE_DIR) + "/data/samples/Shapes.pas", std::ios::binary);
    std::stringstream sample;
    sample << in.rdbuf();
    const std::string all = sample.str();
    return all.substr(all.find("type"), all.rfind("end.") - all.find("type"));
}

// Copy n of them, with names of its own.
std::string NumberedCopy(std::string copy, int n)
{
    const std::string suffix = std::to_string(n);
    for (size_t at = copy.find("TShape"); at != std::string::npos; at = copy.find("TShape", at + 6 + suffix.size()))
        copy.insert(at + 6, suffix);
    return copy;
}

// The sample unit over and over, each copy with its own names, LF line ends as
// files here have them: about `bytes` long.
std::string BigUnit(size_t bytes)
{
    const std::string body = SampleBody();
    std::string out = "unit Big;\n\ninterface\n\n";
    out.reserve(bytes + body.size());
    for (int n = 0; out.size() < bytes; ++n)
        out += NumberedCopy(body, n);
    out += "end.\n";
    return out;
}

const std::vector<std::string> RussianWords = {"\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB2\xD0\xBE\xD0\xB4\xD0\xBA\xD0\xB0",
    "\xD1\x81\xD1\x87\xD1\x91\xD1\x82", "\xD0\xBE\xD1\x81\xD1\x82\xD0\xB0\xD1\x82\xD0\xBE\xD0\xBA",
    "\xD0\xB7\xD0\xB0\xD0\xBA\xD0\xB0\xD0\xB7", "\xD0\xBA\xD0\xBB\xD0\xB8\xD0\xB5\xD0\xBD\xD1\x82",
    "\xD1\x81\xD0\xBA\xD0\xBB\xD0\xB0\xD0\xB4", "\xD0\xBD\xD0\xB0\xD0\xBB\xD0\xBE\xD0\xB3",
    "\xD0\xB8", "\xD0\xB2", "\xD0\xBD\xD0\xB5", "\xD0\xB4\xD0\xBB\xD1\x8F", "\xD0\xBF\xD0\xBE\xD1\x81\xD0\xBB\xD0\xB5",
    "\xD0\xB5\xD1\x81\xD0\xBB\xD0\xB8", "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB", "\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB0",
    "\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0", "\xD0\xB4\xD0\xB0\xD1\x82\xD0\xB0"};
const std::vector<std::string> CjkWords = {"\xE8\xAE\xA2\xE5\x8D\x95", "\xE5\xAE\xA2\xE6\x88\xB7",
    "\xE4\xBB\x93\xE5\xBA\x93", "\xE9\x87\x91\xE9\xA2\x9D", "\xE9\x94\x99\xE8\xAF\xAF",
    "\xE6\x97\xA5\xE6\x9C\x9F", "\xE6\x96\x87\xE4\xBB\xB6", "\xE4\xBF\x9D\xE5\xAD\x98"};
const std::vector<std::string> Fields = {"Ledger", "Order", "Client", "Stock", "Amount", "Date", "Note"};

// Units as they are written in UTF-8 now: each copy of the sample's declarations with a
// long Russian comment before it, messages in Cyrillic and CJK string literals, and a
// long line that builds one of them. About `bytes` long, LF line ends.
std::string BigUtf8Unit(size_t bytes)
{
    const std::string body = SampleBody();
    bench_gen::TRandom r(20251);
    std::string out = "unit BigUtf8;\n\n{ \xD0\x9C\xD0\xBE\xD0\xB4\xD1\x83\xD0\xBB\xD1\x8C "
                      "\xE6\xA8\xA1\xE5\x9D\x97 \xE2\x80\x94 Gr\xC3\xBC\xC3\x9F" "e }\n\ninterface\n\n";
    out.reserve(bytes + 2 * body.size());
    for (int n = 0; out.size() < bytes; ++n) {
        out += "{\n";
        for (int line = 0, lines = 3 + r.Below(6); line < lines; ++line)
            out += "  " + bench_gen::Sentence(r, RussianWords, 8 + r.Below(10)) + "\n";
        out += "}\nconst\n";
        for (int k = 0, count = 2 + r.Below(4); k < count; ++k)
            out += "  S" + r.Pick(Fields) + std::to_string(n) + "_" + std::to_string(k) + " = '"
                + bench_gen::Sentence(r, r.Chance(2) ? CjkWords : RussianWords, 3 + r.Below(5)) + "';\n";
        out += "  SLong" + std::to_string(n) + " = ";
        for (int k = 0, count = 8 + r.Below(8); k < count; ++k)
            out += (k ? " + '" : "'") + bench_gen::Sentence(r, k % 3 ? RussianWords : CjkWords, 2 + r.Below(3))
                + " \xE2\x80\x94 ' + IntToStr(" + std::to_string(r.Below(1000)) + ")";
        out += ";\n\n";
        out += NumberedCopy(body, n);
    }
    out += "end.\n";
    return out;
}

QString WriteTemp(const QString& name, const std::string& text)
{
    const QString path = QDir::temp().absoluteFilePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text.data(), static_cast<qint64>(text.size()));
    return path;
}

struct Fixture {
    Fixture()
    {
        const std::string text = BigUnit(10u << 20);
        Path = WriteTemp(QStringLiteral("tembra-ide-bench-Big.pas"), text);
        Bytes = text.size();
        const std::string utf8 = BigUtf8Unit(10u << 20);
        Utf8Path = WriteTemp(QStringLiteral("tembra-ide-bench-BigUtf8.pas"), utf8);
        Utf8Bytes = utf8.size();
        Window = std::make_unique<app::MainWindow>(Menu);
        Window->resize(1000, 700);
        Window->show();
        QApplication::processEvents();
    }
    ~Fixture()
    {
        QFile::remove(Path);
        QFile::remove(Utf8Path);
    }

    kit::MenuModel Menu;
    std::unique_ptr<app::MainWindow> Window;
    QString Path;
    size_t Bytes = 0;
    QString Utf8Path;
    size_t Utf8Bytes = 0;
};

// Made on first use, gone before the QApplication is.
std::unique_ptr<Fixture> gFixture;
Fixture& Shared()
{
    if (!gFixture)
        gFixture = std::make_unique<Fixture>();
    return *gFixture;
}

// Opens path, jumps to its last line and paints; the unit must open in encoding.
void OpenAndJumpToLastLine(benchmark::State& state, const QString& path, size_t bytes, app::TEncoding encoding)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        auto doc = f.Window->Open(path);
        f.Window->GoToLine(doc->LineCount());
        doc->Editor()->viewport()->repaint();
        state.PauseTiming();
        if (doc->Format().Encoding != encoding)
            state.SkipWithError("the unit opened in another encoding");
        f.Window->CloseDocument(*doc);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(bytes) / (1 << 20);
}

void OpenTenMegabytesAndJumpToLastLine(benchmark::State& state)
{
    OpenAndJumpToLastLine(state, Shared().Path, Shared().Bytes, app::TEncoding::Utf8);
}
BENCHMARK(OpenTenMegabytesAndJumpToLastLine)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same for the UTF-8 unit full of characters Windows-1252 lacks.
void OpenTenMegabytesOfUtf8AndJumpToLastLine(benchmark::State& state)
{
    OpenAndJumpToLastLine(state, Shared().Utf8Path, Shared().Utf8Bytes, app::TEncoding::Utf8);
}
BENCHMARK(OpenTenMegabytesOfUtf8AndJumpToLastLine)->Unit(benchmark::kMillisecond)->Iterations(5);

// A character typed in the middle of the UTF-8 unit, on a line of Cyrillic, as the
// keyboard gives it, to the editor painted again: the window's own work on the change
// (the status bar's column, the Undo item, which a large unit hears of once control is
// back in the event loop) included.
void KeystrokeInTenMegabytesOfUtf8ToTheRepaint(benchmark::State& state)
{
    Fixture& f = Shared();
    auto doc = f.Window->Open(f.Utf8Path);
    const int line = doc->LineCount() / 2;
    f.Window->GoToLine(line);
    doc->SetPos(0, sdk::TEditPos{10, line});
    doc->Editor()->viewport()->repaint();
    QApplication::processEvents();
    const QString typed = QStringLiteral("\u0436");
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(doc->Editor(), &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(doc->Editor(), &release);
        QCoreApplication::sendPostedEvents(doc->Editor(), QEvent::MetaCall);
        doc->Editor()->viewport()->repaint();
    }
    state.counters["col"] = doc->GetPos(0).Col;
    doc->Editor()->SendScintilla(QsciScintilla::SCI_SETSAVEPOINT);
    f.Window->CloseDocument(*doc);
}
BENCHMARK(KeystrokeInTenMegabytesOfUtf8ToTheRepaint)->Unit(benchmark::kMillisecond);

// The same, until the whole unit has its colours: they follow in the background.
void OpenTenMegabytesJumpAndColourToTheEnd(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        auto doc = f.Window->Open(f.Path);
        f.Window->GoToLine(doc->LineCount());
        doc->Editor()->viewport()->repaint();
        while (doc->Editor()->SendScintilla(QsciScintilla::SCI_GETENDSTYLED)
            < doc->Editor()->SendScintilla(QsciScintilla::SCI_GETLENGTH))
            QApplication::processEvents();
        doc->Editor()->viewport()->repaint();
        state.PauseTiming();
        f.Window->CloseDocument(*doc);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenTenMegabytesJumpAndColourToTheEnd)->Unit(benchmark::kMillisecond)->Iterations(3);

// A reader is made, the user types a character: the one copy the reader then takes.
void TypeWhileAReaderIsOpen(benchmark::State& state)
{
    Fixture& f = Shared();
    auto doc = f.Window->Open(f.Path);
    app::WindowDocuments documents(f.Window.get());
    sdk::TRef<sdk::TIToolServices> services(kit::CreateToolServices(documents, f.Menu));
    sdk::TRef<sdk::TIModuleInterface> module(services->GetModuleInterface(doc->FileName()));
    sdk::TRef<sdk::TIEditorInterface> editor(module->GetEditorInterface());
    for (auto _ : state) {
        sdk::TRef<sdk::TIEditReader> reader(editor->CreateReader());
        char c;
        reader->GetText(doc->Length() - 1, &c, 1);
        doc->Editor()->insert(QStringLiteral("x"));
        reader->GetText(0, &c, 1);
    }
    state.counters["copies"] = static_cast<double>(doc->SnapshotCopies());
    doc->Editor()->SendScintilla(QsciScintilla::SCI_SETSAVEPOINT);
    f.Window->CloseDocument(*doc);
}
BENCHMARK(TypeWhileAReaderIsOpen)->Unit(benchmark::kMillisecond);

// The user types into the 10 MB unit and the recovery timer comes due: the copy is
// written (synced, renamed) while the editor waits.
void KeepTheRecoveryCopyOfTenMegabytes(benchmark::State& state)
{
    Fixture& f = Shared();
    auto doc = f.Window->Open(f.Path);
    for (auto _ : state) {
        doc->Editor()->insert(QStringLiteral("x"));
        f.Window->KeepRecoveryCopies();
    }
    state.counters["MB"] = static_cast<double>(f.Bytes) / (1 << 20);
    doc->Editor()->SendScintilla(QsciScintilla::SCI_SETSAVEPOINT);
    f.Window->CloseDocument(*doc);
}
BENCHMARK(KeepTheRecoveryCopyOfTenMegabytes)->Unit(benchmark::kMillisecond);

// The user saves the edited 10 MB unit: a plain one is written to a new file that takes
// its mode, ACL and attributes and is renamed over it (arg 0); a hard-linked one is
// written in place, after a synced copy of its old content beside it (arg 1).
void SaveTenMegabytes(benchmark::State& state)
{
    Fixture& f = Shared();
    const bool linked = state.range(0) == 1;
    const QString link = f.Path + QStringLiteral(".link");
    if (linked && ::link(QFile::encodeName(f.Path).constData(), QFile::encodeName(link).constData()) != 0) {
        state.SkipWithError("cannot link the unit");
        return;
    }
    auto doc = f.Window->Open(f.Path);
    for (auto _ : state) {
        doc->Editor()->insert(QStringLiteral("x"));
        if (!f.Window->SaveDocument(*doc))
            state.SkipWithError("the save failed");
    }
    state.SetLabel(linked ? "hard-linked, in place" : "plain, by rename");
    state.counters["MB"] = static_cast<double>(f.Bytes) / (1 << 20);
    f.Window->CloseDocument(*doc);
    QFile::remove(link);
}
BENCHMARK(SaveTenMegabytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunIdeBenchmarks(argc, argv, [] { gFixture.reset(); });
}
