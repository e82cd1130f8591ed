// tembra-ide's editor on a 10 MB unit: open it in a tab and jump to its last line,
// painted (its colours follow in the background), then until it is coloured to the
// end; what a reader costs when the user then types; and the pause when the recovery
// copy of the edited unit is written.
#include "bench/ide/IdeMain.h"
#include "host/app/MainWindow.h"
#include "host/kit/HostObjects.h"
#include "host/app/WindowDocuments.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The sample unit over and over, each copy with its own names, LF line ends as
// files here have them: about `bytes` long.
std::string BigUnit(size_t bytes)
{
    std::ifstream in(std::string(TEMBRA_SOURCE_DIR) + "/data/samples/Shapes.pas", std::ios::binary);
    std::stringstream sample;
    sample << in.rdbuf();
    std::string body = sample.str();
    body = body.substr(body.find("type"), body.rfind("end.") - body.find("type"));
    std::string out = "unit Big;\n\ninterface\n\n";
    out.reserve(bytes + body.size());
    for (int n = 0; out.size() < bytes; ++n) {
        std::string copy = body;
        const std::string suffix = std::to_string(n);
        for (size_t at = copy.find("TShape"); at != std::string::npos; at = copy.find("TShape", at + 6 + suffix.size()))
            copy.insert(at + 6, suffix);
        out += copy;
    }
    out += "end.\n";
    return out;
}

struct Fixture {
    Fixture()
    {
        Path = QDir::temp().absoluteFilePath(QStringLiteral("tembra-ide-bench-Big.pas"));
        const std::string text = BigUnit(10u << 20);
        QFile file(Path);
        file.open(QIODevice::WriteOnly);
        file.write(text.data(), static_cast<qint64>(text.size()));
        Bytes = text.size();
        Window = std::make_unique<app::MainWindow>(Menu);
        Window->resize(1000, 700);
        Window->show();
        QApplication::processEvents();
    }
    ~Fixture() { QFile::remove(Path); }

    kit::MenuModel Menu;
    std::unique_ptr<app::MainWindow> Window;
    QString Path;
    size_t Bytes = 0;
};

// Made on first use, gone before the QApplication is.
std::unique_ptr<Fixture> gFixture;
Fixture& Shared()
{
    if (!gFixture)
        gFixture = std::make_unique<Fixture>();
    return *gFixture;
}

void OpenTenMegabytesAndJumpToLastLine(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        auto doc = f.Window->Open(f.Path);
        f.Window->GoToLine(doc->LineCount());
        doc->Editor()->viewport()->repaint();
        state.PauseTiming();
        benchmark::DoNotOptimize(doc->LineCount());
        f.Window->CloseDocument(*doc);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["MB"] = static_cast<double>(f.Bytes) / (1 << 20);
}
BENCHMARK(OpenTenMegabytesAndJumpToLastLine)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same, until the whole unit has its colours: they follow in the background.
void OpenTenMegabytesJumpAndColourToTheEnd(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        auto doc = f.Window->Open(f.Path);
        f.Window->GoToLine(doc->LineCount());
        doc->Editor()->viewport()->repaint();
        while (doc->Editor()->SendScintilla(QsciScintilla::SCI_GETENDSTYLED) < doc->Length())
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

} // namespace

int main(int argc, char** argv)
{
    return bench::RunIdeBenchmarks(argc, argv, [] { gFixture.reset(); });
}
