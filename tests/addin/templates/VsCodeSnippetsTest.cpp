// VS Code snippet files in and out: the escaping both ways, the snippet grammar, and
// the table back after an export and an import.
#include "addin/templates/VsCodeSnippets.h"

#include "addin/templates/TemplateText.h"
#include "tests/addin/templates/FormatError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

using namespace addin;

namespace {

using N = TTemplateNote;

// A checker of VS Code's snippet grammar, written apart from the reader under test:
//   any ::= tabstop | placeholder | choice | variable | text
//   tabstop ::= '$' int | '${' int '}' ; placeholder ::= '${' int ':' any '}'
//   choice ::= '${' int '|' text (',' text)* '|}' ; variable ::= '$' var | '${' var (':' any)? '}'
//   text: '\' escapes '$', '}' and '\'.
// It gives the text with the escapes undone and every tab stop as "<n>", or nothing
// when a "$" or "}" stands outside the grammar (so an export must have escaped it).
class TGrammar {
public:
    explicit TGrammar(const QString& body) : S(body) {}
    std::optional<QString> Parse()
    {
        QString out;
        if (!Any(out, false) || I != S.size())
            return std::nullopt;
        return out;
    }

private:
    bool Any(QString& out, bool nested)
    {
        while (I < S.size()) {
            const QChar c = S[I];
            if (c == u'\\') {
                if (I + 1 < S.size() && QStringLiteral("$}\\").contains(S[I + 1])) {
                    out += S[I + 1];
                    I += 2;
                } else {
                    out += c;
                    ++I;
                }
            } else if (c == u'}') {
                return nested; // unescaped "}" ends a placeholder; as text it is not what an export writes
            } else if (c == u'$') {
                if (!Dollar(out))
                    return false;
            } else {
                out += c;
                ++I;
            }
        }
        return !nested;
    }
    QString Int()
    {
        const qsizetype from = I;
        while (I < S.size() && S[I].isDigit())
            ++I;
        return S.mid(from, I - from);
    }
    QString Var()
    {
        const qsizetype from = I;
        while (I < S.size() && (S[I].isLetterOrNumber() || S[I] == u'_') && (I > from || !S[I].isDigit()))
            ++I;
        return S.mid(from, I - from);
    }
    bool Dollar(QString& out)
    {
        ++I;
        if (I < S.size() && S[I].isDigit()) {
            out += u'<' + Int() + u'>';
            return true;
        }
        if (!Var().isEmpty())
            return true;
        if (I >= S.size() || S[I] != u'{')
            return false;
        ++I;
        const QString n = Int();
        if (!n.isEmpty()) {
            out += u'<' + n + u'>';
            if (I < S.size() && S[I] == u'}') {
                ++I;
                return true;
            }
            if (I < S.size() && S[I] == u':') {
                ++I;
                if (!Any(out, true) || I >= S.size())
                    return false;
                ++I;
                return true;
            }
            return false;
        }
        if (Var().isEmpty())
            return false;
        if (I < S.size() && S[I] == u':') {
            ++I;
            if (!Any(out, true) || I >= S.size())
                return false;
        }
        if (I >= S.size() || S[I] != u'}')
            return false;
        ++I;
        return true;
    }

