#include "addin/ui/TagBrwsDelegate.h"

#include "addin/ui/TagBrwsModel.h"
#include "platform/qt/AnsiText.h"
#include "platform/qt/ColorConv.h"

#include <QPainter>

namespace addin {

using analysis::RTagItem;

TTagItemDelegate::TTagItemDelegate(const TTagListModel& model, QObject* parent)
    : QStyledItemDelegate(parent), FModel(model)
{
}

QSize TTagItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The width is never measured: rows span the list, and measuring every name of a
    // large unit would cost more than showing it.
    const RTagItem* tag = FModel.TagAt(index.row());
    const int height = (tag && tag->Kind == analysis::tkClass) ? 2 * ItemHeight : ItemHeight;
    return {1, height};
}

QColor TTagItemDelegate::Background(int row, bool selected, const QPalette& palette) const
{
    if (selected)
        return palette.color(QPalette::Active, QPalette::Highlight);
    const RTagItem* tag = FModel.TagAt(row);
    if (!tag)
        return palette.color(QPalette::Base);
    switch (tag->Visibility) {
    case analysis::tvEvent:
        return platform::qt::QColorFromColor(FColors.Event);
    case analysis::tvPrivate:
        return platform::qt::QColorFromColor(FColors.Private);
    case analysis::tvProtected:
        return platform::qt::QColorFromColor(FColors.Protected);
    case analysis::tvPublic:
        return platform::qt::QColorFromColor(FColors.Public);
    case analysis::tvPublished:
        return platform::qt::QColorFromColor(FColors.Published);
    default:
        return palette.color(QPalette::Base);
    }
}

const char* TTagItemDelegate::Prefix(uint8_t kind)
{
    switch (kind) {
    case analysis::tkProcedure:
        return "proc";
    case analysis::tkFunction:
        return "func";
    case analysis::tkProperty:
        return "prop";
    case analysis::tkDestructor:
        return "DECT";
    case analysis::tkConstructor:
        return "CONS";
    default:
        return "";
    }
}

std::string TTagItemDelegate::RowText(const RTagItem& tag)
{
    return std::string(Prefix(tag.Kind)) + " " + tag.Name;
}

void TTagItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(option.rect, Background(index.row(), selected, option.palette));
    if (const RTagItem* tag = FModel.TagAt(index.row())) {
        const bool classLine = tag->Kind == analysis::tkClass;
        QFont font = option.font;
        font.setBold(classLine);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text));
        // Text over the filled row, no background of its own.
        painter->setBackgroundMode(Qt::TransparentMode);
        const QRect textRect = option.rect.adjusted(2, classLine ? ClassTextOffset : 0, 0, 0);
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
            platform::FromAnsi(RowText(*tag)));
    }
    painter->restore();
}

QSize TFixedRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {1, TTagItemDelegate::ItemHeight};
}

} // namespace addin
