// Read errors in the middle of a unit file, made by the read() of ReadFault.c that is
// linked into this program: every reader of unit files reports the error with its
// cause, and none hands on a short list as if it were the whole unit.
#include "addin/analysis/RefPrsr.h"
#include "addin/analysis/TagPrsr.h"
#include "addin/templates/GetSSVer.h"
#include "addin/ui/TagBrws.h"
#include "addin/ui/TagBrwsList.h"
#include "platform/Exceptions.h"
#include "platform/FileRead.h"
#include "platform/TextFile.h"
#include "tests/addin/ui/BrowserTestSupport.h"
#include "tests/addin/core/CommandFixture.h"
#include "tests/faults/LargeUnit.h"
#include "tests/faults/ReadFault.h"

#include <QTest>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace addin;
using fault_test::TReadFault;
using platform::TTextFileReader;

constexpr long long KiB = 1024;

// What a way of reading gave before it stopped, and the error it stopped with ("" for
// none).
struct TReadResult {
    std::vector<std::string> Lines;
    std::string Error;
};

TReadResult ReadAll(const std::string& path, const std::function<bool(TTextFileReader&, std::string&)>& next,
    std::string_view watch = {})
{
    TReadResult result;
    try {
        TTextFileReader reader(path);
        reader.Watch(watch);
        std::string line;
        while (next(reader, line))
            result.Lines.push_back(line);
    } catch (const platform::EInOutError& e) {
        result.Error = e.Message();
    }
    return result;
}

