/*
 * Builds the analysis of one unit and looks up tokens and steps in it. Analyse gives the parser
 * the source and an empty unit to fill, then calls Finish, which indexes the name steps by token
 * number. TokenAt turns a place into a token, and StepAt turns that token's Seq into a step, so
 * StepAt is of use only after Finish.
 */
#include "model/Analysis.h"

#include "model/Parser.h"

#include <algorithm>

namespace model {

TTokenPlace TAnalysis::TokenAt(uint32_t file, int line, int column) const
{
    TTokenPlace none;
    none.Seq = None;
    if (file >= Tokens.size())
        return none;
    const std::vector<TTokenPlace>& tokens = Tokens[file];
    // Finds the first token that starts after the place; the one before it is the answer. With
    // tokens at columns 1 and 5 of a line, column 4 gives the token at 1, even if that token has
    // already ended.
    const auto it = std::upper_bound(tokens.begin(), tokens.end(), std::make_pair(line, column),
                                     [](const std::pair<int, int>& place, const TTokenPlace& t) {
                                         return place.first < t.Line || (place.first == t.Line && place.second < t.Column);
                                     });
    if (it == tokens.begin())
        return none;
    return *(it - 1);
}

uint32_t TAnalysis::FileIndex(const std::string& path) const
{
    for (uint32_t i = 0; i < Source.Files.size(); ++i)
        if (Source.Files[i].Path == path)
            return i;
    return NoFile;
}

uint32_t TAnalysis::StepAt(uint32_t seq) const
{
    const auto it = std::lower_bound(FStepBySeq.begin(), FStepBySeq.end(), seq,
                                     [&](uint32_t step, uint32_t s) { return Steps[step].Seq < s; });
    if (it == FStepBySeq.end() || Steps[*it].Seq != seq)
        return None;
    return *it;
}

void TAnalysis::Finish()
{
    FStepBySeq.clear();
    for (uint32_t i = 0; i < Steps.size(); ++i)
        if (Steps[i].Kind == TStepKind::Name || Steps[i].Kind == TStepKind::Inherited)
            FStepBySeq.push_back(i);
    // The sort must be stable: of two steps with one Seq, the earlier in Steps then comes first,
    // and unique keeps the first.
    std::stable_sort(FStepBySeq.begin(), FStepBySeq.end(),
                     [&](uint32_t a, uint32_t b) { return Steps[a].Seq < Steps[b].Seq; });
    // A token named twice (a declaration's name is also a step of its chain) keeps its first step.
    FStepBySeq.erase(std::unique(FStepBySeq.begin(), FStepBySeq.end(),
                                 [&](uint32_t a, uint32_t b) { return Steps[a].Seq == Steps[b].Seq; }),
                     FStepBySeq.end());
}

std::shared_ptr<TAnalysis> Analyse(TSource source, bool steps)
{
    auto analysis = std::make_shared<TAnalysis>();
    auto unit = std::make_shared<TUnit>();
    analysis->Source = std::move(source);
    analysis->Unit = unit;
    parse::TParser(*analysis, *unit, steps).Run();
    analysis->Finish();
    return analysis;
}

} // namespace model
