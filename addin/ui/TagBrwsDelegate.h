// Measuring and drawing the rows of the tag browser. Class lines are twice as high and
// bold, 8 pixels down; a row's background tells its class section; routines and
// properties carry a four-letter prefix so that, in a fixed-pitch font, their names
// line up in one column.
#pragma once

#include "addin/analysis/TagLst.h"

#include <QColor>
#include <QStyledItemDelegate>

#include <cstdint>

namespace addin {

class TTagListModel;

// The five colour settings, as the platform's 00BBGGRR values.
struct TBrowserColors {
    int32_t Event = 0x00FFFFFF;
    int32_t Published = 0x00FFFFFF;
    int32_t Public = 0x00FFFFFF;
    int32_t Private = 0x00FFFFFF;
    int32_t Protected = 0x00FFFFFF;
};

class TTagItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int ItemHeight = 20;
    static constexpr int ClassTextOffset = 8;

    TTagItemDelegate(const TTagListModel& model, QObject* parent);

    void SetColors(const TBrowserColors& colors) { FColors = colors; }

    // The height of a row: twice the item height for a class line.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // What a row is filled with: the highlight when selected, else the colour of the
    // tag's section, else (no section, or no tag) the list's window colour.
    QColor Background(int row, bool selected, const QPalette& palette) const;
    // "proc", "func", "prop", "DECT", "CONS", or empty for other kinds.
    static const char* Prefix(uint8_t kind);
    // The prefix, one blank and the tag's Name.
    static std::string RowText(const analysis::RTagItem& tag);

private:
    const TTagListModel& FModel;
    TBrowserColors FColors;
};

// Plain string rows of one fixed height (the references list).
class TFixedRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace addin
