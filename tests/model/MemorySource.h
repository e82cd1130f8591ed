// Files held in memory for the model's reader: what a test's units and include files
// say, without a disk.
#pragma once

#include "model/Source.h"

#include <map>
#include <string>

namespace model_testing {

class TMemoryFiles : public model::TSourceAccess {
public:
    std::map<std::string, std::string> Files; // by path

    bool ReadText(const std::string& path, std::string& text) const override
    {
        const auto it = Files.find(path);
        if (it == Files.end())
            return false;
        text = it->second;
        return true;
    }
    // In the including file's folder, as written or with ".inc" added.
    std::string FindInclude(const std::string& name, const std::string& dir) const override
    {
        for (const std::string& candidate : {dir + "/" + name, dir + "/" + name + ".inc"})
            if (Files.count(candidate))
                return candidate;
        return {};
    }
};

} // namespace model_testing
