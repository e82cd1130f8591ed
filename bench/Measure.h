// What the language benchmarks share to measure: percentiles, a process's resident
// memory, a file's bytes and the places of a text in a generated unit.
#pragma once

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench_measure {

// The value below which the share p of the values falls (p in 0..1).
inline double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The resident memory of the process pid ("self" for this one) in KiB; 0 when unknown.
inline long ResidentKiB(const std::string& pid = "self")
{
    std::ifstream status("/proc/" + pid + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TPlace {
    int Line, Column;
};

// The places of needle in text, counted from base (0 or 1), at most limit of them
// spread evenly over the text.
inline std::vector<TPlace> PlacesOf(const std::string& text, const std::string& needle, size_t limit, int base)
{
    std::vector<TPlace> all;
    int line = base;
    size_t lineStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        } else if (text.compare(i, needle.size(), needle) == 0) {
            all.push_back({line, static_cast<int>(i - lineStart) + base});
        }
    }
    std::vector<TPlace> some;
    const size_t step = std::max<size_t>(1, all.size() / std::max<size_t>(limit, 1));
    for (size_t i = 0; i < all.size() && some.size() < limit; i += step)
        some.push_back(all[i]);
    return some;
}

} // namespace bench_measure
