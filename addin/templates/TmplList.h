// The template list: the expert's in-memory copy of the template table.
#pragma once

#include <string>
#include <vector>

namespace addin {

struct TTemplateItemRec {
    std::string Key;
    std::string Template; // lines separated by CR LF
};

class TTemplateList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    void ClearTemplates() { FItems.clear(); }
    // Appends a copy; returns its index.
    int AddTemplate(const TTemplateItemRec& item);
    // Raises EListError "List index out of bounds (%d)" outside 0..Count-1.
    void GetTemplate(int index, TTemplateItemRec& item) const;
    // Index of the first item whose key equals key byte for byte; -1 when none.
    int IndexOfKey(const std::string& key) const;

private:
    std::vector<TTemplateItemRec> FItems;
};

} // namespace addin
