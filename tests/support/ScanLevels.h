// Tests that run their code under every form of the byte searches (platform/ByteScan.h),
// each against what the plain form or a reference gives.
#pragma once

#include "platform/ByteScan.h"

#include <gtest/gtest.h>

#include <string>

namespace testing_support {

using platform::bytescan::TLevel;

// Uses a form of the byte searches while it lives.
class TScanLevel {
public:
    explicit TScanLevel(TLevel level) : FBefore(platform::bytescan::UseLevel(level)) {}
    ~TScanLevel() { platform::bytescan::UseLevel(FBefore); }
    TScanLevel(const TScanLevel&) = delete;
    TScanLevel& operator=(const TScanLevel&) = delete;

private:
    TLevel FBefore;
};

// A fixture TBase whose tests run once for each form: the test's parameter is in use
// while it runs, and a form this processor lacks is skipped, saying so.
template <class TBase = ::testing::Test>
class TAtEachScanLevel : public TBase, public ::testing::WithParamInterface<TLevel> {
protected:
    void SetUp() override
    {
        if (GetParam() > platform::bytescan::Widest())
            GTEST_SKIP() << "this build or processor has no " << platform::bytescan::LevelName(GetParam());
        FBefore = platform::bytescan::UseLevel(GetParam());
        TBase::SetUp();
    }
    void TearDown() override
    {
        TBase::TearDown();
        platform::bytescan::UseLevel(FBefore);
    }

private:
    TLevel FBefore = platform::bytescan::Level();
};

inline auto EachScanLevel() { return ::testing::Values(TLevel::Plain, TLevel::Sse2, TLevel::Avx2); }
inline std::string ScanLevelName(const ::testing::TestParamInfo<TLevel>& info)
{
    return platform::bytescan::LevelName(info.param);
}

} // namespace testing_support
