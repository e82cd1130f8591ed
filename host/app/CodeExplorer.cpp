#include "host/app/CodeExplorer.h"

#include "host/app/PascalEditor.h"
#include "platform/qt/AnsiText.h"

#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

namespace app {

namespace {

using Sci = QsciScintillaBase;
constexpr int DeclarationRole = Qt::UserRole;

QString FromBuffer(const QsciScintilla& ed, const std::string& bytes)
{
    return ed.isUtf8() ? QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())) : platform::FromAnsi(bytes);
}

} // namespace

CodeExplorer::CodeExplorer(QWidget* parent) : QDockWidget(tr("Code Explorer"), parent), FReadTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("CodeExplorerDock"));
    tvwOutline = new QTreeWidget(this);
    tvwOutline->setObjectName(QStringLiteral("tvwOutline"));
    tvwOutline->setColumnCount(2);
    tvwOutline->setHeaderLabels({tr("Name"), tr("Kind")});
    tvwOutline->setUniformRowHeights(true);
    tvwOutline->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tvwOutline->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tvwOutline->header()->setStretchLastSection(false);
    setWidget(tvwOutline);
    FReadTimer->setSingleShot(true);
    connect(FReadTimer, &QTimer::timeout, this, &CodeExplorer::Flush);
    connect(tvwOutline, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { Jump(item); });
    connect(tvwOutline, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { Jump(item); });
}

void CodeExplorer::SetEditor(PascalEditor* editor)
{
    if (editor == FEditor && !FItems.empty())
        return;
    disconnect(FTextChanged);
    disconnect(FCursorMoved);
    disconnect(FPainted);
    if (editor != FEditor) {
        ++FGeneration;
        FReading = false;
    }
    FEditor = editor;
    FReadDue = true;
    if (editor) {
        FTextChanged = connect(editor, &QsciScintilla::textChanged, this, [this] {
            FReadDue = true;
            FReadTimer->start(ReadDelayMs);
        });
        FCursorMoved = connect(editor, &QsciScintilla::cursorPositionChanged, this, [this] {
            if (!FReadDue && !isHidden())
                FollowCursor();
        });
    }
    // Once the unit is shown: a large one's outline takes a moment.
    if (editor)
        FPainted = connect(editor, &QsciScintillaBase::SCN_PAINTED, this, [this] {
            disconnect(FPainted);
            FReadTimer->start(0);
        }, Qt::QueuedConnection);
    else
        Flush();
}

void CodeExplorer::showEvent(QShowEvent* event)
{
    QDockWidget::showEvent(event);
    if (FReadDue)
        Flush();
}

void CodeExplorer::Flush()
{
    FReadTimer->stop();
    // A closed explorer reads nothing: a large unit's outline is work.
    if (FReadDue && !isHidden())
        Read();
    FollowCursor();
}

CodeExplorer::TRead CodeExplorer::ReadOutline(std::string_view text)
{
    TRead read;
    read.Declarations = tagindex::DeclarationsOfText(text);
    read.Outline = tagindex::OutlineOf(read.Declarations);
    std::function<void(const std::vector<int>&, int)> describe = [&](const std::vector<int>& nodes, int depth) {
        for (const int n : nodes) {
            const tagindex::TDeclaration& d = read.Declarations[static_cast<size_t>(n)];
            read.Shape += std::to_string(depth) + ' ' + std::to_string(static_cast<int>(d.Kind)) + ' '
                + tagindex::OutlineName(d) + '\n';
            describe(read.Outline.Children[static_cast<size_t>(n)], depth + 1);
        }
    };
    describe(read.Outline.Roots, 0);
    return read;
}

CodeExplorer::~CodeExplorer()
{
    for (TReader& reader : FReaders)
        reader.Thread.join();
}

