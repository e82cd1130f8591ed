#include "host/app/RecoveryCopy.h"

#include "platform/Ansi.h"
#include "platform/Exceptions.h"

#include <QByteArray>
#include <QFile>

#include <charconv>
#include <map>

namespace app {

namespace {

constexpr std::string_view Magic = "tembra-ide recovery copy 2\n";
constexpr std::string_view MagicWindows1252 = "tembra-ide recovery copy 1\n";

[[noreturn]] void BadHeader(std::string_view line)
{
    throw platform::Exception("Bad recovery copy header: " + std::string(line));
}

qint64 Number(std::string_view line, std::string_view value)
{
    qint64 n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size())
        BadHeader(line);
    return n;
}

} // namespace

std::string EncodeRecoveryCopy(const TRecoveryCopy& copy)
{
    std::string out(Magic);
    auto field = [&out](const char* name, const std::string& value) {
        out += name;
        out += ": ";
        out += value;
        out += '\n';
    };
    // Any byte a file name may hold, a line feed too, stays on its header line.
    field("path", QFile::encodeName(copy.Path).toPercentEncoding("/").toStdString());
    field("on-disk", copy.OnDisk ? "yes" : "no");
    field("encoding", EncodingName(copy.Format));
    field("line-ends", LineEndName(copy.Format.LineEnd));
    field("kept", copy.Kept.toUTC().toString(Qt::ISODateWithMs).toStdString());
    field("pid", std::to_string(copy.Pid));
    field("disk-time", copy.DiskTime.isValid() ? std::to_string(copy.DiskTime.toMSecsSinceEpoch()) : "-");
    field("disk-size", copy.DiskSize >= 0 ? std::to_string(copy.DiskSize) : "-");
    field("length", std::to_string(copy.Text.size()));
    out += '\n';
    out += copy.Text;
    return out;
}

TRecoveryCopy DecodeRecoveryCopy(std::string_view bytes)
{
    const bool windows1252 = bytes.substr(0, MagicWindows1252.size()) == MagicWindows1252;
    if (!windows1252 && bytes.substr(0, Magic.size()) != Magic)
        throw platform::Exception("Not a recovery copy");
    size_t at = Magic.size();
    std::map<std::string, std::string, std::less<>> fields;
    for (;;) {
        const size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos)
            throw platform::Exception("Cut recovery copy");
        const std::string_view line = bytes.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            break;
        const size_t colon = line.find(": ");
        if (colon == std::string_view::npos)
            BadHeader(line);
        fields[std::string(line.substr(0, colon))] = std::string(line.substr(colon + 2));
    }
    auto get = [&fields](const char* name) -> const std::string& {
        const auto it = fields.find(name);
        if (it == fields.end())
            BadHeader(std::string(name) + " missing");
        return it->second;
    };

    TRecoveryCopy copy;
    copy.Path = QFile::decodeName(QByteArray::fromPercentEncoding(QByteArray::fromStdString(get("path"))));
    if (copy.Path.isEmpty())
        BadHeader("path: ");
    copy.OnDisk = get("on-disk") == "yes";
    // The names the status bar shows.
    EncodingOfName(get("encoding"), copy.Format);
    const std::string& lineEnds = get("line-ends");
    for (TLineEnd lineEnd : {TLineEnd::CrLf, TLineEnd::Lf, TLineEnd::Cr, TLineEnd::Mixed})
        if (lineEnds == LineEndName(lineEnd))
            copy.Format.LineEnd = lineEnd;
    copy.Kept = QDateTime::fromString(QString::fromStdString(get("kept")), Qt::ISODateWithMs);
    copy.Pid = Number("pid", get("pid"));
    const std::string& diskTime = get("disk-time");
    if (diskTime != "-")
        copy.DiskTime = QDateTime::fromMSecsSinceEpoch(Number("disk-time", diskTime));
    const std::string& diskSize = get("disk-size");
    copy.DiskSize = diskSize == "-" ? -1 : Number("disk-size", diskSize);
    const qint64 length = Number("length", get("length"));
    if (length < 0 || static_cast<size_t>(length) != bytes.size() - at)
        throw platform::Exception("Cut recovery copy");
    copy.Text.assign(bytes.substr(at));
    if (windows1252)
        copy.Text = platform::AnsiToUtf8(copy.Text);
    return copy;
}

} // namespace app
