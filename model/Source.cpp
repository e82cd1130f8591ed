/*
 * Reads a Pascal source with its includes and gives its tokens as one stream. First, one reader
 * per inclusion evaluates the directives and overwrites them, and the code they leave out, with
 * blanks, byte for byte, so offsets and lines stay those of the file. An include is read at once,
 * with the same defines, and the place of its directive is kept as a splice. The token stream then
 * runs lexers over the blanked texts and enters an included file where a splice is met. Tokens
 * point into those texts, so the source must outlive them.
 */
#include "model/Source.h"

#include "index/scan/ScanWords.h"
#include "index/scan/UnitText.h"
#include "model/Files.h"
#include "platform/Ansi.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace model {

namespace {

// The main file has depth 0, so depth 15 is the deepest read and an include there is refused. This
// also ends a file that includes itself.
constexpr int MaxIncludeDepth = 16;

// Blanks every byte of [from, to) but the line ends; true when one was above 127.
bool Blank(std::string& text, size_t from, size_t to)
{
    bool wide = false;
    for (size_t i = from; i < to && i < text.size(); ++i)
        if (text[i] != '\n') {
            wide = wide || static_cast<unsigned char>(text[i]) >= 128;
            text[i] = ' ';
        }
    return wide;
}

// One file read for one inclusion: its text is blanked in place as it is read.
class TFileReader {
public:
    // Takes the text out of the list, so the entry's text is gone until Run puts it back; Run is
    // for one call.
    TFileReader(TSource& source, uint32_t file, TDefines& defines, const TTarget& target, const TSourceAccess& access,
                int depth)
        : FSource(source), FFile(file), FDefines(defines), FTarget(target), FAccess(access), FDepth(depth),
          FText(std::move(source.Files[file].Text))
    {
    }

    // The file's text is worked on here, apart from the list of files, which grows
    // while it is read; it goes back once it is read.
    void Run()
    {
        Read();
        FSource.Files[FFile].Text = std::move(FText);
        FSource.Files[FFile].BlankedWide = FWide;
    }

private:
    // One pass from start to end. Strings and comments are stepped over, so that what looks like a
    // directive inside them is not obeyed; a directive is carried out where it stands, then
    // blanked. Other comments in code that is read mostly stay, for the lexer to skip.
    void Read()
    {
        std::string& text = FText;
        const size_t n = text.size();
        size_t p = 0;
        // The bytes that may start a string, a comment or a directive; the others are
        // passed over without a look at what follows them.
        static const struct TStarts {
            bool Of[256] = {};
            TStarts() { Of[static_cast<unsigned char>('\'')] = Of['{'] = Of['('] = Of['/'] = true; }
        } starts;
        while (p < n) {
            while (p < n && !starts.Of[static_cast<unsigned char>(text[p])])
                ++p;
            if (p >= n)
                break;
            const char c = text[p];
            if (c == '\'') {
                ++p;
                // A string ends with its line at the latest, so a lone quote does not swallow the
                // rest of the file. A doubled quote goes on: in 'it''s {x}' the brace is still
                // text.
                while (p < n && text[p] != '\n') {
                    if (text[p++] == '\'') {
                        if (p < n && text[p] == '\'')
                            ++p;
                        else
                            break;
                    }
                }
                continue;
            }
            if (c == '{' || (c == '(' && p + 1 < n && text[p + 1] == '*')) {
                const bool brace = c == '{';
                const size_t bodyAt = p + (brace ? 1 : 2);
                size_t close = brace ? text.find('}', bodyAt) : text.find("*)", bodyAt);
                if (brace && NestsComments() && bodyAt < n && text[bodyAt] != '$') {
                    // "{ a { b } c }" is one comment in the compiler's own modes. The
                    // lexer does not nest them: such a comment is blanked whole.
                    const size_t last = close == std::string::npos ? n : close;
                    // A second "{" before the first "}" shows nesting, so the braces are counted.
                    // In the example above, the count starts at 1 and is 2 after offset 4, 1 after
                    // 8 and 0 after 12; close is then 12, and [0, 13) is blanked.
                    if (std::memchr(text.data() + bodyAt, '{', last - bodyAt) != nullptr && close != std::string::npos) {
                        int depth = 1;
                        size_t q = bodyAt;
                        for (; q < n && depth > 0; ++q)
                            depth += (text[q] == '{') - (text[q] == '}');
                        close = depth == 0 ? q - 1 : std::string::npos;
                        const size_t end = close == std::string::npos ? n : close + 1;
                        FWide = Blank(text, p, end) || FWide;
                        p = end;
                        continue;
                    }
                }
                const size_t end = close == std::string::npos ? n : close + (brace ? 1 : 2);
                if (bodyAt < n && text[bodyAt] == '$') {
                    const size_t bodyEnd = close == std::string::npos ? n : close;
                    const std::string body = text.substr(bodyAt + 1, bodyEnd - bodyAt - 1);
                    Directive(body, p, end);
                    FWide = Blank(Text(), p, end) || FWide;
                }
                p = end;
                continue;
            }
            if (c == '/' && p + 1 < n && text[p + 1] == '/') {
                const size_t eol = text.find('\n', p);
                p = eol == std::string::npos ? n : eol;
                continue;
            }
            ++p;
        }
        // A conditional must end in the file that opens it, as each reader has its own stack. Code
        // still being skipped is blanked to the end of the text.
        if (!FOpen.empty()) {
            if (!Active())
                LeaveInactive(n);
            for (const TOpen& open : FOpen)
                Problem(open.At, open.End, "conditional without {$ENDIF}");
        }
    }

