// The Debian package as a distribution would ship it (made by cpack, the ctest fixture
// dist_package_build): its name and Depends, its files under /usr, its programs run from
// a scratch root it was unpacked into (dpkg -x), and its maintainer scripts making and
// purging the template table.
#include "tembra/Version.h"
#include "tests/support/Shell.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;
using testing_support::Quote;
using testing_support::Shell;
using testing_support::TRun;

namespace {

class Package : public ::testing::Test {
protected:
    static std::string Deb() { return std::string(TEMBRA_PACKAGE_DIR) + "/tembra_" + tembra::Version + "_amd64.deb"; }

    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(Deb())) << Deb() << " is made by the ctest fixture dist_package_build";
        const TRun unpack = Shell("dpkg -x " + Quote(Deb()) + " " + Quote(FRoot.Path()));
        ASSERT_EQ(unpack.Status, 0) << unpack.Err;
    }

    std::string Root(const std::string& path) const { return FRoot.Path() + path; }

    // A program of the unpacked package, without a display or the user's settings.
    TRun Program(const std::string& path, const std::string& args) const
    {
        return Shell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME=" +
                     Quote(FHome.File("config")) + " XDG_RUNTIME_DIR=" + Quote(FHome.Path()) + " " +
                     Quote(Root(path)) + " " + args);
    }

    testing_support::TempDir FRoot, FHome;
};

TEST_F(Package, IsNamedByItsVersionAndDependsOnWhatItsProgramsLoad)
{
    const TRun fields = Shell("dpkg-deb -f " + Quote(Deb()) + " Package Version Architecture");
    EXPECT_EQ(fields.Out, std::string("Package: tembra\nVersion: ") + tembra::Version + "\nArchitecture: amd64\n");
    const TRun depends = Shell("dpkg-deb -f " + Quote(Deb()) + " Depends");
    ASSERT_EQ(depends.Status, 0) << depends.Err;
    // Found by dpkg-shlibdeps in the programs and the add-in, and the SQLite driver
    // Qt loads as a plugin.
    for (const char* package : {"libc6 (>= ", "libstdc++6 (>= ", "libqt6core6 (>= ", "libqt6widgets6 (>= ",
             "libqt6sql6 (>= ", "libqscintilla2-qt6-", "libqt6sql6-sqlite"})
        EXPECT_NE(depends.Out.find(package), std::string::npos) << package << " in " << depends.Out;
    const TRun control = Shell("dpkg-deb -I " + Quote(Deb()));
    for (const char* script : {" postinst ", " postrm "})
        EXPECT_NE(control.Out.find(script), std::string::npos) << control.Out;
}