TEST(ReaderReadFault, EveryWayOfReadingStopsWithTheErrorAfterTheLinesReadWhole)
{
    testing_support::TempDir dir;
    const std::string path = dir.File("Large.pas");
    const std::vector<std::string> unit = fault_test::LargeUnitLines();
    std::vector<std::string> withLongLine(unit.begin(), unit.begin() + 2000);
    withLongLine.push_back("{ " + std::string(300 * KiB, 'x') + " Paint }");
    withLongLine.push_back("end.");

    struct Case {
        const char* what;
        std::vector<std::string> lines; // each followed by CR LF
        std::string tail;               // after the lines: nothing, or from a Ctrl-Z on
        long long after;                // bytes read before the fault
        bool fails;
        // Read whole: a file that gives all its bytes to the one read sized by it has
        // ended, and the read that would say so is never made.
        bool wholeFails = fails;
    } cases[] = {
        {"at the first read", unit, "", 0, true},
        {"right after a whole buffer", unit, "", 128 * KiB, true},
        {"in the middle of a line", unit, "", 200 * KiB + 7, true},
        {"between a CR and its LF", unit, "", static_cast<long long>(fault_test::Joined({unit[0]}).size()) - 1, true},
        {"where the end of the file would be read", unit, "", static_cast<long long>(fault_test::Joined(unit).size()),
            true, false},
        {"in a line longer than the buffer", withLongLine, "", 200 * KiB, true},
        {"behind a Ctrl-Z, which ends the file first", {unit.begin(), unit.begin() + 100}, "\x1a" + std::string(200 * KiB, 'z'),
            150 * KiB, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = fault_test::Joined(c.lines) + c.tail;
        testing_support::WriteFile(path, bytes);
        // Given are the lines whose CR was read before the fault, and no other.
        std::vector<std::string> whole, wholeWithPaint;
        long long end = 0;
        for (const std::string& line : c.lines) {
            end += static_cast<long long>(line.size());
            if (end >= c.after && c.fails)
                break;
            whole.push_back(line);
            if (line.find("Paint") != std::string::npos)
                wholeWithPaint.push_back(line);
            end += 2;
        }
        const std::string error = c.fails ? "Disk read error" : "";

        TReadFault fault(path, c.after);
        TReadResult r = ReadAll(path, [](TTextFileReader& reader, std::string& line) { return reader.ReadLine(line); });
        EXPECT_EQ(r.Error, error) << "ReadLine";
        EXPECT_TRUE(r.Lines == whole) << "ReadLine gave " << r.Lines.size() << " lines of " << whole.size();

        r = ReadAll(
            path,
            [](TTextFileReader& reader, std::string& line) {
                std::string_view view;
                if (reader.Eof() || !reader.ReadLine(view))
                    return false;
                line.assign(view);
                return true;
            },
            "Paint");
        EXPECT_EQ(r.Error, error) << "Eof and ReadLine";
        EXPECT_TRUE(r.Lines == whole) << "Eof and ReadLine gave " << r.Lines.size() << " lines of " << whole.size();

        r = ReadAll(path, [](TTextFileReader& reader, std::string& line) {
            std::string_view view;
            long long count = 0;
            if (!reader.ReadLineContaining("Paint", view, count))
                return false;
            line.assign(view);
            return true;
        });
        EXPECT_EQ(r.Error, error) << "ReadLineContaining";
        EXPECT_TRUE(r.Lines == wholeWithPaint)
            << "ReadLineContaining gave " << r.Lines.size() << " lines of " << wholeWithPaint.size();

        // Read whole, the text is all there is up to a Ctrl-Z, or the error: never a part.
        std::string all;
        try {
            platform::ReadWholeText(path, all);
            EXPECT_FALSE(c.wholeFails) << "ReadWholeText gave " << all.size() << " bytes";
            EXPECT_TRUE(all == bytes.substr(0, bytes.find('\x1a')))
                << "ReadWholeText gave " << all.size() << " bytes of " << bytes.size();
        } catch (const platform::EInOutError& e) {
            EXPECT_TRUE(c.wholeFails) << "ReadWholeText";
            EXPECT_EQ(e.Message(), "Disk read error") << "ReadWholeText";
            EXPECT_TRUE(all.empty()) << "ReadWholeText kept " << all.size() << " bytes";
        }
    }
}

// A file that is no unit (a tags file) is read past a Ctrl-Z, and only as far as the
// caller asks: a fault beyond that is never met; one before it raises, nothing kept.
TEST(ReaderReadFault, AWholeReadForTheStartOnly)
{
    testing_support::TempDir dir;
    std::string bytes;
    while (bytes.size() < 2 * 1024 * KiB)
        bytes += "!_TAG_LINE\t\x1a" + std::to_string(bytes.size()) + "\t/x/\n";
    const std::string path = dir.Write("tags", bytes);
    platform::TWholeRead past;
    past.StopAtCtrlZ = false;
    std::string all;
    platform::ReadWhole(path, all, past);
    EXPECT_EQ(all, bytes);
    platform::ReadWholeText(path, all);
    EXPECT_EQ(all, bytes.substr(0, bytes.find('\x1a')));

    struct Case {
        size_t wanted;    // bytes the caller asks for
        long long fault;  // where reading fails
        bool fails;
    } cases[] = {{1000, 1024 * KiB, false}, {600 * KiB, 1024 * KiB, false}, {1500 * KiB, 1024 * KiB, true},
                 {1000, 100, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        const TReadFault fault(path, c.fault);
        platform::TWholeRead start = past;
        size_t asked = 0;
        start.Enough = [&](std::string_view read, size_t from) {
            EXPECT_EQ(from, asked) << "each read's bytes follow the last's";
            EXPECT_EQ(read, std::string_view(bytes).substr(0, read.size()));
            asked = read.size();
            return read.size() >= c.wanted;
        };
        std::string got = "old";
        try {
            platform::ReadWhole(path, got, start);
            EXPECT_FALSE(c.fails) << "gave " << got.size() << " bytes";
            EXPECT_GE(got.size(), c.wanted);
            EXPECT_LT(got.size(), bytes.size());
            EXPECT_EQ(got, bytes.substr(0, got.size()));
        } catch (const platform::EInOutError& e) {
            EXPECT_TRUE(c.fails);
            EXPECT_EQ(e.Message(), "Disk read error");
            EXPECT_TRUE(got.empty());
        }
    }
}

TEST(ReaderReadFault, TheScannerTheFinderAndTheVersionLookupRaiseIt)
{
    testing_support::TempDir dir;
    const std::string path = dir.File("Large.pas");
    testing_support::WriteFile(path, fault_test::LargeUnit());
    const TReadFault fault(path, 128 * KiB + 100);
    const std::pair<const char*, std::function<void()>> readers[] = {
        {"ParseDeclarations", [&] {
             analysis::TTagList tags, bodies;
             analysis::ParseDeclarations(path, tags, bodies);
         }},
        {"FindReferences", [&] {
             analysis::TTagList refs;
             analysis::FindReferences(path, "Paint", refs);
         }},
        // No line of the unit carries a version, so the lookup reads on into the fault.
        {"GetSSVersion", [&] { GetSSVersion(path); }},
    };
    for (const auto& [what, read] : readers) {
        try {
            read();
            ADD_FAILURE() << what << " read a short unit without an error";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Message(), "Disk read error") << what;
        }
    }
}

// The commands inside the editor: the error reaches the user (the host shows what
// leaves a command; the browser shows what its own handlers meet), never a short list.
class CommandReadFaultTest : public CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        FPath = Dir.File("Large.pas");
        testing_support::WriteFile(FPath, fault_test::LargeUnit());
        Host->OpenDocument(FPath, fault_test::LargeUnit());
        // The cursor on "Paint" of its declaration, the view at the top.
        Host->SetCursor(FPath, {16, fault_test::PaintLine});
        Host->SetTop(FPath, {1, 1});
    }

    std::string FPath;
};

