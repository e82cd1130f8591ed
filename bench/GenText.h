// What the benchmarks' input generators share: a small fixed random generator, so the
// same arguments always give the same bytes whatever the library, and the pieces of
// Pascal text they both make from word lists.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench_gen {

// xorshift64
class TRandom {
public:
    explicit TRandom(uint64_t seed) : FState(seed) {}
    uint32_t Next()
    {
        FState ^= FState << 13;
        FState ^= FState >> 7;
        FState ^= FState << 17;
        return static_cast<uint32_t>(FState >> 16);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    bool Chance(int inN) { return Below(inN) == 0; }
    template <class T> const T& Pick(const std::vector<T>& v) { return v[static_cast<size_t>(Below(static_cast<int>(v.size())))]; }

private:
    uint64_t FState;
};

// The nouns and verbs of the business units the generators write.
inline const std::vector<std::string> LedgerNouns = {"Customer", "Invoice", "Ledger", "Account", "Order",
                                                     "Stock", "Report", "Journal", "Payment", "Supplier",
                                                     "Budget", "Voucher", "Period", "Batch"};
inline const std::vector<std::string> LedgerVerbs = {"Load", "Save", "Post", "Refresh", "Validate", "Find", "Print",
                                                     "Export", "Import", "Close", "Open", "Compute", "Apply",
                                                     "Clear"};

// Writes text to the file at path; false when it could not be written whole.
inline bool WriteFile(const std::string& path, const std::string& text)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

// n words of vocabulary, separated by blanks.
inline std::string Sentence(TRandom& r, const std::vector<std::string>& vocabulary, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? " " : "") + r.Pick(vocabulary);
    return s;
}

// A routine's name: a verb, a noun and a number below 100 ("PostLedger42").
inline std::string RoutineName(TRandom& r, const std::vector<std::string>& verbs, const std::vector<std::string>& nouns)
{
    std::string name = r.Pick(verbs);
    name += r.Pick(nouns);
    name += std::to_string(r.Below(100));
    return name;
}

// Up to three parameters without their brackets ("const ALedger: Integer; AOrder: string").
inline std::string ParamList(TRandom& r, const std::vector<std::string>& nouns, const std::vector<std::string>& types)
{
    std::string p;
    for (int i = 0, n = r.Below(4); i < n; ++i) {
        p += i ? "; " : "";
        p += r.Chance(3) ? "const " : "";
        p += "A" + r.Pick(nouns);
        p += ": " + r.Pick(types);
    }
    return p;
}

} // namespace bench_gen
