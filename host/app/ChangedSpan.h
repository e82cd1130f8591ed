// The part of a text that changes went over, from the editor's notices before each
// change (a position and a length are all such a notice holds): its bounds in the text
// as it is after the changes, a superset of what changed.
#pragma once

#include <Qsci/qsciscintillabase.h>

#include <algorithm>

namespace app {

class ChangedSpan {
public:
    // type: the notice's flags; an insertion or deletion of length bytes at position.
    void Note(int type, long position, long length)
    {
        if (type & QsciScintillaBase::SC_MOD_BEFOREINSERT) {
            if (FLast >= position)
                FLast += length;
            FFirst = FLast < 0 ? position : std::min(FFirst, position);
            FLast = std::max(FLast, position + length);
        } else if (type & QsciScintillaBase::SC_MOD_BEFOREDELETE) {
            if (FLast > position)
                FLast = std::max(position, FLast - length);
            FFirst = FLast < 0 ? position : std::min(FFirst, position);
            FLast = std::max(FLast, position);
        }
    }
    bool Any() const { return FLast >= 0; }
    long First() const { return FFirst; }
    long Last() const { return FLast; }
    void Clear()
    {
        FFirst = 0;
        FLast = -1;
    }

private:
    long FFirst = 0;
    long FLast = -1;
};

} // namespace app
