// The ten bookmarks of one editor, 0 to 9: each a marker on its line, shown with its
// digit in the editor's bookmark margin, moving with its line as the text changes, and
// the column it was set at.
#pragma once

#include <QObject>

#include <array>

class QsciScintilla;

namespace app {

class Bookmarks : public QObject {
    Q_OBJECT
public:
    static constexpr int Count = 10;
    static constexpr int Margin = 1;
    static constexpr int FirstMarker = 0; // markers FirstMarker .. FirstMarker + 9

    explicit Bookmarks(QsciScintilla* editor);

    // Sets bookmark n at the cursor; takes it away when it stands on the cursor's line
    // already (a bookmark elsewhere moves here).
    void Toggle(int n);
    // Puts the cursor where bookmark n is; false when n is not set.
    bool GoTo(int n);
    // Bookmark n's line (0-based), -1 when it is not set.
    int LineOf(int n) const;
    // Widens the margin to the digits of the margin's font, as it is now zoomed.
    void FitMargin();

private:
    QsciScintilla* FEditor;
    std::array<int, Count> FHandles;
    std::array<int, Count> FColumns{};
};

} // namespace app
