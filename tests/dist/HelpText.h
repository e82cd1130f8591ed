// What a program's --help names: the options of its "Options:" section and the
// commands of its "Subcommands:" section, as CLI11 and QCommandLineParser print them.
#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace dist_test {

struct THelpNames {
    std::vector<std::string> Options;  // "-h", "--help", "-f"
    std::vector<std::string> Commands; // "tags", "init"
};

inline THelpNames ReadHelp(const std::string& help)
{
    THelpNames names;
    std::istringstream lines(help);
    std::string line, section;
    while (std::getline(lines, line)) {
        if (!line.empty() && line[0] != ' ') {
            section = line;
            continue;
        }
        // The first column: up to the two blanks before the description.
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos)
            continue;
        const std::string column = line.substr(start, line.find("  ", start) - start);
        if (section == "Options:") {
            std::istringstream names_(column);
            std::string name;
            while (std::getline(names_, name, ',')) {
                name = name.substr(name.find_first_not_of(' '));
                name = name.substr(0, name.find(' '));
                if (name.size() > 1 && name[0] == '-')
                    names.Options.push_back(name);
            }
        } else if (section == "Subcommands:") {
            names.Commands.push_back(column.substr(0, column.find(' ')));
        }
    }
    return names;
}

// The roff source of a manual page as its reader sees the words: escaped hyphens as
// hyphens, no font changes.
inline std::string ManText(std::string roff)
{
    roff = std::regex_replace(roff, std::regex(R"(\\f[BIRP])"), "");
    roff = std::regex_replace(roff, std::regex(R"(\\&)"), "");
    return std::regex_replace(roff, std::regex(R"(\\-)"), "-");
}

// Whether text holds word with no letter, digit or hyphen on either side.
inline bool HasWord(const std::string& text, const std::string& word)
{
    const std::string escaped = std::regex_replace(word, std::regex(R"([.^$|()\[\]{}*+?\\-])"), R"(\$&)");
    return std::regex_search(text, std::regex("(^|[^A-Za-z0-9-])" + escaped + "($|[^A-Za-z0-9-])"));
}

} // namespace dist_test