TEST_F(CommandReadFaultTest, BrowseTagsShowsTheErrorAndNoWindow)
{
    const TReadFault fault(FPath, 128 * KiB + 100);
    browser_test::ModalScript never([](TFrmTagBrowser& f) {
        ADD_FAILURE() << "a window opened on a short list";
        f.reject();
    });
    try {
        Run([&] { Expert().BrowseTagsClick(); });
        ADD_FAILURE() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Message(), "Disk read error");
    }
    EXPECT_FALSE(never.Ran);
    EXPECT_EQ(Host->Cursor(FPath), (sdk::TEditPos{16, fault_test::PaintLine}));
    EXPECT_EQ(Host->Top(FPath), (sdk::TEditPos{1, 1}));
}

TEST_F(CommandReadFaultTest, TheReferenceListShowsTheErrorAndLeadsToNoLineOfAShortList)
{
    browser_test::ModalScript modal([&](TFrmTagBrowser& f) {
        ASSERT_EQ(f.lbxTags->SelectedRow(), 1); // Paint
        QTest::keyClick(f.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
        const int paintRefs = fault_test::LargeUnitRoutines / 2;
        ASSERT_EQ(f.RefItems.Count(), paintRefs);
        {
            // Erase's references, listed on its selection, cannot be read whole.
            const TReadFault fault(FPath, 128 * KiB + 100);
            const QRect erase = f.lbxTags->visualRect(f.lbxTags->model()->index(2, 0));
            QTest::mouseClick(f.lbxTags->viewport(), Qt::LeftButton, Qt::NoModifier, erase.center());
        }
        ASSERT_EQ(f.lbxTags->SelectedRow(), 2);
        EXPECT_EQ(testing_support::Messages(), std::vector<std::string>{"error:Disk read error"});
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.lbxReferences->model()->rowCount(), paintRefs); // the rows shown stay
        EXPECT_EQ(f.RefItems.Count(), 0); // and stand for no line
        // Enter on a reference row picks no line of Erase's short list: the tag's own.
        f.lbxReferences->setFocus();
        f.lbxReferences->setCurrentIndex(f.lbxReferences->model()->index(0, 0));
        QTest::keyClick(f.lbxReferences, Qt::Key_Return);
    });
    Run([&] { Expert().BrowseTagsClick(); });
    EXPECT_TRUE(modal.Ran);
    EXPECT_EQ(Host->Cursor(FPath), (sdk::TEditPos{1, fault_test::EraseLine}));
}

TEST_F(CommandReadFaultTest, AVersionStampWhoseHistoryCannotBeReadLeavesTheBufferAsItWas)
{
    SetTemplates({{"ver", "VERSION"}});
    const std::string before = fault_test::LargeUnit() + "ver";
    Host->OpenDocument(FPath, before);
    const int lastLine = static_cast<int>(fault_test::LargeUnitLines().size()) + 1;
    Host->SetCursor(FPath, {4, lastLine});
    const TReadFault fault(FPath, 128 * KiB + 100);
    try {
        Run([&] { Expert().ApplyTemplateClick(); });
        ADD_FAILURE() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Message(), "Disk read error");
    }
    EXPECT_TRUE(Host->Text(FPath) == before);
    EXPECT_EQ(Host->UndoCount(FPath), 0);
    EXPECT_EQ(Host->Cursor(FPath), (sdk::TEditPos{4, lastLine}));
}

} // namespace
