#include "lsp/ModelService.h"

#include "lsp/Log.h"
#include "lsp/Protocol.h"
#include "lsp/Uri.h"
#include "platform/Ansi.h"
#include "platform/FileRead.h"
#include "platform/TextFile.h"

#include <QJsonArray>

#include <chrono>

namespace lsp {

namespace {

std::vector<std::string> Strings(const QJsonValue& v, std::vector<std::string> base)
{
    if (!v.isArray())
        return base;
    std::vector<std::string> out;
    for (const QJsonValue s : v.toArray())
        if (s.isString() && !s.toString().isEmpty())
            out.push_back(S(s.toString()));
    return out;
}

std::string String(const QJsonValue& v, std::string base) { return v.isString() ? S(v.toString()) : base; }

bool Bool(const QJsonValue& v, bool base) { return v.isBool() ? v.toBool() : base; }

} // namespace

bool TModelOptions::operator==(const TModelOptions& o) const
{
    const model::TSettings& a = Model;
    const model::TSettings& b = o.Model;
    return a.Roots == b.Roots && a.SearchPaths == b.SearchPaths && a.IncludePaths == b.IncludePaths &&
           a.Defines == b.Defines && a.Undefines == b.Undefines && a.FpcSource == b.FpcSource &&
           a.LazarusDir == b.LazarusDir && a.FpcConfig == b.FpcConfig && a.Projects == b.Projects &&
           a.Target == b.Target && UnresolvedHints == o.UnresolvedHints && SyntaxCheckOnSave == o.SyntaxCheckOnSave &&
           Fpc == o.Fpc;
}

TModelOptions ModelOptionsOf(const QJsonObject& o, TModelOptions base)
{
    model::TSettings& s = base.Model;
    s.SearchPaths = Strings(o.value("searchPaths"), s.SearchPaths);
    s.IncludePaths = Strings(o.value("includePaths"), s.IncludePaths);
    s.Defines = Strings(o.value("defines"), s.Defines);
    s.Undefines = Strings(o.value("undefines"), s.Undefines);
    s.FpcSource = String(o.value("fpcSource"), s.FpcSource);
    s.LazarusDir = String(o.value("lazarusDir"), s.LazarusDir);
    s.FpcConfig = Bool(o.value("fpcConfig"), s.FpcConfig);
    s.Projects = Bool(o.value("projects"), s.Projects);
    base.UnresolvedHints = Bool(o.value("unresolvedHints"), base.UnresolvedHints);
    base.SyntaxCheckOnSave = Bool(o.value("syntaxCheckOnSave"), base.SyntaxCheckOnSave);
    base.Fpc = String(o.value("fpc"), base.Fpc);
    return base;
}

TModelService::TModelService(TModelOptions options, TRunner run, std::function<void(size_t, long long)> ready)
    : FOptions(std::move(options)), FRun(std::move(run)), FReady(std::move(ready)),
      FWorkspace(std::make_unique<model::TWorkspace>(FOptions.Model))
{
}

TModelService::~TModelService() = default;

void TModelService::Start()
{
    FWorkspace->LoadAnnounced();
    FRun([self = shared_from_this()] {
        model::TWorkspace* workspace = self->FWorkspace.get();
        const auto& ready = self->FReady;
        const auto start = std::chrono::steady_clock::now();
        try {
            workspace->Load();
        } catch (const std::exception& e) {
            Log(TLogLevel::Error, std::string("language model: ") + e.what());
            return;
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (ready)
            ready(workspace->Units().size(), ms.count());
    });
}

std::string TModelService::Use(const TSnapshot& snapshot, const std::shared_ptr<const TSnapshot>& shared)
{
    const TDocument& document = snapshot.Document();
    const std::string path = PathOfUri(document.Uri());
    if (path.empty())
        return path;
    std::lock_guard lock(FLock);
    const auto it = FVersions.find(document.Uri());
    if (it != FVersions.end() && it->second >= document.Version() && FOpen.count(path))
        return path;
    FWorkspace->SetText(path, document.Text());
    FVersions[document.Uri()] = document.Version();
    FOpen[path] = shared ? shared : std::make_shared<const TSnapshot>(snapshot);
    return path;
}

void TModelService::Closed(const std::string& uri)
{
    const std::string path = PathOfUri(uri);
    {
        std::lock_guard lock(FLock);
        FVersions.erase(uri);
        FOpen.erase(path);
    }
    if (!path.empty())
        FWorkspace->DropText(path);
}

void TModelService::FileChanged(const std::string& path)
{
    {
        std::lock_guard lock(FLock);
        if (FOpen.count(path))
            return; // the editor's text counts, not the file's
    }
    FWorkspace->FileChanged(path);
}

std::shared_ptr<const TSnapshot> TModelService::OpenSnapshot(const std::string& path)
{
    std::lock_guard lock(FLock);
    const auto it = FOpen.find(path);
    return it == FOpen.end() ? nullptr : it->second;
}

std::pair<int, int> TModelService::PlaceOf(const TSnapshot& snapshot, TPosition position, TEncoding encoding)
{
    const TDocument& d = snapshot.Document();
    const int line = std::min(position.Line, std::max(d.LineCount() - 1, 0));
    const size_t offset = d.Offset(position, encoding) - d.LineStart(line);
    return {line + 1, static_cast<int>(offset) + 1};
}

TPosition TModelService::TLocator::Position(TFile& file, int line, int column)
{
    const int l = std::max(line - 1, 0);
    const size_t c = static_cast<size_t>(std::max(column - 1, 0));
    if (file.Open)
        return file.Open->Document().PositionAt(l, c, FEncoding);
    if (!file.Disk)
        return {l, static_cast<int>(c)};
    if (!file.Raw.empty() && static_cast<size_t>(l) < file.RawStarts.size()) {
        // The model counts a Windows-1252 file's bytes; the client sees its characters.
        const size_t start = file.RawStarts[static_cast<size_t>(l)];
        const std::string prefix = platform::AnsiToUtf8(std::string_view(file.Raw).substr(start, c));
        return file.Disk->PositionAt(l, prefix.size(), FEncoding);
    }
    return file.Disk->PositionAt(l, c, FEncoding);
}

TRange TModelService::TLocator::Range(const std::string& path, const model::TRegion& region, bool ascii)
{
    if (ascii && !FService.OpenSnapshot(path))
        return {{region.StartLine - 1, region.StartColumn - 1}, {region.EndLine - 1, region.EndColumn - 1}};
    auto it = FFiles.find(path);
    if (it == FFiles.end()) {
        TFile file;
        file.Open = FService.OpenSnapshot(path);
        if (!file.Open) {
            std::string text;
            try {
                platform::ReadWholeText(path, text);
            } catch (const std::exception&) {
                text.clear();
            }
            if (!IsValidUtf8(text)) {
                file.Raw = text;
                file.RawStarts.push_back(0);
                for (size_t i = 0; i < text.size(); ++i)
                    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')))
                        file.RawStarts.push_back(i + 1);
                text = platform::AnsiToUtf8(text);
            }
            file.Disk = std::make_unique<TDocument>(UriOfPath(path), 0, std::move(text));
        }
        it = FFiles.emplace(path, std::move(file)).first;
    }
    return {Position(it->second, region.StartLine, region.StartColumn), Position(it->second, region.EndLine, region.EndColumn)};
}

QJsonObject TModelService::TLocator::Location(const std::string& path, const model::TRegion& region, bool ascii)
{
    const TRange r = Range(path, region, ascii);
    return QJsonObject {{"uri", Q(UriOfPath(path))},
                        {"range", QJsonObject {{"start", QJsonObject {{"line", r.Start.Line}, {"character", r.Start.Character}}},
                                               {"end", QJsonObject {{"line", r.End.Line}, {"character", r.End.Character}}}}}};
}

} // namespace lsp
