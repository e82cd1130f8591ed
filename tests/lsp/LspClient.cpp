#include "tests/lsp/LspClient.h"

#include "lsp/Framing.h"

#include <QJsonDocument>
#include <QUrl>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace lsp_test {

namespace {

long long Now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TLspClient::TLspClient(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
{
    char errName[] = "/tmp/tembra-lsp-stderr-XXXXXX";
    const int errFd = ::mkstemp(errName);
    if (errFd < 0)
        throw std::runtime_error("mkstemp failed");
    FErrFile = errName;
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!env.count(entry.substr(0, entry.find('='))))
            envText.push_back(entry);
    }
    for (const auto& [name, value] : env)
        envText.push_back(name + "=" + value);
    std::vector<char*> args, envs;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (auto& e : envText)
        envs.push_back(e.data());
    envs.push_back(nullptr);
    FPid = ::fork();
    if (FPid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        ::execve(args[0], args.data(), envs.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(errFd);
    FIn = in[1];
    FOut = out[0];
    FReader = std::make_unique<lsp::TMessageReader>(FOut, 30000);
    std::signal(SIGPIPE, SIG_IGN);
}

TLspClient::~TLspClient()
{
    Kill();
    if (FIn >= 0)
        ::close(FIn);
    if (FOut >= 0)
        ::close(FOut);
    ::unlink(FErrFile.c_str());
}

void TLspClient::Kill()
{
    if (FPid > 0 && FStatus < 0) {
        ::kill(FPid, SIGKILL);
        int status = 0;
        ::waitpid(FPid, &status, 0);
        FStatus = 256;
    }
}

void TLspClient::SendRaw(const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(FIn, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the server is gone; the test sees it in what follows
        done += static_cast<size_t>(n);
    }
}

void TLspClient::Send(const QJsonObject& message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    SendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body.toStdString());
}

void TLspClient::Notify(const char* method, const QJsonValue& params)
{
    Send(QJsonObject {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

int TLspClient::Start(const char* method, const QJsonValue& params)
{
    const int id = FNextId++;
    Send(QJsonObject {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    return id;
}

QJsonObject TLspClient::Next(int timeoutMs)
{
    (void)timeoutMs; // the reader waits at most its own timeout for each piece
    std::string body, error;
    for (;;) {
        const auto r = FReader->Next(body, error);
        if (r == lsp::TMessageReader::TResult::End)
            return {};
        if (r == lsp::TMessageReader::TResult::Broken)
            throw std::runtime_error("the server broke the framing: " + error);
        FLastArrival = std::chrono::steady_clock::now();
        const QJsonObject message = QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
        if (message.contains("method") && message.contains("id")) {
            const QJsonValue result = OnRequest ? OnRequest(message) : QJsonValue(QJsonValue::Null);
            Send(QJsonObject {{"jsonrpc", "2.0"}, {"id", message.value("id")}, {"result", result}});
        }
        return message;
    }
}

QJsonObject TLspClient::Response(int id, int timeoutMs)
{
    return WaitFor([id](const QJsonObject& m) { return !m.contains("method") && m.value("id") == QJsonValue(id); },
                   timeoutMs);
}

QJsonObject TLspClient::WaitFor(const std::function<bool(const QJsonObject&)>& accept, int timeoutMs)
{
    // What was read while waiting for something else comes first.
    for (auto it = FSeen.begin(); it != FSeen.end(); ++it)
        if (accept(*it)) {
            QJsonObject m = *it;
            FSeen.erase(it);
            return m;
        }
    const long long until = Now() + timeoutMs;
    while (Now() < until) {
        const QJsonObject m = Next(static_cast<int>(until - Now()));
        if (m.isEmpty())
            return {};
        if (accept(m))
            return m;
        FSeen.push_back(m);
    }
    return {};
}

void TLspClient::CloseInput()
{
    if (FIn >= 0)
        ::close(FIn);
    FIn = -1;
}

int TLspClient::WaitExit(int timeoutMs)
{
    if (FStatus >= 0)
        return FStatus;
    const long long until = Now() + timeoutMs;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(FPid, &status, WNOHANG);
        if (r == FPid) {
            FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return FStatus;
        }
        if (Now() >= until)
            return -1;
        ::usleep(2000);
    }
}

std::string TLspClient::Stderr() const
{
    std::ifstream in(FErrFile);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

QJsonObject Position(int line, int character) { return QJsonObject {{"line", line}, {"character", character}}; }

QJsonObject DocumentAt(const std::string& uri, int line, int character)
{
    return QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}}},
                        {"position", Position(line, character)}};
}

std::string EditorEnvironment(const std::string& home)
{
    std::string env;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
        env += std::string(name) + "=" + home + " ";
    return env;
}

std::string FileUri(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded).toStdString();
}

} // namespace lsp_test
