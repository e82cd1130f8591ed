// The tags file as the editors and tools that read it use it: Vim, Neovim, Emacs and
// universal-ctags' readtags, each run for real on what tembra ctags wrote.
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

bool Have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

int Sh(const std::string& dir, const std::string& command)
{
    return std::system(("cd '" + dir + "' && " + command).c_str());
}

std::string Tembra() { return testing_support::BinDir() + "/tembra"; }

// Jumps in data/samples/Shapes.pas: an indexed property, qualified names (a declaration
// and a body), and the list of every Paint with its kind.
const char* const JumpScript = "let r = []\n"
                               "tag Shapes\n"
                               "tnext\n"
                               "call add(r, line('.') . ' ' . getline('.'))\n"
                               "tag TShape.Paint\n"
                               "call add(r, line('.'))\n"
                               "tag TRectangle.Paint\n"
                               "call add(r, line('.'))\n"
                               "tnext\n"
                               "call add(r, line('.') . ' ' . getline('.'))\n"
                               "redir => listing\n"
                               "silent! tselect Paint\n"
                               "redir END\n"
                               "call writefile(r + split(listing, \"\\n\"), 'out')\n"
                               "qa!\n";

void ExpectJumps(const std::string& out)
{
    std::istringstream in(out);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    ASSERT_GE(lines.size(), 4u) << out;
    EXPECT_EQ(lines[0], "100     property Shapes[Index: Integer]: TShape read GetShape; default;");
    EXPECT_EQ(lines[1], "37");
    EXPECT_EQ(lines[2], "55"); // the declaration, not the same text in TEllipse
    EXPECT_EQ(lines[3], "222 procedure TRectangle.Paint(Canvas: TCanvas);");
    // :tselect lists the declarations and the bodies, each with its one-letter kind.
    int declarations = 0, bodies = 0;
    for (const auto& l : lines) {
        if (l.find(" p    Paint ") != std::string::npos)
            ++declarations;
        if (l.find("implementation:body") != std::string::npos)
            ++bodies;
    }
    EXPECT_EQ(declarations, 7) << out;
    EXPECT_EQ(bodies, 3) << out;
}

class CtagsConsumers : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy_file(testing_support::SourcePath("data/samples/Shapes.pas"), Dir.File("Shapes.pas"));
        testing_support::WriteFile(Dir.File("jump.vim"), JumpScript);
    }
    testing_support::TempDir Dir;
};

TEST_F(CtagsConsumers, Vim)
{
    if (!Have("vim"))
        GTEST_SKIP() << "vim is not installed";
    ASSERT_EQ(Sh(Dir.Path(), Tembra() + " ctags --extras=+q Shapes.pas"), 0);
    ASSERT_EQ(Sh(Dir.Path(), "vim -es -u NONE -i NONE -N -S jump.vim </dev/null >/dev/null 2>&1"), 0);
    ExpectJumps(testing_support::ReadFile(Dir.File("out")));
}

TEST_F(CtagsConsumers, NeovimHeadless)
{
    if (!Have("nvim"))
        GTEST_SKIP() << "nvim is not installed";
    ASSERT_EQ(Sh(Dir.Path(), Tembra() + " ctags --extras=+q Shapes.pas"), 0);
    ASSERT_EQ(Sh(Dir.Path(), "HOME=. nvim --headless -u NONE -i NONE -n -S jump.vim </dev/null >/dev/null 2>&1"), 0);
    ExpectJumps(testing_support::ReadFile(Dir.File("out")));
}

// Emacs reads the -e output as a tags table and lands on the right lines, in a unit
// with LF line ends and in one with CR LF.
TEST_F(CtagsConsumers, EmacsOnEtagsOutput)
{
    if (!Have("emacs"))
        GTEST_SKIP() << "emacs is not installed";
    std::string crlf;
    for (const char c : testing_support::ReadFile(Dir.File("Shapes.pas")))
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    fs::create_directories(Dir.File("dos"));
    testing_support::WriteFile(Dir.File("dos/Dos.pas"), crlf);
    ASSERT_EQ(Sh(Dir.Path(), Tembra() + " ctags -e --extras=+q Shapes.pas dos/Dos.pas"), 0);
    ASSERT_TRUE(fs::exists(Dir.File("TAGS")));
    const std::string lisp =
        "(progn (setq tags-revert-without-query t large-file-warning-threshold nil)"
        " (visit-tags-table \"TAGS\")"
        " (let (r)"
        "  (dolist (name '(\"GetShape\" \"TShapeList.Add\" \"skEllipse\" \"HitMargin\"))"
        "   (with-current-buffer (find-tag-noselect name)"
        "    (push (format \"%s %s %d\" name (file-name-nondirectory buffer-file-name) (line-number-at-pos)) r))"
        "   (with-current-buffer (find-tag-noselect name t)"
        "    (push (format \"%s %s %d\" name (file-name-nondirectory buffer-file-name) (line-number-at-pos)) r)))"
        "  (with-temp-file \"out\" (insert (mapconcat 'identity (nreverse r) \"\\n\")))))";
    testing_support::WriteFile(Dir.File("jump.el"), lisp);
    ASSERT_EQ(Sh(Dir.Path(), "HOME=. emacs --batch -Q -l jump.el >emacs.log 2>&1"), 0)
        << testing_support::ReadFile(Dir.File("emacs.log"));
    EXPECT_EQ(testing_support::ReadFile(Dir.File("out")),
              "GetShape Shapes.pas 86\nGetShape Shapes.pas 360\n"
              "TShapeList.Add Shapes.pas 92\nTShapeList.Add Shapes.pas 299\n"
              "skEllipse Shapes.pas 13\nskEllipse Dos.pas 13\n"
              "HitMargin Shapes.pas 112\nHitMargin Dos.pas 112");
}