void CodeExplorer::Read()
{
    if (!FEditor) {
        FReadDue = false;
        Apply(TRead());
        return;
    }
    if (FReading)
        return; // read again when this one is done: FReadDue stays
    FReadDue = false;
    const auto* text = reinterpret_cast<const char*>(FEditor->SendScintilla(Sci::SCI_GETCHARACTERPOINTER));
    const long length = FEditor->SendScintilla(Sci::SCI_GETLENGTH);
    const std::string_view view(text ? text : "", static_cast<size_t>(text ? length : 0));
    if (length < BackgroundBytes) {
        Apply(ReadOutline(view));
        return;
    }
    std::erase_if(FReaders, [](TReader& reader) {
        if (!reader.Done->load())
            return false;
        reader.Thread.join();
        return true;
    });
    FReading = true;
    QPointer<CodeExplorer> self(this);
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The thread reads a copy: the editor's text changes as the user types on.
    std::thread thread([copy = std::string(view), self, generation = FGeneration, done] {
        auto read = std::make_shared<TRead>(ReadOutline(copy));
        QMetaObject::invokeMethod(self.data(), [self, generation, read] {
            if (self)
                self->ReadDone(generation, read);
        }, Qt::QueuedConnection);
        done->store(true);
    });
    FReaders.push_back(TReader{std::move(thread), std::move(done)});
}

void CodeExplorer::ReadDone(unsigned generation, std::shared_ptr<TRead> read)
{
    if (generation != FGeneration)
        return;
    FReading = false;
    Apply(std::move(*read));
    FollowCursor();
    if (FReadDue)
        FReadTimer->start(0);
}

void CodeExplorer::Apply(TRead read)
{
    FDeclarations = std::move(read.Declarations);
    if (read.Shape == FShape && FItems.size() == FDeclarations.size())
        return; // the same items; only their lines moved
    FShape = std::move(read.Shape);
    tvwOutline->setUpdatesEnabled(false);
    tvwOutline->clear();
    FItems.assign(FDeclarations.size(), nullptr);
    AddItems(read.Outline.Children, read.Outline.Roots, nullptr);
    tvwOutline->expandAll();
    tvwOutline->setUpdatesEnabled(true);
}

void CodeExplorer::AddItems(const std::vector<std::vector<int>>& children, const std::vector<int>& nodes,
    QTreeWidgetItem* parent)
{
    for (const int n : nodes) {
        const tagindex::TDeclaration& d = FDeclarations[static_cast<size_t>(n)];
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvwOutline);
        item->setText(0, FromBuffer(*FEditor, tagindex::OutlineName(d)));
        item->setText(1, QString::fromLatin1(tagindex::KindInfo(d.Kind).Name));
        item->setData(0, DeclarationRole, n);
        const char* section = tagindex::SectionName(d.Section);
        if (section && *section)
            item->setToolTip(0, QStringLiteral("%1 %2").arg(QString::fromLatin1(section), item->text(0)));
        FItems[static_cast<size_t>(n)] = item;
        AddItems(children, children[static_cast<size_t>(n)], item);
    }
}

void CodeExplorer::FollowCursor()
{
    if (!FEditor || FItems.empty())
        return;
    const long pos = FEditor->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const int line = static_cast<int>(FEditor->SendScintilla(Sci::SCI_LINEFROMPOSITION, pos)) + 1;
    // The declaration that starts last at or before the cursor and holds its line: the
    // innermost one.
    int best = -1;
    for (size_t i = 0; i < FDeclarations.size(); ++i) {
        const tagindex::TDeclaration& d = FDeclarations[i];
        if (d.Line > line)
            break;
        if (line <= std::max(d.Line, d.EndLine))
            best = static_cast<int>(i);
    }
    QTreeWidgetItem* item = best >= 0 ? FItems[static_cast<size_t>(best)] : nullptr;
    if (item == tvwOutline->currentItem())
        return;
    if (!item) {
        tvwOutline->setCurrentItem(nullptr);
        tvwOutline->clearSelection();
        return;
    }
    tvwOutline->setCurrentItem(item);
    tvwOutline->scrollToItem(item);
}

void CodeExplorer::Jump(QTreeWidgetItem* item)
{
    if (!FEditor || !item)
        return;
    const int n = item->data(0, DeclarationRole).toInt();
    if (n < 0 || static_cast<size_t>(n) >= FDeclarations.size())
        return;
    const tagindex::TDeclaration& d = FDeclarations[static_cast<size_t>(n)];
    const long line = d.Line - 1;
    FEditor->SendScintilla(Sci::SCI_ENSUREVISIBLEENFORCEPOLICY, line);
    const long at = FEditor->SendScintilla(Sci::SCI_POSITIONFROMLINE, line) + std::max(d.Column, 1) - 1;
    FEditor->SendScintilla(Sci::SCI_SETSEL, at, at + static_cast<long>(d.Name.size()));
    FEditor->SendScintilla(Sci::SCI_SCROLLCARET);
    FEditor->setFocus();
}

} // namespace app
