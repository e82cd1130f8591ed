// The host's file view reaches the add-in's copy of the platform through an object
// below the QApplication, for as long as that object lives.
#include "platform/qt/HostFileView.h"

#include "platform/TextFile.h"
#include "tests/support/Support.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <string>

namespace {

std::string FirstLine(const std::string& path)
{
    platform::TTextFileReader reader(path);
    std::string line;
    reader.ReadLine(line);
    return line;
}

TEST(HostFileView, TheHostsObjectBecomesTheFileViewWhileItLives)
{
    testing_support::TempDir dir;
    const std::string unit = dir.Write("Unit.pas", "unit Bytes;\r\n");
    struct Restore {
        platform::TFileView Old;
        ~Restore() { platform::SetFileView(std::move(Old)); }
    } restore{platform::SetFileView([](const std::string&, std::string& text) {
        text = "unit Before;\r\n";
        return true;
    })};

    platform::qt::InstallHostFileView();
    EXPECT_EQ(FirstLine(unit), "unit Before;") << "without a host's object the view stays as it was";

    auto* object = new platform::qt::TFileViewObject(qApp, [&unit](const std::string& fileName, std::string& text) {
        if (fileName != unit)
            return false;
        text = "unit Host;\r\n";
        return true;
    });
    platform::qt::InstallHostFileView();
    EXPECT_EQ(FirstLine(unit), "unit Host;");
    EXPECT_EQ(FirstLine(dir.Write("Other.pas", "unit Other;\r\n")), "unit Other;");

    delete object;
    EXPECT_EQ(FirstLine(unit), "unit Bytes;") << "once the host's object is gone the file is read as it is";
}

} // namespace
