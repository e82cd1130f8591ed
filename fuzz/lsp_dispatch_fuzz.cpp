// The language server's message handling on arbitrary JSON bodies: the input is split
// at each 0x1E byte into bodies, each framed and sent after an initialize request, as a
// client would send them; the server reads them to the end. What it writes back must be
// well-framed JSON-RPC, a JSON object with "jsonrpc": "2.0" each. The session never
// walks or reads a workspace here: its bound on units is 0, and its model looks at no
// folder of the machine.
#include "fuzz/FuzzSupport.h"

#include "lsp/Framing.h"
#include "lsp/Server.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/mman.h>
#include <unistd.h>

namespace {

int MemoryFile(const char* name, std::string_view bytes)
{
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        FUZZ_CHECK(n > 0);
        done += static_cast<size_t>(n);
    }
    FUZZ_CHECK(::lseek(fd, 0, SEEK_SET) == 0);
    return fd;
}

std::string Framed(std::string_view body)
{
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The settings store and the template table of the scratch directory, never the user's.
    ::setenv("XDG_CONFIG_HOME", fuzz::ScratchDir().c_str(), 1);
    ::setenv("HOME", fuzz::ScratchDir().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The language model reads no folder of this machine either (no FPC sources, Lazarus,
    // fpc.cfg or projects): each run is then the messages' work alone.
    std::string stream = Framed(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{},)"
                                R"("initializationOptions":{"fpcSource":"","lazarusDir":"","fpcConfig":false,"projects":false}}})");
    for (size_t from = 0; from <= input.size();) {
        const size_t to = std::min(input.find('\x1e', from), input.size());
        stream += Framed(input.substr(from, to - from));
        from = to + 1;
    }
    const int in = MemoryFile("lsp-in", stream);
    const int out = ::memfd_create("lsp-out", MFD_CLOEXEC);
    FUZZ_CHECK(out >= 0);
    lsp::TServerOptions options;
    options.TemplateDir = fuzz::ScratchDir() + "/";
    options.Threads = 2;
    options.EndProcessOnExit = false;
    options.MaxIndexedUnits = 0;
    options.LogLevel = lsp::TLogLevel::Debug; // every entry goes out, through the same checks
    const int status = lsp::RunServer(in, out, options);
    FUZZ_CHECK(status == 0 || status == 1);

    FUZZ_CHECK(::lseek(out, 0, SEEK_SET) == 0);
    lsp::TMessageReader reader(out);
    std::string body, error;
    for (;;) {
        const auto result = reader.Next(body, error);
        FUZZ_CHECK(result != lsp::TMessageReader::TResult::Broken);
        if (result == lsp::TMessageReader::TResult::End)
            break;
        QJsonParseError parsed;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(body), &parsed);
        FUZZ_CHECK(parsed.error == QJsonParseError::NoError && document.isObject());
        FUZZ_CHECK(document.object().value("jsonrpc") == QJsonValue("2.0"));
    }
    ::close(in);
    ::close(out);
    return 0;
}
