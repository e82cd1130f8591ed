#include "lsp/Uri.h"

#include "lsp/Protocol.h"

#include <QUrl>

namespace lsp {

std::string PathOfUri(const std::string& uri)
{
    const QUrl url(Q(uri));
    return url.isLocalFile() ? S(url.toLocalFile()) : std::string();
}

std::string UriOfPath(const std::string& path)
{
    return QUrl::fromLocalFile(Q(path)).toString(QUrl::FullyEncoded).toStdString();
}

} // namespace lsp