    const QString& S;
    qsizetype I = 0;
};

TEST(VsCodeSnippets, TemplatesBecomeBodiesThatSayWhatTheyMean)
{
    const std::pair<const char*, const char*> cases[] = {
        { "x := $FF;", "x := \\$FF;" },
        { "{$IFDEF DEBUG}~{$ENDIF}", "{\\$IFDEF DEBUG\\}$0{\\$ENDIF\\}" },
        { "s := s + #$0D#$0A;", "s := s + #\\$0D#\\$0A;" },
        { "'C:\\dir\\'", "'C:\\\\dir\\\\'" },
        { "begin\r\n  ~\r\nend;", "begin\n  $0\nend;" },
        { "a ~1", "a ${0}1" }, // "$01" would be tab stop 1
        { "~ and ~", "$0 and " },
        { "\tx\t", "\tx\t" },
        { "${1:text} $0", "\\${1:text\\} \\$0" },
        { "plain", "plain" },
    };
    for (const auto& [text, body] : cases) {
        const QString got = SnippetFromTemplate(text);
        EXPECT_EQ(got.toStdString(), body) << text;
        // What VS Code reads out of it is the template, with the cursor as its final stop.
        std::string expected = text;
        for (size_t at; (at = expected.find("\r\n")) != std::string::npos;)
            expected.replace(at, 2, "\n");
        const size_t caret = expected.find('~');
        if (caret != std::string::npos)
            expected.replace(caret, 1, "<0>");
        std::erase(expected, '~');
        EXPECT_EQ(TGrammar(got).Parse(), QString::fromStdString(expected)) << text;
        TTemplateNotes notes;
        std::string back = text;
        if (std::count(back.begin(), back.end(), '~') > 1)
            back.erase(back.rfind('~'), 1);
        EXPECT_EQ(TemplateFromSnippet(got, "k", notes), back) << text;
        EXPECT_TRUE(notes.empty()) << text;
    }
}

TEST(VsCodeSnippets, BodiesBecomeTemplates)
{
    const struct {
        const char* Body;
        const char* Template;
        std::vector<std::pair<std::string, std::string>> Notes;
    } cases[] = {
        { "begin\n  $0\nend;", "begin\r\n  ~\r\nend;", {} },
        { "${0}x", "~x", {} },
        { "${0:all} of it", "~all of it", {} },
        { "for ${1:i} := 0 to ${2:n} do$0", "for i := 0 to n do~", {} },
        { "for ${1:i} := 0 to ${2:n} do", "for ~i := 0 to n do", {} }, // no $0: the first stop
        { "a $2 b $1 c", "a  b ~ c", {} },
        { "${1:Name} := ${1};$1", "~Name := Name;Name", {} }, // mirrors repeat the placeholder
        { "${1:outer ${2:inner}}", "~outer inner", {} },
        { "${1|one,two,thr\\,ee|}", "~one", { { "${1|one,two,thr\\,ee|}", "kept its first choice" } } },
        { "\\$FF \\} \\\\ \\n $", "$FF } \\ \\n $", {} },
        { "x$", "x$", {} },
        { "${1:unclosed", "${1:unclosed", {} },
        { "{ $TM_FILENAME }", "{  }", { { "$TM_FILENAME", "dropped: Tembra cannot fill it in" } } },
        { "${CURRENT_YEAR:2024}", "2024", { { "${CURRENT_YEAR:2024}", "kept its default text" } } },
        { "${TM_FILENAME/(.*)\\..+$/$1/}", "",
            { { "${TM_FILENAME/(.*)\\..+$/$1/}", "dropped: Tembra cannot fill it in" } } },
        { "$MyName here", "MyName here",
            { { "$MyName", "kept its name as text, as VS Code does for an unknown variable" } } },
        { "${1/a/b/g} x$0", " x~", { { "${1/a/b/g}", "transform dropped" } } },
        { "a ~ b$0", "a ~ b~", { { "~", "kept; Tembra takes it for the cursor marker" } } },
        { "one\r\ntwo\rthree", "one\r\ntwo\r\nthree", {} },
        { "\t$0\t", "\t~\t", {} },
    };
    for (const auto& c : cases) {
        TTemplateNotes notes;
        EXPECT_EQ(TemplateFromSnippet(QString::fromUtf8(c.Body), "k", notes), c.Template) << c.Body;
        TTemplateNotes expected;
        for (const auto& [what, done] : c.Notes)
            expected.push_back({ "k", what, done });
        EXPECT_EQ(notes, expected) << c.Body;
    }
}

TEST(VsCodeSnippets, AFileAsVsCodeWritesIt)
{
    const std::string file = R"(// Place your snippets for Pascal here.
{
	/* a block comment, with "quotes" and a } */
	"Begin block": {
		"prefix": "beg",
		"body": [
			"begin",
			"\t$0",
			"end;"
		],
		"description": "begin and end", // trailing comment
	},
	"For loop": {
		"prefix": ["for", "fori"],
		"body": "for ${1:I} := 0 to ${2:Count} - 1 do\n  $0",
		"scope": "pascal,objectpascal"
	},
	"Python only": { "prefix": "def", "body": "def $1():", "scope": "python" },
	"Header": { "prefix": "hdr", "body": ["{ $TM_FILENAME }", "// $0"] },
	"Broken": { "prefix": "x" },
	"A // in a string": { "prefix": "cmt", "body": "// ${1:why}", },
}
)";
    const TTemplateSet set = ReadVsCodeSnippets(file);
    ASSERT_EQ(set.Items.size(), 5u);
    const std::pair<const char*, const char*> rows[] = {
        { "beg", "begin\r\n\t~\r\nend;" }, { "for", "for I := 0 to Count - 1 do\r\n  ~" },
        { "fori", "for I := 0 to Count - 1 do\r\n  ~" }, { "hdr", "{  }\r\n// ~" }, { "cmt", "// ~why" },
    };
    for (size_t i = 0; i < set.Items.size(); ++i) {
        EXPECT_EQ(set.Items[i].Key, rows[i].first) << "the file's order";
        EXPECT_EQ(set.Items[i].Template, rows[i].second) << rows[i].first;
    }
    EXPECT_THAT(set.Notes,
        ::testing::ElementsAre(N { "Python only", "scope python", "left out: not for Pascal" },
            N { "hdr", "$TM_FILENAME", "dropped: Tembra cannot fill it in" },
            N { "Broken", "snippet without a prefix and a body", "left out" }));
}

