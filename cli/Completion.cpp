/*
 * Builds the bash and zsh completion scripts for tembra by walking its tree of CLI11 verbs and
 * printing shell functions for what it finds. Paths flattens the tree into pairs of verb path and
 * node, which BashCompletion and ZshCompletion turn into case branches and _arguments specs among
 * fixed pieces of shell text. What a value or argument may be comes from one hint table, looked up
 * by verb path and KeyName, and BashOffer and ZshAction translate the hint into shell code. A
 * lookup without a row throws, so the table has to grow with the verbs. The verbs must be on the
 * app before either script is asked for.
 */
#include "cli/Completion.h"

#include "addin/templates/SqlScript.h"
#include "addin/templates/TemplateExchange.h"
#include "cli/Commands.h"
#include "index/tags/TagsFile.h"
#include "lsp/Log.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <stdexcept>

namespace cli {

namespace {

using THints = std::map<std::pair<std::string, std::string>, TValueHint>;

// The words end up separated by spaces in a shell command or a zsh list, so a word must not
// contain a space or a character the shell treats specially.
TValueHint WordsOf(std::vector<std::string> words) { return { TValueHint::Word, std::move(words), {} }; }

// An empty list of extensions means files of any name. The words are offered besides the files,
// such as "-" where an option takes it in place of a file name.
TValueHint FilesOf(std::vector<std::string> extensions, std::vector<std::string> words = {})
{
    return { TValueHint::File, std::move(words), std::move(extensions) };
}

std::vector<std::string> FormatNames()
{
    std::vector<std::string> names;
    for (const addin::TFormatName& format : addin::TemplateFormats())
        names.push_back(format.Name);
    return names;
}

// Puts the extensions of the template formats into one flat list, since a file argument may be in
// any of those formats.
std::vector<std::string> FormatExtensions()
{
    std::vector<std::string> extensions;
    for (const addin::TFormatName& format : addin::TemplateFormats())
        extensions.insert(extensions.end(), format.Extensions.begin(), format.Extensions.end());
    return extensions;
}

// What each option's value and each argument may be. The words come from the tables
// the verbs parse with (the template formats, the settings, the units -R takes); the
// ctags values are held to the parser by a test that gives it each of them.
const THints& Hints()
{
    // Built on the first call and kept until the program ends, so the references ValueHint hands
    // out stay valid. A key is the verb path, with spaces between its verbs, and the name KeyName
    // gives: "-f" stands under its short name because ctags declares no long one for it, or the
    // lookup would miss.
    static const THints hints = [] {
        const TValueHint text, dirs { TValueHint::Dir, {}, {} }, verbs { TValueHint::Verb, {}, {} };
        const TValueHint units = FilesOf(tagindex::TTagsRequest().Extensions);
        const TValueHint yesNo = WordsOf({ "yes", "no" }), pascal = WordsOf({ "Pascal" });
        // The SQL script's format and extension are added to these copies, which the rows of
        // templates init use; import and export call FormatNames and FormatExtensions afresh and
        // so do without them.
        std::vector<std::string> scriptFormats = FormatNames(), scriptExtensions = FormatExtensions();
        scriptFormats.insert(scriptFormats.begin(), addin::SqlScriptFormat);
        scriptExtensions.push_back(addin::SqlScriptExtension);
        const TValueHint settings = WordsOf(SettingNames());
        return THints {
            { { "tags", "FILE" }, units },
            { { "refs", "FILE" }, units },
            { { "refs", "NAME" }, text },
            { { "ctags", "FILE" }, units },
            { { "ctags", "--recurse" }, yesNo },
            { { "ctags", "-f" }, FilesOf({}, { "-" }) },
            { { "ctags", "-L" }, FilesOf({}, { "-" }) },
            { { "ctags", "--output-format" }, WordsOf({ "u-ctags", "e-ctags", "etags", "json" }) },
            { { "ctags", "--format" }, WordsOf({ "1", "2" }) },
            { { "ctags", "--excmd" }, WordsOf({ "number", "pattern", "combine" }) },
            { { "ctags", "--fields" }, text },
            { { "ctags", "--fields-Pascal" }, text },
            { { "ctags", "--kinds-Pascal" }, text },
            { { "ctags", "--extras" }, text },
            { { "ctags", "--sort" }, WordsOf({ "yes", "no", "foldcase" }) },
            { { "ctags", "--languages" }, pascal },
            { { "ctags", "--language-force" }, pascal },
            { { "ctags", "--langmap" }, text },
            { { "ctags", "--exclude" }, text },
            { { "ctags", "--tag-relative" }, yesNo },
            { { "ctags", "--pattern-length-limit" }, text },
            { { "ctags", "--append" }, WordsOf({ "no" }) },
            { { "ctags", "--jobs" }, text },
            { { "ctags", "--list-kinds" }, pascal },
            { { "ctags", "--list-kinds-full" }, pascal },
            { { "settings set", "NAME" }, settings },
            { { "settings set", "VALUE" }, text },
            { { "settings unset", "NAME" }, settings },
            { { "templates init", "DIR" }, dirs },
            { { "templates init", "--from" }, FilesOf(scriptExtensions) },
            { { "templates init", "--format" }, WordsOf(scriptFormats) },
            { { "templates list", "DIR" }, dirs },
            { { "templates import", "FILE" }, FilesOf(FormatExtensions(), { "-" }) },
            { { "templates import", "DIR" }, dirs },
            { { "templates import", "--format" }, WordsOf(FormatNames()) },
            { { "templates export", "DIR" }, dirs },
            { { "templates export", "--output" }, FilesOf(FormatExtensions(), { "-" }) },
            { { "templates export", "--format" }, WordsOf(FormatNames()) },
            { { "lsp", "--templates" }, dirs },
            { { "lsp", "--log-level" }, WordsOf(lsp::LogLevelNames()) },
            { { "help", "VERB" }, verbs },
        };
    }();
    return hints;
}

// The verbs below app, in the order they were added.
std::vector<CLI::App*> Verbs(CLI::App& app)
{
    // The filter that accepts everything is needed: without an argument, CLI11's get_subcommands
    // returns the subcommands met while parsing, and nothing has to be parsed here.
    return app.get_subcommands([](CLI::App*) { return true; });
}

// The root's path is empty, so its verbs get no leading space: "" and "settings" give "settings",
// and that with "set" gives "settings set", the form the hint keys have.
std::string Joined(const std::string& path, const std::string& name) { return path.empty() ? name : path + " " + name; }

// The name the hint table knows an option by: its first long name, else its first short
// one, else (an argument) its name.
std::string KeyName(const CLI::Option& option)
{
    // An option typed as either a short or a long name thus has a single row in the table, under
    // the long one.
    if (!option.get_lnames().empty())
        return "--" + option.get_lnames().front();
    if (!option.get_snames().empty())
        return "-" + option.get_snames().front();
    return option.get_name(true);
}

// Every name of an option as it is typed.
std::vector<std::string> TypedNames(const CLI::Option& option)
{
    // CLI11 keeps the names without their dashes. A purely positional argument has none of these
    // names, so the result is empty for it.
    std::vector<std::string> names;
    for (const std::string& s : option.get_snames())
        names.push_back("-" + s);
    for (const std::string& l : option.get_lnames())
        names.push_back("--" + l);
    return names;
}

// An option that expects at most zero items takes no value, so it needs no hint and gets no branch
// in _tembra_value.
bool IsFlag(const CLI::Option& option) { return option.get_items_expected_max() == 0; }
// A value in the next word (or after "="); one that is optional comes only after "=".
bool TakesValue(const CLI::Option& option) { return !IsFlag(option) && option.get_expected_min() > 0; }
// Left out of _tembra_takes_value, so that bash completion does not mistake the word after such an
// option for its value; what follows "=" is still completed from its hint.
bool OptionalValue(const CLI::Option& option) { return !IsFlag(option) && option.get_expected_min() == 0; }
bool Repeats(const CLI::Option& option) { return option.get_items_expected_max() > 1; }

std::vector<CLI::Option*> Options(CLI::App& app)
{
    // An option that has both a typed and a positional name is counted here and excluded from
    // Arguments, so it does not appear twice.
    return app.get_options([](CLI::Option* o) { return o->nonpositional(); });
}

std::vector<CLI::Option*> Arguments(CLI::App& app)
{
    return app.get_options([](CLI::Option* o) { return o->get_positional() && !o->nonpositional(); });
}

// Each verb path of the tree, tembra's own ("") first, a verb before its subverbs.
void Walk(CLI::App& app, const std::string& path, std::vector<std::pair<std::string, CLI::App*>>& out)
{
    // The node is added before its verbs are visited. ZshCompletion reads the list backwards and
    // relies on this order.
    out.emplace_back(path, &app);
    for (CLI::App* verb : Verbs(app))
        Walk(*verb, Joined(path, verb->get_name()), out);
}

// The pointers belong to app, so the list must not outlive it.
std::vector<std::pair<std::string, CLI::App*>> Paths(CLI::App& app)
{
    std::vector<std::pair<std::string, CLI::App*>> paths;
    Walk(app, "", paths);
    return paths;
}

std::string Words(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

// The shell words that put hint's offers for the word $3 into COMPREPLY (bash).
std::string BashOffer(const TValueHint& hint)
{
    // The result is the body of a case branch in _tembra_value, where $3 is the word being
    // completed. For Text it returns 0 with COMPREPLY left empty: the place is known but has
    // nothing to offer, so _tembra does not go on to try "#*".
    switch (hint.Kind) {
    case TValueHint::Text:
        return "return 0";
    case TValueHint::Word:
        return "_tembra_words \"$3\" " + Words(hint.Words);
    case TValueHint::File: {
        std::string offer = "_tembra_files \"$3\"";
        // The -w pairs may stand anywhere after the first argument for bash, while the zsh
        // _tembra_files reads them only at the front; both callers put them before the extensions.
        for (const std::string& w : hint.Words)
            offer += " -w " + ShellWord(w);
        for (const std::string& e : hint.Extensions)
            offer += " " + e;
        return offer;
    }
    case TValueHint::Dir:
        return "_tembra_dirs \"$3\"";
    case TValueHint::Verb:
        // The args array is local to _tembra but visible here, since bash functions see their
        // callers' locals. Joined with spaces it is a verb path, so after "help templates" the
        // verbs of templates are offered.
        return "_tembra_words \"$3\" $(_tembra_verbs \"${args[*]}\")";
    }
    return "return 0";
}

// The file name is lowercased before its end is compared with an extension, so the extensions in
// the hints must be lowercase to match.
const char* BashHelpers = R"SH(# bash completion for tembra, written from the verbs and options tembra parses (by
# tembra-completions, at build time): every verb and subverb, every option, the words
# an option's value may be, files of the extensions a verb reads, the settings' names.

# The words of $2... that begin with $1.
_tembra_words()
{
    local cur=$1
    shift
    COMPREPLY=($(compgen -W "$*" -- "$cur"))
}

_tembra_dirs()
{
    COMPREPLY=($(compgen -d -- "$1"))
}

# The files beginning with $1 whose names end in one of the extensions that follow (any
# file without one), the folders to go into, and each word given with -w.
_tembra_files()
{
    local cur=$1 name ext
    local -a words=() extensions=()
    shift
    while (($#)); do
        if [[ $1 == -w ]]; then
            words+=("$2")
            shift 2
        else
            extensions+=("$1")
            shift
        fi
    done
    COMPREPLY=()
    while IFS= read -r name; do
        if [[ -d $name || ${#extensions[@]} -eq 0 ]]; then
            COMPREPLY+=("$name")
            continue
        fi
        for ext in "${extensions[@]}"; do
            if [[ ${name,,} == *"$ext" ]]; then
                COMPREPLY+=("$name")
                break
            fi
        done
    done < <(compgen -f -- "$cur")
    for name in "${words[@]}"; do
        [[ $name == "$cur"* ]] && COMPREPLY+=("$name")
    done
}
)SH";

// Walks the words before the cursor to find the verb path, the plain arguments and an option still
// waiting for its value. In "ctags --format = 1", with the cursor on the 1, COMP_CWORD is 4; at i
// = 2 the next word is "=" and i + 2 reaches 4, so --format is pending and its words are offered.
// The SH delimiter is needed because the text contains a parenthesis followed by a quote, which
// would end a plain raw string.
const char* BashMain = R"SH(
_tembra()
{
    local cur=${COMP_WORDS[COMP_CWORD]} word pending='' ended='' path='' i
    local -a args=()
    COMPREPLY=()
    # The verbs named, the arguments given, and whether the word being completed is an
    # option's value. bash splits "--format=1" into "--format", "=" and "1".
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -z $ended && $word == -- ]]; then
            ended=1
        elif [[ -z $ended && $word == -?* ]]; then
            if [[ ${COMP_WORDS[i+1]} == = ]]; then
                ((i + 2 >= COMP_CWORD)) && pending=$word
                ((i += 2))
            elif [[ $word != *=* ]] && _tembra_takes_value "$path" "$word"; then
                ((i + 1 == COMP_CWORD)) && pending=$word
                ((i += 1))
            elif [[ $word =~ ^-[A-Za-z]{2,}$ ]] && _tembra_takes_value "$path" "-${word: -1}"; then
                # -Rf OUT: the last of the clustered letters takes the next word
                ((i + 1 == COMP_CWORD)) && pending="-${word: -1}"
                ((i += 1))
            fi
        elif [[ -z $ended && ${#args[@]} -eq 0 && " $(_tembra_verbs "$path") " == *" $word "* ]]; then
            path=${path:+$path }$word
        else
            args+=("$word")
        fi
    done
    [[ $cur == = ]] && cur=''
    if [[ -n $pending ]]; then
        _tembra_value "$path" "$pending" "$cur"
        return 0
    fi
    if [[ -z $ended && $cur == --*=* ]]; then
        # "--format=" kept whole (a COMP_WORDBREAKS without "="): the value after it
        local option=${cur%%=*}
        _tembra_value "$path" "$option" "${cur#*=}"
        COMPREPLY=("${COMPREPLY[@]/#/$option=}")
        return 0
    fi
    if [[ -z $ended && $cur == -* ]]; then
        _tembra_words "$cur" $(_tembra_options "$path")
        return 0
    fi
    local verbs
    verbs=$(_tembra_verbs "$path")
    if [[ -n $verbs && ${#args[@]} -eq 0 && -z $ended ]]; then
        _tembra_words "$cur" $verbs
        return 0
    fi
    _tembra_value "$path" "#$((${#args[@]} + 1))" "$cur" || _tembra_value "$path" '#*' "$cur"
    return 0
}
complete -o filenames -F _tembra tembra
)SH";

// zsh: a description inside an option's "[...]".
std::string ZshExplanation(std::string text)
{
    // An unescaped "]" would end the explanation early, and a line break would split it. "a [b]"
    // becomes "a \[b\]".
    std::string out;
    for (const char c : text) {
        if (c == '[' || c == ']' || c == '\\')
            out += '\\';
        out += c == '\n' ? ' ' : c;
    }
    return out;
}

// zsh: the message part of an argument's spec (no colon in it).
std::string ZshMessage(const CLI::Option& option)
{
    // An argument is described by its own name, an option by its type name, so FILE becomes
    // "file". Characters that could disturb the spec are dropped, and "value" stands in when
    // nothing is left, as with an empty type name.
    std::string name = option.get_positional() && !option.nonpositional() ? option.get_name(true) : option.get_type_name();
    std::string out;
    for (const char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out.empty() ? "value" : out;
}

std::string ZshAction(const TValueHint& hint)
{
    // In an _arguments spec a single space as the action shows the message without offering
    // matches, which is what free text needs; an empty action would mean something else.
    switch (hint.Kind) {
    case TValueHint::Text:
        return " ";
    case TValueHint::Word:
        return "(" + Words(hint.Words) + ")";
    case TValueHint::File: {
        // In braces, evaluated as it stands: a function named bare is given compadd's
        // options before its own words.
        std::string action = "{_tembra_files";
        // The words are not quoted here, because ZshSpecs passes the finished spec through
        // ShellWord as a whole.
        for (const std::string& w : hint.Words)
            action += " -w " + w;
        for (const std::string& e : hint.Extensions)
            action += " " + e;
        return action + "}";
    }
    case TValueHint::Dir:
        return "_files -/";
    case TValueHint::Verb:
        return "_tembra_help_verbs";
    }
    return " ";
}

std::string ZshFunction(const std::string& path)
{
    // "templates init" becomes _tembra_templates_init and the empty path _tembra. Different verb
    // paths must give different names, and none may equal the helpers _tembra_files and
    // _tembra_help_verbs.
    std::string name = "_tembra";
    for (const char c : path)
        name += c == ' ' || c == '-' ? '_' : c;
    return name;
}

// The _arguments specs of app's options and, when it has no verbs, its arguments.
std::vector<std::string> ZshSpecs(CLI::App& app, const std::string& path)
{
    std::vector<std::string> specs;
    for (CLI::Option* option : Options(app)) {
        const std::string explanation = "[" + ZshExplanation(option->get_description()) + "]";
        std::string argument;
        if (!IsFlag(*option)) {
            const TValueHint& hint = ValueHint(path, KeyName(*option));
            // The double colon marks a value that may be left out.
            argument = (OptionalValue(*option) ? "::" : ":") + ZshMessage(*option) + ":" + ZshAction(hint);
        }
        for (const std::string& typed : TypedNames(*option)) {
            // rfind with position 0 tests only the start of the string, so this asks whether the
            // name begins with two dashes.
            const bool isLong = typed.rfind("--", 0) == 0;
            std::string form;
            // The suffix tells _arguments where the value stands: "=" after an equals sign or in
            // the next word, "+" in the same word or the next, "=-" only after an equals sign, "-"
            // only in the same word. A flag gets no suffix.
            if (TakesValue(*option))
                form = isLong ? "=" : "+";
            else if (OptionalValue(*option))
                form = isLong ? "=-" : "-";
            // The leading star lets the option be given again. Quoting the whole spec keeps its
            // brackets, spaces and braces together as one shell word.
            specs.push_back(ShellWord((Repeats(*option) ? "*" : "") + typed + form + explanation + argument));
        }
    }
    // A node with verbs has its positions filled by the verb and argument states that
    // ZshCompletion adds, so its own arguments are not listed.
    if (Verbs(app).empty()) {
        int n = 0;
        for (CLI::Option* argument : Arguments(app)) {
            const TValueHint& hint = ValueHint(path, KeyName(*argument));
            // For refs this gives "1:file:" and "2:name:", each followed by its action. An
            // argument that is not required gets a second colon after its number; one that repeats
            // is "*" and uses up no number.
            const std::string position = Repeats(*argument) ? "*" : std::to_string(++n) + (argument->get_required() ? "" : ":");
            specs.push_back(ShellWord(position + ":" + ZshMessage(*argument) + ":" + ZshAction(hint)));
        }
    }
    return specs;
}

// This text is written first because zsh's completion system looks for #compdef on a file's first
// line. A leading dot is stripped from each extension, as the glob supplies its own.
const char* ZshHelpers = R"SH(#compdef tembra
# zsh completion for tembra, written from the verbs and options tembra parses (by
# tembra-completions, at build time): every verb and subverb, every option, the words
# an option's value may be, files of the extensions a verb reads, the settings' names.

# Each -w WORD, and the files whose names end in one of the extensions that follow (any
# file without one), with the folders to go into.
_tembra_files() {
  local -a words extensions
  while [[ $1 == -w ]]; do
    words+=("$2")
    shift 2
  done
  extensions=(${@#.})
  (( $#words )) && compadd -- $words
  if (( $#extensions )); then
    _files -g "*.(#i)(${(j:|:)extensions})(-.)"
  else
    _files
  fi
}
)SH";

} // namespace

const TValueHint& ValueHint(const std::string& path, const std::string& name)
{
    // A missing row throws instead of offering nothing, so an option added without a hint stops
    // the scripts from being written; the message names the verb path and the option.
    const auto found = Hints().find({ path, name });
    if (found == Hints().end())
        throw std::out_of_range("no completion hint for " + Joined(path, name));
    return found->second;
}

std::vector<std::pair<std::string, std::string>> HintedNames()
{
    // The keys come in the map's order, sorted by path and then name, not in the order the table
    // is written. They allow the opposite check to ValueHint's: that a row still has its option.
    std::vector<std::pair<std::string, std::string>> names;
    for (const auto& [key, hint] : Hints())
        names.push_back(key);
    return names;
}

std::string BashCompletion(CLI::App& app)
{
    const auto paths = Paths(app);
    std::ostringstream out;
    out << BashHelpers;

    // A path without verbs gets no branch, so _tembra_verbs prints nothing for it, and _tembra
    // takes that to mean that arguments come next.
    out << "\n# The verbs below the verb path $1 (\"\" for tembra itself).\n_tembra_verbs()\n{\n    case $1 in\n";
    for (const auto& [path, node] : paths) {
        std::vector<std::string> names;
        for (CLI::App* verb : Verbs(*node))
            names.push_back(verb->get_name());
        if (!names.empty())
            out << "        " << (path.empty() ? "''" : ShellWord(path)) << ") echo " << ShellWord(Words(names)) << " ;;\n";
    }
    out << "    esac\n}\n";

    out << "\n# The options of the verb path $1.\n_tembra_options()\n{\n    case $1 in\n";
    for (const auto& [path, node] : paths) {
        std::vector<std::string> names;
        for (CLI::Option* option : Options(*node))
            for (const std::string& typed : TypedNames(*option))
                names.push_back(typed);
        out << "        " << (path.empty() ? "''" : ShellWord(path)) << ") echo " << ShellWord(Words(names)) << " ;;\n";
    }
    out << "    esac\n}\n";

    // In the generated shell, ${1:+$1 }$2 adds the space only when the path is not empty, just as
    // Joined does for the patterns; the two must agree or no branch matches.
    out << "\n# Whether option $2 of the verb path $1 takes the next word as its value.\n"
           "_tembra_takes_value()\n{\n    case \"${1:+$1 }$2\" in\n";
    // Collected before printing, because the names form the patterns of a single branch and a
    // branch without patterns would be a shell syntax error.
    std::vector<std::string> valued;
    for (const auto& [path, node] : paths)
        for (CLI::Option* option : Options(*node))
            if (TakesValue(*option))
                for (const std::string& typed : TypedNames(*option))
                    valued.push_back(ShellWord(Joined(path, typed)));
    for (size_t i = 0; i < valued.size(); ++i)
        out << (i == 0 ? "        " : "|\\\n        ") << valued[i];
    if (!valued.empty())
        out << ") return 0 ;;\n";
    out << "    esac\n    return 1\n}\n";

    out << "\n# What may stand as the value of option $2 of the verb path $1, or as its argument\n"
           "# number $2 (#1, #2 ...; #* for the rest), put into COMPREPLY for the word $3;\n"
           "# false when there is no such option or argument.\n"
           "_tembra_value()\n{\n    case \"${1:+$1 }$2\" in\n";
    for (const auto& [path, node] : paths) {
        for (CLI::Option* option : Options(*node)) {
            // A flag takes no value, and asking ValueHint about one would throw if the table has
            // no row for it.
            if (IsFlag(*option))
                continue;
            std::vector<std::string> keys;
            for (const std::string& typed : TypedNames(*option))
                keys.push_back(ShellWord(Joined(path, typed)));
            // The typed names become alternatives of one branch, joined with "|". Options returns
            // only options with a typed name, so the pattern is not empty.
            std::string joined;
            for (const std::string& k : keys)
                joined += (joined.empty() ? "" : "|") + k;
            out << "        " << joined << ") " << BashOffer(ValueHint(path, KeyName(*option))) << " ;;\n";
        }
        if (!Verbs(*node).empty())
            continue;
        int n = 0;
        for (CLI::Option* argument : Arguments(*node)) {
            // For refs, FILE is "#1" and NAME is "#2". A repeating argument is "#*", which _tembra
            // asks for when the exact number has no branch. ShellWord's quotes keep that star
            // literal in the case pattern.
            const std::string position = Repeats(*argument) ? "#*" : "#" + std::to_string(++n);
            out << "        " << ShellWord(Joined(path, position)) << ") " << BashOffer(ValueHint(path, KeyName(*argument)))
                << " ;;\n";
        }
    }
    // The failing default is what lets _tembra go on from a number to "#*".
    out << "        *) return 1 ;;\n    esac\n}\n";
    out << BashMain;
    return out.str();
}

std::string ZshCompletion(CLI::App& app)
{
    const auto paths = Paths(app);
    std::ostringstream out;
    out << ZshHelpers;

    // Inside help's function words[1] is "help" itself, so the range from 2 to CURRENT-1 holds the
    // verbs typed after it. For "tembra help templates" and an empty word it is "templates", the
    // path whose verbs are offered.
    out << "\n# The verbs below those named before the word (tembra help templates ...).\n"
           "_tembra_help_verbs() {\n  local -a verbs\n  case \"${words[2,CURRENT-1]}\" in\n";
    for (const auto& [path, node] : paths) {
        std::vector<std::string> names;
        for (CLI::App* verb : Verbs(*node))
            names.push_back(verb->get_name());
        if (!names.empty())
            out << "    (" << (path.empty() ? "''" : ShellWord(path)) << ") verbs=(" << Words(names) << ") ;;\n";
    }
    out << "  esac\n  compadd -a verbs\n}\n";

    // Each verb path's function; one with verbs hands the rest of the line to the verb's.
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        // Going backwards writes the functions of the subverbs before that of the verb which calls
        // them, and _tembra itself comes last.
        const auto& [path, node] = *it;
        const std::vector<std::string> specs = ZshSpecs(*node, path);
        const std::vector<CLI::App*> verbs = Verbs(*node);
        out << "\n" << ZshFunction(path) << "() {\n";
        // A path without verbs needs only its specs. -s allows single-letter options to be
        // clustered, and -S stops completing options after "--".
        if (verbs.empty()) {
            out << "  _arguments -s -S";
            for (const std::string& spec : specs)
                out << " \\\n    " << spec;
            out << "\n}\n";
            continue;
        }
        // -C lets _arguments change curcontext, hence the local copy. ret stays 1 until a step
        // finds matches, so the function reports failure when nothing was offered.
        out << "  local curcontext=$curcontext state state_descr line ret=1\n  typeset -A opt_args\n"
               "  _arguments -C -s -S";
        for (const std::string& spec : specs)
            out << " \\\n    " << spec;
        // The first position sets the state "verb" and the rest "argument". The double colon after
        // the star cuts words down to what starts at the verb, so the function called next sees
        // its own verb as words[1].
        out << " \\\n    '1: :->verb' \\\n    '*:: :->argument' && ret=0\n";
        out << "  case $state in\n    (verb)\n      local -a verbs=(";
        // _describe splits each entry at its first colon into the match and its description, so a
        // verb's name must not contain one.
        for (CLI::App* verb : verbs)
            out << "\n        " << ShellWord(verb->get_name() + ":" + verb->get_description());
        out << "\n      )\n      _describe -t commands " << ShellWord(Joined("tembra", path) + " verb")
            << " verbs && ret=0 ;;\n    (argument)\n"
            << "      curcontext=${curcontext%:*:*}:" << ZshFunction(path).substr(1) << "-$line[1]:\n"
            << "      case $line[1] in\n";
        // The verb typed, $line[1], selects the function, whose name is made by ZshFunction here
        // and in the loop above, so the two agree.
        for (CLI::App* verb : verbs)
            out << "        (" << verb->get_name() << ") " << ZshFunction(Joined(path, verb->get_name()))
                << " && ret=0 ;;\n";
        out << "      esac ;;\n  esac\n  return ret\n}\n";
    }
    // zsh loads the file as the body of _tembra on the first completion. That run only defines the
    // functions, the real _tembra among them, so it has to call it once itself or the first Tab
    // would offer nothing.
    out << "\n_tembra \"$@\"\n";
    return out.str();
}

} // namespace cli
