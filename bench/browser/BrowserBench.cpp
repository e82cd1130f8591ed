// The tag browser on large units: from the Browse Tags command to the window shown,
// one search keystroke, and listing the references of a routine.
//
// Units: "tags100k", generated with 100,000 declarations (2,000 classes of 50) and a
// body for every routine; "shapes", the test fixture unit repeated 2,000 times with
// its names numbered, as a unit a person might write.
#include "addin/analysis/TagPrsr.h"
#include "bench/BenchMain.h"
#include "addin/core/AExpert.h"
#include "addin/ui/TagBrws.h"
#include "addin/ui/TagBrwsList.h"
#include "host/headless/HeadlessHost.h"
#include "platform/Application.h"
#include "platform/qt/ApplicationSeam.h"
#include "platform/qt/QtApplication.h"

#include <QApplication>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace addin;
using Clock = std::chrono::steady_clock;

std::string ToCrLf(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 20);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// 100,000 tags: each class is its line, 20 procedures, 20 functions and 9 properties;
// every 100th body calls Shared, so its references are a list of some hundreds.
std::string GenerateTags100k()
{
    std::ostringstream s;
    s << "unit Big;\n\ninterface\n\ntype\n";
    int body = 0;
    for (int c = 0; c < 2000; ++c) {
        s << "  TClass" << c << " = class(TObject)\n  private\n    FValue: Integer;\n";
        for (int m = 0; m < 20; ++m)
            s << "    procedure Proc" << c << "_" << m << "(A: Integer);\n";
        s << "  public\n";
        for (int m = 0; m < 20; ++m)
            s << "    function Func" << c << "_" << m << ": Integer;\n";
        s << "  published\n";
        for (int m = 0; m < 9; ++m)
            s << "    property Prop" << c << "_" << m << ": Integer read FValue;\n";
        s << "  end;\n\n";
    }
    s << "procedure Shared(A: Integer);\n\nimplementation\n\n";
    for (int c = 0; c < 2000; ++c) {
        for (int m = 0; m < 20; ++m) {
            s << "procedure TClass" << c << ".Proc" << c << "_" << m << "(A: Integer);\nbegin\n";
            s << (++body % 100 == 0 ? "  Shared(A);\n" : "  A := A + 1;\n") << "end;\n\n";
        }
        for (int m = 0; m < 20; ++m)
            s << "function TClass" << c << ".Func" << c << "_" << m << ": Integer;\nbegin\n  Result := "
              << m << ";\nend;\n\n";
    }
    s << "procedure Shared(A: Integer);\nbegin\nend;\n\nend.\n";
    return s.str();
}

// The fixture unit, its names numbered, again and again.
std::string GenerateShapes()
{
    std::ifstream in(std::string(TEMBRA_SOURCE_DIR) + "/tests/addin/ui/fixtures/Shapes.pas", std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const QString fixture = QString::fromStdString(all.str());
    const qsizetype interfaceAt = fixture.indexOf(QStringLiteral("type\n"));
    const qsizetype classEnd = fixture.indexOf(QStringLiteral("procedure Helper;"));
    const qsizetype implAt = fixture.indexOf(QStringLiteral("implementation\n")) + 15;
    const qsizetype bodiesEnd = fixture.lastIndexOf(QStringLiteral("end."));
    const QString decls = fixture.mid(interfaceAt + 5, classEnd - interfaceAt - 5);
    const QString bodies = fixture.mid(implAt, bodiesEnd - implAt);
    QString out = QStringLiteral("unit Shapes;\n\ninterface\n\ntype\n");
    const QStringList names = {"TShape", "SetSize", "Paint", "LoadAll", "Load", "Area", "Draw", "Helper", "Unused", "FSize"};
    auto numbered = [&](QString text, int k) {
        for (const QString& n : names)
            text.replace(QRegularExpression("\\b" + n + "\\b"), n + QString::number(k));
        return text;
    };
    for (int k = 0; k < 2000; ++k)
        out += numbered(decls, k);
    out += QStringLiteral("procedure Helper;\n\nimplementation\n\n");
    for (int k = 0; k < 2000; ++k)
        out += numbered(bodies, k).replace(QStringLiteral("  Paint") + QString::number(k) + ";", "  Paint" + QString::number(k) + ";\n  Helper;");
    out += QStringLiteral("procedure Helper;\nbegin\nend;\n\nend.\n");
    return out.toStdString();
}

// A unit on disk, open in a headless host with a working expert.
struct Workspace {
    QTemporaryDir dir;
    std::string path;
    std::string source;
    std::string sharedName;
    int middleLine = 1;
    headless::Host host;
    TEditHeaderExpert* expert = nullptr;
    analysis::TTagList tags;
    analysis::TTagList bodies;

    explicit Workspace(const std::string& kind)
    {
        const std::string root = dir.path().toStdString();
        const std::string exe = root + "/tembra-ide";
        qApp->findChild<platform::qt::TRecordingSeam*>()->SetExeName(QString::fromStdString(exe));
        platform::Application().SetExeName(exe);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
            db.setDatabaseName(QString::fromStdString(root + "/Tembra.db"));
            db.open();
            QSqlQuery(db).exec(QStringLiteral(
                "CREATE TABLE Tembra (\"ID\" INTEGER PRIMARY KEY, \"KEY STRING\" TEXT, \"TEMPLATE\" TEXT)"));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));

        source = kind == "tags100k" ? GenerateTags100k() : GenerateShapes();
        sharedName = kind == "tags100k" ? "Shared" : "Helper;";
        path = root + "/" + kind + ".pas";
        std::ofstream(path, std::ios::binary) << source;
        host.OpenDocument(path, ToCrLf(source));
        int lines = 1;
        for (char c : source)
            lines += c == '\n';
        middleLine = lines / 2;
        ToolServices = host.Services();
        expert = new TEditHeaderExpert();
        analysis::ParseDeclarations(path, tags, bodies);
    }
    ~Workspace()
    {
        expert->Release();
        ToolServices = nullptr;
    }
};