TEST_F(Package, InstallsUnderUsrInTheEditorsLayout)
{
    const TRun list = Shell("dpkg-deb -c " + Quote(Deb()) + " | awk '{ print $6 $7 $8 }'");
    ASSERT_EQ(list.Status, 0) << list.Err;
    for (const char* entry : {"./usr/bin/tembra\n", "./usr/bin/tembra-ide->../lib/tembra/tembra-ide\n",
             "./usr/lib/tembra/tembra-ide\n", "./usr/lib/tembra/TEMBRA.so\n",
             "./usr/lib/tembra/Tembra.db->/var/lib/tembra/Tembra.db\n", "./usr/share/applications/tembra-ide.desktop\n",
             "./usr/share/icons/hicolor/scalable/apps/tembra-ide.svg\n",
             "./usr/share/icons/hicolor/48x48/apps/tembra-ide.png\n",
             "./usr/share/icons/hicolor/256x256/apps/tembra-ide.png\n",
             "./usr/share/metainfo/org.example.tembra.metainfo.xml\n", "./usr/share/man/man1/tembra.1.gz\n",
             "./usr/share/man/man1/tembra-ide.1.gz\n", "./usr/share/bash-completion/completions/tembra\n",
             "./usr/share/zsh/vendor-completions/_tembra\n",
             "./usr/share/doc/tembra/README.md\n", "./usr/share/doc/tembra/copyright\n",
             "./usr/share/doc/tembra/changelog.gz\n", "./usr/share/lintian/overrides/tembra\n"})
        EXPECT_NE(list.Out.find(entry), std::string::npos) << entry << list.Out;
    std::istringstream lines(list.Out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_EQ(line.rfind("./usr/", 0), 0u) << line;
    for (const char* program : {"/usr/bin/tembra", "/usr/lib/tembra/tembra-ide", "/usr/lib/tembra/TEMBRA.so"}) {
        const TRun file = Shell("file -b " + Quote(Root(program)));
        EXPECT_NE(file.Out.find(", stripped"), std::string::npos) << program << ": " << file.Out;
        // The compiler's notes go with the symbols.
        const TRun sections = Shell("readelf -S -W " + Quote(Root(program)));
        EXPECT_EQ(sections.Out.find(" .comment "), std::string::npos) << program;
    }
}

// The package as Debian's checker sees it: no error, no warning, nothing pedantic; what
// it is told to accept is in the package's overrides, each with its reason.
TEST_F(Package, LintianFindsNothingWrong)
{
    if (Shell("command -v lintian").Status != 0)
        GTEST_SKIP() << "lintian is not installed (tools/install-deps installs it)";
    const TRun lintian = Shell("lintian --pedantic -E --fail-on error,warning,pedantic,experimental " + Quote(Deb()));
    EXPECT_EQ(lintian.Status, 0) << lintian.Out << lintian.Err;
    std::istringstream lines(lintian.Out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.rfind("I: ", 0) == 0 || line.rfind("N: ", 0) == 0) << line;
}

// What the package says of itself: its changelog is that of the version it holds, in
// Debian's form; its copyright file is in the machine-readable form; the control file
// files it where Debian files other IDEs.
TEST_F(Package, ItsChangelogCopyrightAndControlFieldsAreDebians)
{
    const std::string changelog = FHome.File("changelog");
    ASSERT_EQ(Shell("gzip -dc " + Quote(Root("/usr/share/doc/tembra/changelog.gz")) + " > " + Quote(changelog)).Status, 0);
    const TRun version = Shell("dpkg-parsechangelog -l " + Quote(changelog) + " -S Version");
    EXPECT_EQ(version.Status, 0) << version.Err;
    EXPECT_EQ(version.Out, std::string(tembra::Version) + "\n");
    // Compressed the reproducible way, at the most compression: no file name (flag 8)
    // and no time (bytes 4 to 7) in the header; the manual pages alike.
    for (const char* gz : {"/usr/share/doc/tembra/changelog.gz", "/usr/share/man/man1/tembra.1.gz",
             "/usr/share/man/man1/tembra-ide.1.gz"}) {
        const std::string bytes = testing_support::ReadFile(Root(gz));
        ASSERT_GT(bytes.size(), 10u) << gz;
        EXPECT_EQ(bytes.substr(0, 3), "\x1f\x8b\x08") << gz;
        EXPECT_EQ(bytes[3] & 0x08, 0) << gz;
        EXPECT_EQ(bytes.substr(4, 4), std::string(4, '\0')) << gz;
        EXPECT_EQ(bytes[8], 2) << gz << ": the most compression";
    }

    const std::string copyright = testing_support::ReadFile(Root("/usr/share/doc/tembra/copyright"));
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    EXPECT_NE(copyright.find("\nFiles: *\n"), std::string::npos);

    const TRun fields = Shell("dpkg-deb -f " + Quote(Deb()) + " Section Priority");
    EXPECT_EQ(fields.Out, "Section: devel\nPriority: optional\n");
    EXPECT_EQ(testing_support::ReadFile(Root("/usr/share/doc/tembra/README.md")),
        testing_support::ReadFile(testing_support::SourcePath("README.md")));
}

TEST_F(Package, ItsProgramsRunFromAScratchRoot)
{
    TRun r = Program("/usr/bin/tembra", "--version");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, std::string("tembra ") + tembra::Version + "\n");

    r = Program("/usr/bin/tembra", "tags " + Quote(testing_support::SourcePath("data/samples/Demo.pas")));
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out.rfind("tag\t", 0), 0u) << r.Out;
    EXPECT_NE(r.Out.find("tag\t6\t1\t0\tTFoo = class(TObject)\n"), std::string::npos) << r.Out;

    r = Program("/usr/bin/tembra-ide", "--version");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, std::string("tembra-ide ") + tembra::Version + "\n");

    // Unpacked without its postinst, the table's link leads nowhere: the message says
    // where it leads and what makes the table there.
    if (fs::exists("/var/lib/tembra/Tembra.db"))
        return; // this machine has the package's table: the link leads to it
    r = Program("/usr/bin/tembra", "templates list");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "tembra templates list: " + Root("/usr/lib/tembra/Tembra.db")
        + " is a symbolic link to /var/lib/tembra/Tembra.db, which does not exist (tembra templates init "
          "/var/lib/tembra makes it)\n");
}

// The package's postinst makes the table from the starter templates only when none is
// there; purging the package takes it away, a plain removal keeps it.
TEST_F(Package, PostinstMakesTheTableOnceAndPurgeTakesItAway)
{
    testing_support::TempDir control;
    ASSERT_EQ(Shell("dpkg-deb -e " + Quote(Deb()) + " " + Quote(control.Path())).Status, 0);
    const auto script = [&](const char* name, const char* action) {
        const TRun r = Shell("DPKG_ROOT=" + Quote(FRoot.Path()) + " sh " + Quote(control.File(name)) + " " + action);
        EXPECT_EQ(r.Status, 0) << name << " " << action << ": " << r.Err;
    };
    const std::string table = Root("/var/lib/tembra/Tembra.db");

    script("postinst", "configure");
    ASSERT_TRUE(fs::is_regular_file(table));
    const TRun list = Program("/usr/bin/tembra", "templates list " + Quote(Root("/var/lib/tembra")));
    EXPECT_EQ(list.Status, 0) << list.Err;
    EXPECT_EQ(list.Out.rfind("beg\tbegin\n", 0), 0u) << list.Out;

    testing_support::WriteFile(table, "templates the administrator changed");
    script("postinst", "configure"); // an upgrade
    EXPECT_EQ(testing_support::ReadFile(table), "templates the administrator changed");

    script("postrm", "remove");
    EXPECT_TRUE(fs::exists(table));
    script("postrm", "purge");
    EXPECT_FALSE(fs::exists(table));
    EXPECT_FALSE(fs::exists(Root("/var/lib/tembra")));
}

} // namespace
