// The loader's error paths, with libraries that are missing or go wrong on purpose.
// Loading the real add-in is shown in tests/addin/core.
#include "host/headless/HeadlessHost.h"
#include "host/kit/ExpertLoader.h"
#include "host/kit/HostObjects.h"
#include "platform/Exceptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

std::string LoadError(kit::ExpertLoader& loader, const std::string& path)
{
    try {
        loader.Load(path);
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return "no error";
}

TEST(ExpertLoader, MissingLibraryIsAClearError)
{
    headless::Host host;
    kit::ExpertLoader loader(host.Services(), host.Menu());
    const std::string path = std::string(KIT_FIXTURE_DIR) + "/NoSuchExpert.so";
    EXPECT_THAT(LoadError(loader, path),
        AllOf(HasSubstr("Cannot load expert " + path + ": "), HasSubstr("No such file or directory")));
    EXPECT_TRUE(loader.Experts().empty());
}

TEST(ExpertLoader, LibraryWithoutTheEntryPointIsAClearError)
{
    headless::Host host;
    kit::ExpertLoader loader(host.Services(), host.Menu());
    const std::string path = std::string(KIT_FIXTURE_DIR) + "/libkit_fixture_noexport.so";
    EXPECT_THAT(LoadError(loader, path), AllOf(HasSubstr("Cannot load expert " + path + ": no entry point INITEXPERT0017"),
                                            HasSubstr("undefined symbol: INITEXPERT0017")));
    EXPECT_TRUE(loader.Experts().empty());
}

TEST(ExpertLoader, FailedStartTakesDownWhatItMade)
{
    headless::Host host;
    const int liveBefore = kit::LiveHostObjects();
    ::unsetenv("KIT_FIXTURE_TERMINATED");
    kit::ExpertLoader loader(host.Services(), host.Menu());
    const std::string path = std::string(KIT_FIXTURE_DIR) + "/libkit_fixture_failing.so";
    EXPECT_EQ(LoadError(loader, path), "Expert " + path + " failed to start: Settings store broken");
    EXPECT_STREQ(std::getenv("KIT_FIXTURE_TERMINATED"), "1") << "its termination routine ran";
    // The item it inserted holds a handler of the closed library: it must be gone.
    EXPECT_EQ(host.Menu().Find("HalfMadeItem"), nullptr);
    EXPECT_EQ(host.Menu().Find("EditMenu")->Children().size(), 2u);
    EXPECT_TRUE(loader.Experts().empty());
    EXPECT_EQ(kit::LiveHostObjects(), liveBefore);
    loader.UnloadAll(); // nothing left to take down
}

} // namespace
