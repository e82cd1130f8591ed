// Places in fixture units named by the text around them: "Shape.|Draw(FCanvas)"
// is the place of the "|" in the one line of the file that holds that text, so a
// table of cases reads as code and no case breaks when a line is added above it.
#pragma once

#include "model/Workspace.h"

#include <string>

namespace model_testing {

struct TPlace {
    std::string Path;
    int Line = 0;
    int Column = 0;
};

// The place of the "|" of pattern in the file (its only occurrence; a pattern that is
// found twice or not at all fails the test that asked and gives Line 0).
TPlace PlaceOf(const std::string& path, const std::string& pattern);

// "File.pas:12:5": a place, or a span's start, for messages.
std::string Show(const TPlace& p);
std::string Show(const model::TSpan& s);

// The fixture workspace's folder, and a file in it.
std::string Fixtures();
std::string Fixture(const std::string& relative);

// Whether FPC's sources are installed, which some cases resolve into.
bool HaveFpcSource();

} // namespace model_testing
