// A language client for tests and benchmarks: runs a server as a child process over
// pipes, frames messages, waits for answers by id, and answers the server's own
// requests. Standard error of the child goes to a file that Stderr() reads.
#pragma once

#include <QJsonObject>
#include <QJsonValue>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lsp {
class TMessageReader;
}

namespace lsp_test {

class TLspClient {
public:
    // argv[0] is the program; env adds to (or replaces in) the environment.
    explicit TLspClient(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {});
    ~TLspClient();
    TLspClient(const TLspClient&) = delete;
    TLspClient& operator=(const TLspClient&) = delete;

    void SendRaw(const std::string& bytes);
    void Send(const QJsonObject& message);
    void Notify(const char* method, const QJsonValue& params = QJsonObject());
    // Sends a request and returns its id.
    int Start(const char* method, const QJsonValue& params = QJsonObject());
    // The response to request id (the whole message); an empty object on a timeout.
    QJsonObject Response(int id, int timeoutMs = 30000);
    QJsonObject Request(const char* method, const QJsonValue& params = QJsonObject(), int timeoutMs = 30000)
    {
        return Response(Start(method, params), timeoutMs);
    }
    // The next message the predicate accepts (the others are kept in Seen); empty on a timeout.
    QJsonObject WaitFor(const std::function<bool(const QJsonObject&)>& accept, int timeoutMs = 30000);
    // When the bytes of the last message read had all arrived (before it was parsed).
    std::chrono::steady_clock::time_point LastArrival() const { return FLastArrival; }
    // Every message read and not yet taken by Response or WaitFor.
    const std::vector<QJsonObject>& Seen() const { return FSeen; }

    // Answers the server's requests; by default a null result.
    std::function<QJsonValue(const QJsonObject& request)> OnRequest;

    void CloseInput();
    // The child's process id, for what the system tells of it (its memory).
    int Pid() const { return FPid; }
    // The exit status, or -1 when the child has not exited within the time.
    int WaitExit(int timeoutMs = 10000);
    std::string Stderr() const;

private:
    QJsonObject Next(int timeoutMs); // the next message (server requests answered); empty at the end
    void Kill();

    int FPid = -1;
    int FIn = -1;  // the child's standard input
    int FOut = -1; // its standard output
    std::string FErrFile;
    std::unique_ptr<lsp::TMessageReader> FReader;
    int FNextId = 1;
    int FStatus = -1;
    std::vector<QJsonObject> FSeen;
    std::chrono::steady_clock::time_point FLastArrival;
};

// The start of a shell command that runs an editor as a user whose home, settings,
// data, state and cache are all in the folder home: "HOME=... XDG_...=... ".
std::string EditorEnvironment(const std::string& home);

// The shapes the tests build requests from.
QJsonObject Position(int line, int character);
QJsonObject DocumentAt(const std::string& uri, int line, int character);
std::string FileUri(const std::string& path);

} // namespace lsp_test
