// A headless host with one expert on it, for the editor commands. ToolServices points
// at the host while a test runs; the host's live objects must be back at their count
// when the test ends, and after every command run through Run.
#pragma once

#include "addin/core/AExpert.h"
#include "addin/settings/ExpReg.h"
#include "addin/templates/TmplList.h"
#include "host/headless/HeadlessHost.h"
#include "host/kit/HostObjects.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace sdk {
inline void PrintTo(const TEditPos& pos, std::ostream* os) { *os << "(Col " << pos.Col << ", Line " << pos.Line << ")"; }
} // namespace sdk

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FStart = kit::LiveHostObjects();
        testing_support::SetExeDir(Dir.Path());
        Host = std::make_unique<headless::Host>();
        addin::ToolServices = Host->Services();
        testing_support::ClearMessages();
    }

    void TearDown() override
    {
        if (FExpert)
            FExpert->Release();
        FExpert = nullptr;
        addin::ToolServices = nullptr;
        Host.reset();
        EXPECT_EQ(kit::LiveHostObjects(), FStart) << "host objects left alive";
    }

    // The expert, made on first use (its first template load finds no table here, so
    // the message of that load is cleared).
    addin::TEditHeaderExpert& Expert()
    {
        if (!FExpert) {
            FExpert = new addin::TEditHeaderExpert();
            testing_support::ClearMessages();
        }
        return *FExpert;
    }

    // Runs a command and checks that it released every host object it obtained.
    void Run(const std::function<void()>& command)
    {
        Expert();
        const int before = kit::LiveHostObjects();
        try {
            command();
        } catch (...) {
            EXPECT_EQ(kit::LiveHostObjects(), before) << "host objects left alive by a failing command";
            throw;
        }
        EXPECT_EQ(kit::LiveHostObjects(), before) << "host objects left alive by the command";
    }

    void SetTemplates(std::initializer_list<addin::TTemplateItemRec> items)
    {
        Expert().Templates->ClearTemplates();
        for (const auto& item : items)
            Expert().Templates->AddTemplate(item);
    }

    static void SetAuthor(const std::string& name, const std::string& tag)
    {
        addin::TExpRegistry settings;
        settings.WriteAuthor(name);
        settings.WriteAuthorTag(tag);
    }

    // Stores name as an integer, which the store refuses to read as text.
    static void StoreWrongType(const std::string& name)
    {
        addin::TExpRegistry settings;
        ASSERT_TRUE(settings.OpenKey(addin::TExpRegistry::KeyPath, true));
        settings.WriteInteger(name, 5);
    }
    static void DropValue(const std::string& name)
    {
        addin::TExpRegistry settings;
        if (settings.OpenKey(addin::TExpRegistry::KeyPath, false))
            settings.DeleteValue(name);
    }

    // A unit of n lines "line 1" .. "line n", CR LF between them.
    static std::string Lines(int n)
    {
        std::string text;
        for (int i = 1; i <= n; ++i)
            text += "line " + std::to_string(i) + (i < n ? "\r\n" : "");
        return text;
    }

    testing_support::TempDir Dir;
    std::unique_ptr<headless::Host> Host;

private:
    addin::TEditHeaderExpert* FExpert = nullptr;
    int FStart = 0;
};