std::map<std::string, std::unique_ptr<Workspace>> Units; // made on first use

Workspace& Unit(const std::string& kind)
{
    auto& unit = Units[kind];
    if (!unit)
        unit = std::make_unique<Workspace>(kind);
    ToolServices = unit->host.Services();
    return *unit;
}

TFrmTagBrowser* ModalBrowser() { return qobject_cast<TFrmTagBrowser*>(QApplication::activeModalWidget()); }

// Laid out and painted: what the user sees.
void Show(TFrmTagBrowser& form)
{
    form.lbxTags->visualRect(form.lbxTags->currentIndex());
    form.repaint();
}

void BM_BrowseTagsToWindowShown(benchmark::State& state, const std::string& kind, bool cursorInMiddle)
{
    Workspace& unit = Unit(kind);
    unit.host.SetCursor(unit.path, {3, cursorInMiddle ? unit.middleLine : 1});
    for (auto _ : state) {
        Clock::time_point shown;
        QTimer::singleShot(0, [&] {
            TFrmTagBrowser* form = ModalBrowser();
            Show(*form);
            shown = Clock::now();
            form->reject();
        });
        const Clock::time_point start = Clock::now();
        unit.expert->BrowseTagsClick();
        state.SetIterationTime(std::chrono::duration<double>(shown - start).count());
    }
    state.counters["tags"] = unit.tags.Count();
}

// Runs body inside the modal loop of a browser on the unit, preselecting word.
template <class F>
void InBrowser(Workspace& unit, const std::string& word, F body)
{
    sdk::TRef<sdk::TIModuleInterface> module(unit.host.Services()->GetModuleInterface(unit.path));
    sdk::TRef<sdk::TIEditorInterface> editor(module->GetEditorInterface());
    TFrmTagBrowser form(nullptr);
    QTimer::singleShot(0, [&] {
        Show(form);
        body(form);
        form.reject();
    });
    form.Browse(editor.get(), unit.path, unit.tags, unit.bodies, word);
}

// A letter that matches nothing from the selected row on: the search runs to the end.
void BM_SearchKeystroke(benchmark::State& state, const std::string& kind)
{
    Workspace& unit = Unit(kind);
    InBrowser(unit, "", [&](TFrmTagBrowser& form) {
        for (auto _ : state) {
            QTest::keyClick(form.lbxTags, Qt::Key_Q);
            QCoreApplication::processEvents();
            state.PauseTiming();
            QTest::keyClick(form.lbxTags, Qt::Key_Backspace);
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    });
}

// A navigation key near the end of the list: the editor follows to the body, which
// lies near the end of the body list.
void BM_TrackingStep(benchmark::State& state, const std::string& kind, const std::string& word)
{
    Workspace& unit = Unit(kind);
    InBrowser(unit, word, [&](TFrmTagBrowser& form) {
        bool up = true;
        for (auto _ : state) {
            QTest::keyClick(form.lbxTags, up ? Qt::Key_Up : Qt::Key_Down);
            QCoreApplication::processEvents();
            up = !up;
        }
    });
}

void BM_ShowReferences(benchmark::State& state, const std::string& kind)
{
    Workspace& unit = Unit(kind);
    InBrowser(unit, unit.sharedName, [&](TFrmTagBrowser& form) {
        for (auto _ : state) {
            QTest::keyClick(form.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
            QCoreApplication::processEvents();
        }
        state.counters["references"] = form.RefItems.Count();
        state.counters["file_MB"] = double(unit.source.size()) / 1e6;
    });
}

} // namespace

BENCHMARK_CAPTURE(BM_BrowseTagsToWindowShown, tags100k_cursor_line1, std::string("tags100k"), false)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BrowseTagsToWindowShown, tags100k_cursor_middle, std::string("tags100k"), true)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, tags100k, std::string("tags100k"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowReferences, tags100k, std::string("tags100k"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TrackingStep, tags100k, std::string("tags100k"), std::string("Func1999_18"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BrowseTagsToWindowShown, shapes_cursor_middle, std::string("shapes"), true)
    ->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchKeystroke, shapes, std::string("shapes"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowReferences, shapes, std::string("shapes"))->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Never the user's own settings.
    QTemporaryDir config;
    ::setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    bench::QuietQtMessages();
    QApplication app(argc, argv);
    // Boxes are collected, never shown.
    new platform::qt::TRecordingSeam(&app);
    platform::qt::InstallMessageBoxSink();

    const int status = bench::RunBenchmarks(argc, argv);
    Units.clear(); // while the application still stands
    return status;
}
