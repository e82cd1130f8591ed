// What Tembra's tags file holds, measured against FPC's own parser: fcl-passrc, as
// makeskel uses it to list every element of a unit's interface for its documentation.
#include "index/scan/Declarations.h"

#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

using namespace tagindex;

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// fcl-passrc's kind words, as makeskel writes them before each element, and the kind
// Tembra gives the same element. Arguments, results, uses and generic parameters are
// no declarations one jumps to.
bool KindOfElement(const std::string& word, const std::string& name, TDeclKind& kind)
{
    static const std::map<std::string, TDeclKind> kinds = {
        {"class", TDeclKind::Class},
        {"interface", TDeclKind::Interface},
        {"object", TDeclKind::Object},
        {"record type", TDeclKind::Record},
        {"class helper type", TDeclKind::Helper},
        {"record helper type", TDeclKind::Helper},
        {"type helper type", TDeclKind::Helper},
        {"enumeration type", TDeclKind::Enum},
        {"enumeration value", TDeclKind::EnumValue},
        {"alias type", TDeclKind::Type},
        {"\"type\" alias type", TDeclKind::Type},
        {"\"class of\" type", TDeclKind::Type},
        {"pointer type", TDeclKind::Type},
        {"range type", TDeclKind::Type},
        {"procedure type", TDeclKind::ProcType},
        {"function type", TDeclKind::ProcType},
        {"set type", TDeclKind::SetType},
        {"array type", TDeclKind::ArrayType},
        {"procedure", TDeclKind::Procedure},
        {"class procedure", TDeclKind::Procedure},
        {"function", TDeclKind::Function},
        {"class function", TDeclKind::Function},
        {"constructor", TDeclKind::Constructor},
        {"class constructor", TDeclKind::Constructor},
        {"destructor", TDeclKind::Destructor},
        {"class destructor", TDeclKind::Destructor},
        {"operator", TDeclKind::Operator},
        {"class operator", TDeclKind::Operator},
        {"property", TDeclKind::Property},
        {"constant", TDeclKind::Constant},
        {"resource string", TDeclKind::ResourceString},
    };
    if (word == "variable") {
        kind = name.find('.') == std::string::npos ? TDeclKind::Variable : TDeclKind::Field;
        return true;
    }
    const auto k = kinds.find(word);
    if (k == kinds.end())
        return false;
    kind = k->second;
    return true;
}

// makeskel names an operator by its meaning ("add(TPeriod,Integer):TPeriod"), the
// word operators too ("or" is "logicalor").
std::string OperatorWord(const std::string& name)
{
    static const std::map<std::string, std::string> words = {
        {"+", "add"}, {"-", "subtract"}, {"*", "multiply"}, {"/", "divide"}, {":=", "assign"},
        {"=", "equal"}, {"<", "lessthan"}, {">", "greaterthan"}, {"<=", "lessthanorequal"},
        {">=", "greaterthanorequal"}, {"<>", "notequal"}, {"**", "power"}, {"><", "symmetricaldifference"},
        {"or", "logicalor"}, {"and", "logicaland"}, {"xor", "logicalxor"}, {"not", "logicalnot"},
        {"mod", "modulus"}, {"div", "intdivide"}, {"shl", "leftshift"}, {"shr", "rightshift"}};
    const auto w = words.find(Lower(name));
    return w == words.end() ? name : w->second;
}

// The files a unit's interface includes ({$I name}, {$INCLUDE name}), and the ones they
// include: makeskel lists what they declare as the unit's, a tags file tags it in the
// include file itself. A name is looked up beside the including file, then beside the
// unit, as written and in small letters, with ".inc" added when it has no extension.
std::vector<std::string> InterfaceIncludes(const std::string& unit)
{
    namespace fs = std::filesystem;
    const std::regex directive(R"re((?:\{|\(\*)\$(?:i|include)\s+'?([^'}*\s]+))re", std::regex::icase);
    const std::regex implementation(R"re((^|\n)[ \t]*implementation\b)re", std::regex::icase);
    const fs::path unitDir = fs::path(unit).parent_path();
    std::vector<std::string> out;
    std::set<std::string> seen;
    std::vector<std::string> pending = {unit};
    while (!pending.empty()) {
        const std::string file = pending.back();
        pending.pop_back();
        std::string text = testing_support::ReadFile(file);
        std::smatch end;
        if (file == unit && std::regex_search(text, end, implementation))
            text.resize(static_cast<size_t>(end.position(0)));
        for (auto m = std::sregex_iterator(text.begin(), text.end(), directive); m != std::sregex_iterator(); ++m) {
            const std::string name = (*m)[1];
            if (name[0] == '%' || name == "+" || name == "-")
                continue; // {$I %DATE%}, {$I+}
            std::vector<std::string> names = {name, Lower(name)};
            if (!fs::path(name).has_extension())
                names = {name + ".inc", Lower(name) + ".inc"};
            for (const fs::path& dir : {fs::path(file).parent_path(), unitDir}) {
                const auto found = std::find_if(names.begin(), names.end(),
                                                [&](const std::string& n) { return fs::is_regular_file(dir / n); });
                if (found == names.end())
                    continue;
                const std::string path = (dir / *found).lexically_normal().string();
                if (seen.insert(path).second) {
                    out.push_back(path);
                    pending.push_back(path);
                }
                break;
            }
        }
    }
    return out;
}