TEST(VsCodeSnippets, FilesThatAreNoSnippets)
{
    const std::pair<const char*, const char*> cases[] = {
        { "{\n  \"a\": {\n    \"prefix\": \"x\"\n    \"body\": \"y\"\n  }\n}", "line 4: unterminated object" },
        { "[1, 2]", "line 1: a snippets file is one JSON object of named snippets" },
    };
    for (const auto& [file, error] : cases)
        EXPECT_EQ(FormatError([file = file] { ReadVsCodeSnippets(file); }), error) << file;
}

TEST(VsCodeSnippets, ExportIsValidSnippetsAndImportGivesTheSameTable)
{
    std::vector<TTemplateItemRec> rows = StarterTemplates();
    rows.push_back({ "hex", "x := $FF and not $0D;~" });
    rows.push_back({ "ifdef", "{$IFDEF DEBUG}\r\n  ~\r\n{$ENDIF}" });
    rows.push_back({ "crlf", "s := #$0D#$0A + '\\';\r\n" });
    rows.push_back({ "beg", "a second beg" }); // duplicate keys stay apart
    rows.push_back({ "caf\xE9", "\x80 \x93~\x94\t\x81" });
    const TTemplateFile file = WriteVsCodeSnippets(rows);
    EXPECT_EQ(file.Count, 17);
    EXPECT_THAT(file.Notes, ::testing::ElementsAre(N { "ver", "VERSION, a version stamp, has no snippet form", "left out" }));

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(file.Bytes), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject snippets = document.object();
    ASSERT_EQ(snippets.size(), 17);
    EXPECT_TRUE(snippets.contains(QStringLiteral("beg (2)")));
    for (const QString& name : snippets.keys()) {
        const QJsonObject snippet = snippets.value(name).toObject();
        EXPECT_TRUE(snippet.value(QStringLiteral("prefix")).isString()) << name.toStdString();
        EXPECT_EQ(snippet.value(QStringLiteral("scope")).toString(), QStringLiteral("pascal,objectpascal"));
        QStringList lines;
        for (const QJsonValue& line : snippet.value(QStringLiteral("body")).toArray())
            lines << line.toString();
        const std::optional<QString> parsed = TGrammar(lines.join(u'\n')).Parse();
        ASSERT_TRUE(parsed) << name.toStdString() << " does not follow the snippet grammar";
        EXPECT_LE(parsed->count(QStringLiteral("<0>")), 1);
        EXPECT_FALSE(parsed->contains(QRegularExpression(QStringLiteral("<[1-9]"))));
    }
    EXPECT_EQ(snippets.value(QStringLiteral("hex")).toObject().value(QStringLiteral("body")).toArray().at(0).toString(),
        QStringLiteral("x := \\$FF and not \\$0D;$0"));

    std::vector<TTemplateItemRec> expected = rows;
    expected.erase(expected.begin() + 12); // ver
    const TTemplateSet back = ReadVsCodeSnippets(file.Bytes);
    EXPECT_TRUE(back.Notes.empty());
    ASSERT_EQ(back.Items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(back.Items[i].Key, expected[i].Key) << i;
        EXPECT_EQ(back.Items[i].Template, expected[i].Template) << i;
    }
}

// A snippets file of one snippet "s" with prefixes and body, on line 2 of the file.
std::string OneSnippet(const QStringList& prefixes, const QString& body)
{
    QJsonArray prefixArray;
    for (const QString& prefix : prefixes)
        prefixArray.append(prefix);
    const QJsonObject snippet { { QStringLiteral("prefix"), prefixArray }, { QStringLiteral("body"), body } };
    return "{\n\"s\": " + QJsonDocument(snippet).toJson(QJsonDocument::Compact).toStdString() + "\n}\n";
}

QString Repeated(const char* text, int n) { return QString::fromLatin1(text).repeated(n); }

