// The language model behind the server's methods that resolve names: a model of the
// session's workspace folders, read in the background once initialized, with the open
// documents' texts given to it as the requests on them need them, and the places it
// answers with turned into the protocol's locations.
#pragma once

#include "lsp/Document.h"
#include "lsp/Snapshot.h"
#include "model/Workspace.h"

#include <QJsonObject>
#include <QJsonValue>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lsp {

// What the client may set, in initializationOptions or the "tembra" section of its
// configuration: searchPaths, includePaths, defines ("NAME" or "NAME=VALUE"),
// undefines, fpcSource, lazarusDir, fpcConfig, projects, unresolvedHints,
// syntaxCheckOnSave, fpc (the compiler to run for it).
struct TModelOptions {
    model::TSettings Model;
    bool UnresolvedHints = true;
    bool SyntaxCheckOnSave = false;
    std::string Fpc = "fpc";
    bool operator==(const TModelOptions& o) const;
};

// The options of a JSON object as a client sends them, over base; a key not given
// keeps base's value, one of the wrong type too.
TModelOptions ModelOptionsOf(const QJsonObject& options, TModelOptions base);

// Made as a shared_ptr: the background read holds the service, so that a service
// the session replaces (new settings) lives until its read is done.
class TModelService : public std::enable_shared_from_this<TModelService> {
public:
    using TRunner = std::function<void(std::function<void()>)>;
    // ready(units, milliseconds) once the workspace is read, from the runner's thread.
    TModelService(TModelOptions options, TRunner run, std::function<void(size_t, long long)> ready);
    ~TModelService();

    const TModelOptions& Options() const { return FOptions; }
    // The model; it answers before it is read whole, reading what a question needs.
    model::TWorkspace& Workspace() { return *FWorkspace; }
    // Reads the workspace folders in the background; the read holds the service.
    void Start();

    // The document's path; the snapshot's text is the model's from now on (unless a
    // newer version's is). "" for a document that is no file. The model keeps the
    // snapshot (shared, or else a copy) to tell the client its positions.
    std::string Use(const TSnapshot& snapshot, const std::shared_ptr<const TSnapshot>& shared = nullptr);
    void Closed(const std::string& uri);
    void FileChanged(const std::string& path);

    // The protocol's location of a place the model answered with, in the session's
    // encoding: an open document's text counts, else the file's (UTF-8, or
    // Windows-1252 when it is not valid UTF-8). One locator for one answer: it reads
    // each file once.
    class TLocator {
    public:
        TLocator(TModelService& service, TEncoding encoding) : FService(service), FEncoding(encoding) {}
        // ascii: the line is ASCII up to the region's end, so the file need not be read
        // (unless it is open: the editor's text counts).
        TRange Range(const std::string& path, const model::TRegion& region, bool ascii = false);
        QJsonObject Location(const std::string& path, const model::TRegion& region, bool ascii = false);

    private:
        struct TFile {
            std::shared_ptr<const TSnapshot> Open;
            std::unique_ptr<TDocument> Disk;
            std::string Raw; // a Windows-1252 file's bytes, whose columns the model counts
            std::vector<size_t> RawStarts;
        };
        TPosition Position(TFile& file, int line, int column);
        TModelService& FService;
        TEncoding FEncoding;
        std::map<std::string, TFile> FFiles;
    };

    // The place of a position of a snapshot as the model counts it: 1-based line and
    // byte column.
    static std::pair<int, int> PlaceOf(const TSnapshot& snapshot, TPosition position, TEncoding encoding);

private:
    std::shared_ptr<const TSnapshot> OpenSnapshot(const std::string& path);

    TModelOptions FOptions;
    TRunner FRun;
    std::function<void(size_t, long long)> FReady;
    std::unique_ptr<model::TWorkspace> FWorkspace;
    std::mutex FLock; // held while a text is given to the model, and for the maps below
    std::unordered_map<std::string, int> FVersions; // by URI: the version the model has
    std::unordered_map<std::string, std::shared_ptr<const TSnapshot>> FOpen; // by path
};

} // namespace lsp