struct TElement {
    TDeclKind Kind;
    std::string Name; // qualified, small letters
};

std::vector<TElement> Elements(const std::string& xml)
{
    std::vector<TElement> out;
    const std::regex element(R"re(<!-- (.+?) Visibility: \w+ -->\s*<element name="([^"]+)">)re");
    for (auto m = std::sregex_iterator(xml.begin(), xml.end(), element); m != std::sregex_iterator(); ++m) {
        std::string name = (*m)[2];
        TDeclKind kind;
        if (!KindOfElement((*m)[1], name, kind))
            continue;
        if (kind == TDeclKind::Operator)
            name = name.substr(0, name.find('('));
        out.push_back({kind, Lower(name)});
    }
    return out;
}

TEST(Recall, AgainstFpcsOwnParser)
{
    if (std::system("command -v makeskel >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "makeskel (fp-utils) is not installed";
    std::vector<std::string> units = {testing_support::SourcePath("tests/index/fixtures/Ledger.pas"),
                                      testing_support::SourcePath("tests/index/fixtures/Drawing.pas"),
                                      testing_support::SourcePath("tests/index/fixtures/Plotter.pas"),
                                      testing_support::SourcePath("data/samples/Shapes.pas")};
    // Other units to measure on, one path a line (real sources, e.g. FPC's own):
    // TEMBRA_RECALL_UNITS=list.txt build/tests/index_tests --gtest_filter=Recall.*
    if (const char* list = std::getenv("TEMBRA_RECALL_UNITS")) {
        units.clear();
        std::istringstream lines(testing_support::ReadFile(list));
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                units.push_back(line);
    }
    std::map<TDeclKind, std::pair<int, int>> counts; // found, listed
    std::vector<std::string> missed;
    testing_support::TempDir dir;
    for (const auto& unit : units) {
        const std::string xml = dir.File("skel.xml");
        const std::string command = "makeskel --package=recall --input='" + unit + "' --output='" + xml +
                                    "' >'" + dir.File("log") + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << testing_support::ReadFile(dir.File("log"));
        const std::string log = testing_support::ReadFile(dir.File("log"));
        ASSERT_EQ(log.find("Error"), std::string::npos) << unit << ": " << log;
        std::set<std::pair<TDeclKind, std::string>> ours;
        const auto add = [&](const TDeclaration& d) {
            const std::string name = d.Kind == TDeclKind::Operator ? OperatorWord(d.Name) : d.Name;
            ours.insert({d.Kind, Lower(d.Parent.empty() || d.ParentKind == TDeclKind::Procedure ||
                                               d.ParentKind == TDeclKind::Function
                                           ? name
                                           : d.Parent + "." + name)});
        };
        for (const auto& d : DeclarationsOfFile(unit))
            if (!d.IsBody && d.Part == TUnitPart::Interface)
                add(d);
        // An include file has no interface word of its own: all it declares counts.
        for (const auto& include : InterfaceIncludes(unit))
            for (const auto& d : DeclarationsOfFile(include))
                if (!d.IsBody && d.Part != TUnitPart::Implementation)
                    add(d);
        const auto listed = Elements(testing_support::ReadFile(xml));
        ASSERT_GT(listed.size(), 20u) << unit;
        for (const auto& e : listed) {
            auto& c = counts[e.Kind];
            ++c.second;
            if (ours.count({e.Kind, e.Name}))
                ++c.first;
            else
                missed.push_back(std::string(KindInfo(e.Kind).Name) + " " + e.Name + " (" + unit + ")");
        }
    }
    std::cout << "recall against fcl-passrc (makeskel), interface sections of " << units.size() << " units\n";
    std::cout << std::left << std::setw(16) << "kind" << std::right << std::setw(8) << "listed" << std::setw(8)
              << "found" << std::setw(9) << "recall\n";
    for (const auto& [kind, c] : counts) {
        std::cout << std::left << std::setw(16) << KindInfo(kind).Name << std::right << std::setw(8) << c.second
                  << std::setw(8) << c.first << std::setw(7) << std::fixed << std::setprecision(1)
                  << 100.0 * c.first / c.second << "%\n";
        EXPECT_GE(c.first * 100, c.second * 98) << KindInfo(kind).Name;
    }
    for (const auto& m : missed)
        std::cout << "  missed: " << m << '\n';
}

} // namespace