// Bodies built to exhaust the reader: nesting deeper than its stack, constructs that
// never close (each one read again for every one that encloses it), mirrors that
// repeat a long placeholder. Each is read in a bounded time and memory: as text where
// VS Code reads text, or refused with the limit it passed.
TEST(VsCodeSnippets, BodiesThatWouldExhaustTheReaderAreReadOrRefusedWithTheLimit)
{
    const QString deep = Repeated("${1:", 40000) + u'x' + Repeated("}", 40000);
    const QString hundred = Repeated("${1:", 100) + u'x' + Repeated("}", 100);
    const QString unclosed = Repeated("${1:a", 90); // 2^90 ways to read, if each is tried
    const QString transforms = Repeated("${1/a/b/", 30000); // none closes with a "}"
    const QString mirrors = QStringLiteral("${1:") + QString(100000, u'm') + u'}' + Repeated("$1", 1000);
    const struct {
        QString Body;
        std::optional<std::string> Template; // nothing: refused
        std::string Error;
    } cases[] = {
        { deep, std::nullopt, "line 2: snippet \"s\": placeholders nested more than 100 levels deep" },
        { hundred, "~x", "" },
        { unclosed, unclosed.toStdString(), "" },
        { transforms, transforms.toStdString(), "" },
        { mirrors, std::nullopt, "line 2: snippet \"s\": its text comes to more than 16 MiB" },
    };
    for (const auto& c : cases) {
        const std::string file = OneSnippet({ QStringLiteral("k") }, c.Body);
        SCOPED_TRACE(c.Body.left(40).toStdString());
        if (!c.Template) {
            EXPECT_EQ(FormatError([&] { ReadVsCodeSnippets(file); }), c.Error);
            continue;
        }
        const TTemplateSet set = ReadVsCodeSnippets(file);
        ASSERT_EQ(set.Items.size(), 1u);
        EXPECT_EQ(set.Items[0].Template, *c.Template);
    }

    // Each prefix is a row holding the whole body: the copies are weighed before they
    // are made.
    const QString body(2 << 20, u'b');
    QStringList prefixes;
    for (int i = 0; i < 200; ++i)
        prefixes << QStringLiteral("p%1").arg(i);
    EXPECT_EQ(FormatError([&] { ReadVsCodeSnippets(OneSnippet(prefixes, body)); }),
        "line 2: snippet \"s\": the templates of the file come to more than 256 MiB");
    const TTemplateSet few = ReadVsCodeSnippets(OneSnippet(prefixes.mid(0, 3), body));
    ASSERT_EQ(few.Items.size(), 3u);
    EXPECT_EQ(few.Items[2].Key, "p2");
    EXPECT_EQ(few.Items[2].Template.size(), body.size());
}

// A body with notes gives each prefix's row the same text and its own notes.
TEST(VsCodeSnippets, EachPrefixGetsTheBodysNotesUnderItsKey)
{
    const TTemplateSet set = ReadVsCodeSnippets(OneSnippet({ QStringLiteral("a"), QStringLiteral("b") },
        QStringLiteral("{ $TM_FILENAME } ${1|x,y|}")));
    ASSERT_EQ(set.Items.size(), 2u);
    EXPECT_EQ(set.Items[0].Template, "{  } ~x");
    EXPECT_EQ(set.Items[1].Template, "{  } ~x");
    EXPECT_THAT(set.Notes,
        ::testing::ElementsAre(N { "a", "$TM_FILENAME", "dropped: Tembra cannot fill it in" },
            N { "a", "${1|x,y|}", "kept its first choice" }, N { "b", "$TM_FILENAME", "dropped: Tembra cannot fill it in" },
            N { "b", "${1|x,y|}", "kept its first choice" }));
}

// A snippet's name may hold any characters; a long run of accented Latin letters is
// one that a plain look-up by name in Qt's JSON object misses.
TEST(VsCodeSnippets, ASnippetIsFoundWhateverItsName)
{
    for (const QString& name : { QString(20, QChar(0xE9)), QStringLiteral("Schleife \u00FCber alle Elemente"),
             QString(3, QChar(0x0416)) + QString(30, QChar(0xC3)) }) {
        const QJsonObject snippet { { QStringLiteral("prefix"), QStringLiteral("k") }, { QStringLiteral("body"), QStringLiteral("b$0") } };
        const QJsonObject file { { name, snippet } };
        const TTemplateSet set = ReadVsCodeSnippets(QJsonDocument(file).toJson().toStdString());
        EXPECT_TRUE(set.Notes.empty()) << name.toStdString();
        ASSERT_EQ(set.Items.size(), 1u) << name.toStdString();
        EXPECT_EQ(set.Items[0].Template, "b~");
    }
}

} // namespace
