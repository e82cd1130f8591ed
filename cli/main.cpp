// The tembra command: the first word picks the verb, the rest goes to it.
#include "cli/Commands.h"

#include <cstring>
#include <iostream>
#include <map>

namespace {

constexpr const char* Usage =
    "usage: tembra tags FILE\n"
    "       tembra refs FILE NAME\n"
    "       tembra ctags [-R] [-f OUT] FILE|DIR...\n"
    "       tembra lsp [--stdio] [--templates DIR]\n"
    "       tembra settings\n"
    "       tembra templates init DIR\n"
    "       tembra templates list [DIR]\n";

using TVerb = int (*)(const CommandArgs&, std::ostream&, std::ostream&);

} // namespace

int main(int argc, char** argv)
{
    std::ios::sync_with_stdio(false);
    const std::map<std::string, TVerb> verbs = {
        {"tags", RunTagsCommand},         {"refs", RunRefsCommand},
        {"ctags", RunCtagsCommand},       {"settings", RunSettingsCommand},
        {"templates", RunTemplatesCommand}, {"lsp", RunLspCommand},
    };
    if (argc >= 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::cout << Usage;
        return 0;
    }
    const auto verb = argc >= 2 ? verbs.find(argv[1]) : verbs.end();
    if (verb == verbs.end()) {
        if (argc >= 2)
            std::cerr << "tembra: unknown command '" << argv[1] << "'\n";
        std::cerr << Usage;
        return 2;
    }
    const CommandArgs args(argv + 2, argv + argc);
    try {
        return verb->second(args, std::cout, std::cerr);
    } catch (const std::exception& e) {
        // A verb reports its own errors; this is only the last guard.
        std::cerr << "tembra: " << e.what() << '\n';
        return 1;
    }
}