    struct TOpen {
        bool ParentActive; // the code around the conditional is read
        bool Taken;        // one of its branches held
        bool Active;       // the branch being read holds
        size_t At, End;    // where its first directive stands
    };

    std::string& Text() { return FText; }
    // Whether "{ }" comments nest: in the compiler's own modes, not in Delphi's or TP's.
    bool NestsComments() const
    {
        // The mode belongs to the source, so a {$MODE} changes this for what is read after it, in
        // other files too.
        const std::string& m = FSource.Mode;
        return m.empty() || m == "fpc" || m == "objfpc";
    }
    bool Active() const { return FOpen.empty() || FOpen.back().Active; }

    TRegion RegionOf(size_t from, size_t to)
    {
        // Where the lines start, found when a region first needs them: most units
        // have none.
        if (FStarts.empty()) {
            // Found once and kept: blanking leaves the line ends where they are.
            FStarts.push_back(0);
            for (const char* p = FText.data(), *end = p + FText.size();
                 (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
                FStarts.push_back(static_cast<size_t>(p - FText.data()) + 1);
        }
        const auto place = [&](size_t offset, int& line, int& column) {
            const auto it = std::upper_bound(FStarts.begin(), FStarts.end(), offset);
            const size_t index = static_cast<size_t>(it - FStarts.begin()) - 1;
            line = static_cast<int>(index) + 1;
            column = static_cast<int>(offset - FStarts[index]) + 1;
        };
        TRegion r;
        place(from, r.StartLine, r.StartColumn);
        place(to, r.EndLine, r.EndColumn);
        return r;
    }

    void Problem(size_t from, size_t to, std::string message)
    {
        FSource.Problems.push_back({FFile, RegionOf(from, to), std::move(message)});
    }

    void LeaveInactive(size_t at)
    {
        if (at <= FInactiveFrom)
            return;
        FWide = Blank(Text(), FInactiveFrom, at) || FWide;
        // The lines the code left out stands on: from the line after the directive when
        // nothing else is on its line, to the line before the closing one likewise.
        size_t from = FInactiveFrom, to = at;
        const std::string& text = FText;
        size_t p = from;
        while (p < to && (text[p] == ' ' || text[p] == '\t'))
            ++p;
        if (p < to && text[p] == '\n')
            from = p + 1;
        p = to;
        while (p > from && (text[p - 1] == ' ' || text[p - 1] == '\t'))
            --p;
        if (p > from && text[p - 1] == '\n')
            to = p;
        if (to > from)
            FSource.Files[FFile].Inactive.push_back(RegionOf(from, to));
    }

    // Sets the branch being read, with the text that follows the directive at [at, end).
    void SetActive(bool active, size_t at, size_t end)
    {
        // Only a change matters. Going from one skipped branch to another keeps FInactiveFrom, so
        // both end up in one stretch, with the directive between them.
        const bool was = Active();
        FOpen.back().Active = active;
        if (was && !active)
            FInactiveFrom = end;
        else if (!was && active)
            LeaveInactive(at);
    }

    // Carries out one directive; body is what follows the "$", and [at, end) is where the
    // directive stands. Conditionals are followed even in skipped code, to pair each {$ENDIF} with
    // its opening; the others take effect only in code that is read.
    void Directive(const std::string& body, size_t at, size_t end)
    {
        size_t n = 0;
        while (n < body.size() && (std::isalnum(static_cast<unsigned char>(body[n])) || body[n] == '_'))
            ++n;
        std::string name = body.substr(0, n);
        for (char& c : name)
            c = platform::LowerChar(c);
        const std::string_view arg = platform::TrimView(std::string_view(body).substr(n));
        // The first word of the argument: "{$IFDEF DEBUG} debug only" tests DEBUG.
        std::string_view word = arg;
        for (size_t i = 0; i < word.size(); ++i)
            if (static_cast<unsigned char>(word[i]) <= ' ' || word[i] == '}') {
                word = word.substr(0, i);
                break;
            }
        if (name == "ifdef" || name == "ifndef" || name == "if" || name == "ifopt") {
            const bool parent = Active();
            // Stays false for {$IFOPT}, so its {$ELSE} is the branch read. In skipped code the
            // condition is not evaluated.
            bool holds = false;
            if (parent) {
                if (name == "ifdef")
                    holds = FDefines.Defined(word);
                else if (name == "ifndef")
                    holds = !FDefines.Defined(word);
                else if (name == "if")
                    holds = EvaluateCondition(arg, FDefines, FTarget);
                // {$IFOPT}: switches are not followed; none is taken to be on.
            }
            // Pushed with the state of the code around it, so that SetActive still sees what held
            // before the directive and can tell whether skipping begins here.
            FOpen.push_back({parent, false, parent, at, end});
            SetActive(parent && holds, at, end);
            FOpen.back().Taken = parent && holds;
            return;
        }
        if (name == "elseif" || name == "else") {
            if (FOpen.empty()) {
                Problem(at, end, "{$" + name + "} without {$IF}");
                return;
            }
            TOpen& open = FOpen.back();
            // At most one branch is read. With {$IF} false and {$ELSEIF} true, the latter sets
            // Taken and {$ELSE} is skipped.
            bool holds = open.ParentActive && !open.Taken;
            if (holds && name == "elseif")
                holds = EvaluateCondition(arg, FDefines, FTarget);
            SetActive(holds, at, end);
            FOpen.back().Taken = FOpen.back().Taken || holds;
            return;
        }
        if (name == "endif" || name == "ifend") {
            if (FOpen.empty()) {
                Problem(at, end, "{$" + name + "} without {$IF}");
                return;
            }
            const bool parent = FOpen.back().ParentActive;
            // This comes before the pop, as SetActive writes to the innermost entry. Back in code
            // that is read, it also blanks what was skipped.
            SetActive(parent, at, end);
            FOpen.pop_back();
            return;
        }
        if (!Active())
            return;
        if (name == "define") {
            // "{$define X}", "{$define X := value}" (a macro)
            const size_t assign = arg.find(":=");
            if (assign != std::string_view::npos)
                FDefines.Define(platform::TrimView(arg.substr(0, assign)), platform::TrimView(arg.substr(assign + 2)));
            else if (!word.empty())
                FDefines.Define(word);
        } else if (name == "undef") {
            if (!word.empty())
                FDefines.Undefine(word);
        } else if (name == "mode") {
            // When SetMode gives false, the old mode stays. The name is kept in small letters, the
            // form NestsComments compares with.
            if (FDefines.SetMode(word)) {
                FSource.Mode = std::string(word);
                for (char& c : FSource.Mode)
                    c = platform::LowerChar(c);
            }
        } else if ((name == "i" || name == "include") && !arg.empty() && arg[0] != '+' && arg[0] != '-' &&
                   arg[0] != '%') {
            // The tests above leave out "{$I+}" and "{$I-}", which are switches, and "{$I
            // %DATE%}", which stands for a string. The whole argument is passed, as a file name
            // may hold blanks.
            Include(arg, at, end);
        }
    }

    // Reads the included file to its end before the includer goes on, so its defines hold for what
    // follows the directive. A file included twice gets two entries, as different defines may
    // blank it differently.
    void Include(std::string_view arg, size_t at, size_t end)
    {
        std::string name(arg);
        if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'')
            name = name.substr(1, name.size() - 2);
        const std::string path = FAccess.FindInclude(name, DirOf(FSource.Files[FFile].Path));
        std::string raw;
        if (path.empty() || !FAccess.ReadText(path, raw)) {
            Problem(at, end, "include file not found: " + name);
            return;
        }
        if (FDepth + 1 >= MaxIncludeDepth) {
            Problem(at, end, "include files nested too deep: " + name);
            return;
        }
        const auto index = static_cast<uint32_t>(FSource.Files.size());
        TSourceFile file;
        file.Path = path;
        file.Text = std::move(tagindex::UnitTextOf(raw).Text);
        file.Parent = FFile;
        file.IncludedAt = RegionOf(at, at).StartLine;
        // The two lists grow together: Splices[i] belongs to Files[i]. A file's splices are in
        // rising order, as reading only moves forward, and TTokenStream relies on that.
        FSource.Files.push_back(std::move(file));
        FSource.Splices.emplace_back();
        FSource.Splices[FFile].push_back({at, index});
        TFileReader(FSource, index, FDefines, FTarget, FAccess, FDepth + 1).Run();
    }

    TSource& FSource;
    uint32_t FFile;
    TDefines& FDefines;
    const TTarget& FTarget;
    const TSourceAccess& FAccess;
    int FDepth;
    std::string FText;
    bool FWide = false;
    std::vector<size_t> FStarts; // where each line starts
    std::vector<TOpen> FOpen;
    // Has meaning only while Active() is false.
    size_t FInactiveFrom = 0;
};

} // namespace

// The main file is entry 0. On return, defines also holds the changes made by the directives that
// were read.
TSource ReadSource(const std::string& path, std::string_view text, TDefines& defines, const TTarget& target,
                   const TSourceAccess& access)
{
    TSource source;
    TSourceFile file;
    file.Path = path;
    file.Text = std::move(tagindex::UnitTextOf(text).Text);
    source.Files.push_back(std::move(file));
    source.Splices.emplace_back();
    TFileReader(source, 0, defines, target, access, 0).Run();
    return source;
}

TTokenStream::TTokenStream(const TSource& source) : FSource(source)
{
    // With no files the stack stays empty, and Next gives the end at once.
    if (!source.Files.empty())
        FStack.push_back({0, tagindex::TLexer(source.Files[0].Text), 0, false, {}});
}

TSourceToken TTokenStream::Next()
{
    while (!FStack.empty()) {
        TFrame& frame = FStack.back();
        tagindex::TToken token;
        if (frame.HasPending) {
            token = frame.Pending;
            frame.HasPending = false;
        } else {
            token = frame.Lexer.Next();
        }
        const std::string& text = FSource.Files[frame.File].Text;
        // The end counts as standing at the text's size, so an include after the last token is
        // still entered. An escaped token's text starts one byte after the token itself.
        const size_t offset = token.Type == tagindex::TTokenType::End
                                  ? text.size()
                                  : static_cast<size_t>(token.Text.data() - text.data()) - (token.Escaped ? 1 : 0);
        const std::vector<TSplice>& splices = FSource.Splices[frame.File];
        if (frame.NextSplice < splices.size() && splices[frame.NextSplice].At <= offset) {
            frame.Pending = token;
            frame.HasPending = true;
            // Advanced before the push, which may move the frames and leave the reference
            // dangling. The token put aside is later tested against the following splice, so
            // several includes in a row all come before it.
            const uint32_t included = splices[frame.NextSplice++].Included;
            FStack.push_back({included, tagindex::TLexer(FSource.Files[included].Text), 0, false, {}});
            continue;
        }
        if (token.Type == tagindex::TTokenType::End) {
            FStack.pop_back();
            continue;
        }
        TSourceToken t;
        static_cast<tagindex::TToken&>(t) = token;
        t.File = frame.File;
        t.Seq = FSeq++;
        t.Offset = offset;
        return t;
    }
    TSourceToken end;
    // FSeq is not advanced here, so further calls give the same end.
    end.Seq = FSeq;
    return end;
}

} // namespace model