// Pascal names know no case: the default tags file is sorted with case folded, so Vim
// with tagcase=ignore (what the README advises for Pascal buffers) finds a name however
// it is written, by the binary search that such a header allows.
TEST_F(CtagsConsumers, VimFindsAPascalNameInAnyCaseByDefault)
{
    if (!Have("vim"))
        GTEST_SKIP() << "vim is not installed";
    ASSERT_EQ(Sh(Dir.Path(), Tembra() + " ctags Shapes.pas"), 0);
    EXPECT_NE(testing_support::ReadFile(Dir.File("tags")).find("!_TAG_FILE_SORTED\t2\t"), std::string::npos);
    testing_support::WriteFile(Dir.File("case.vim"), "set tagcase=ignore\n"
                                                      "let r = []\n"
                                                      "for n in ['tshapelist', 'TSHAPELIST.ADD', 'hitmargin']\n"
                                                      "  try\n"
                                                      "    execute 'tag ' . n\n"
                                                      "    call add(r, n . ' ' . line('.'))\n"
                                                      "  catch\n"
                                                      "    call add(r, n . ' ' . v:exception)\n"
                                                      "  endtry\n"
                                                      "endfor\n"
                                                      "call writefile(r, 'out')\n"
                                                      "qa!\n");
    ASSERT_EQ(Sh(Dir.Path(), Tembra() + " ctags --extras=+q Shapes.pas"), 0);
    ASSERT_EQ(Sh(Dir.Path(), "vim -es -u NONE -i NONE -N -S case.vim Shapes.pas </dev/null >/dev/null 2>&1"), 0);
    // The first TShapeList is its forward declaration; Add is declared on line 92.
    EXPECT_EQ(testing_support::ReadFile(Dir.File("out")), "tshapelist 17\nTSHAPELIST.ADD 92\nhitmargin 112\n");
}

// readtags looks names up by binary search, so it finds every name only in a file
// sorted the way its header says: both sort orders, names that differ only in case.
TEST_F(CtagsConsumers, ReadtagsFindsEveryNameInBothSortOrders)
{
    if (!Have("readtags"))
        GTEST_SKIP() << "readtags is not installed";
    std::string unit = "unit Gen;\ninterface\n";
    std::vector<std::string> names;
    for (int i = 0; i < 400; ++i) {
        const int n = i * 7919 % 1000;
        names.push_back(std::string(i % 4 == 0 ? "Z" : i % 4 == 1 ? "a" : i % 4 == 2 ? "_" : "A") + std::to_string(n) +
                        (i % 5 == 0 ? "_x" : "Y"));
        unit += "procedure " + names.back() + ";\n";
    }
    unit += "implementation\nend.\n";
    testing_support::WriteFile(Dir.File("Gen.pas"), unit);
    for (const std::string sort : {"yes", "foldcase"}) {
        ASSERT_EQ(Sh(Dir.Path(), Tembra() + " ctags --sort=" + sort + " Gen.pas"), 0);
        std::string command = "readtags -t tags " + std::string(sort == "foldcase" ? "-i " : "");
        for (const auto& n : names)
            command += " " + n;
        ASSERT_EQ(Sh(Dir.Path(), command + " > found"), 0);
        std::istringstream in(testing_support::ReadFile(Dir.File("found")));
        std::vector<std::string> found;
        for (std::string l; std::getline(in, l);)
            found.push_back(l.substr(0, l.find('\t')));
        EXPECT_EQ(found, names) << sort;
    }
}

} // namespace

namespace {

// Emacs goes to the byte the TAGS file gives and looks for the tag's text there first;
// only when it is not there does it search around, and then a longer name that begins
// with the same text may come first. In a CR LF unit the bytes must count every CR.
TEST(CtagsConsumersEmacs, APrefixOfALongerNameInACrLfUnit)
{
    if (!Have("emacs"))
        GTEST_SKIP() << "emacs is not installed";
    testing_support::TempDir dir;
    std::string unit = "unit Locks;\r\ninterface\r\ntype\r\n";
    for (int i = 0; i < 3000; ++i)
        unit += "  // a comment line that comes before the two declarations, number " + std::to_string(i) + "\r\n";
    unit += "  TLockerUse = class end;\r\n"; // line 3004
    for (int i = 0; i < 30; ++i)
        unit += "  // between them " + std::to_string(i) + "\r\n";
    unit += "  TLocker = class end;\r\n"; // line 3035
    unit += "implementation\r\nend.\r\n";
    testing_support::WriteFile(dir.File("Locks.pas"), unit);
    ASSERT_EQ(Sh(dir.Path(), Tembra() + " ctags -e Locks.pas"), 0);
    const std::string lisp =
        "(progn (setq tags-revert-without-query t large-file-warning-threshold nil)"
        " (visit-tags-table \"TAGS\")"
        " (let (r)"
        "  (dolist (name '(\"TLocker\" \"TLockerUse\"))"
        "   (with-current-buffer (find-tag-noselect name)"
        "    (push (format \"%s %d\" name (line-number-at-pos)) r)))"
        "  (with-temp-file \"out\" (insert (mapconcat 'identity (nreverse r) \"\\n\")))))";
    testing_support::WriteFile(dir.File("jump.el"), lisp);
    ASSERT_EQ(Sh(dir.Path(), "HOME=. emacs --batch -Q -l jump.el >emacs.log 2>&1"), 0)
        << testing_support::ReadFile(dir.File("emacs.log"));
    EXPECT_EQ(testing_support::ReadFile(dir.File("out")), "TLocker 3035\nTLockerUse 3004");
}

} // namespace
