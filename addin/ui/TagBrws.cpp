#include "addin/ui/TagBrws.h"

#include "addin/analysis/RefPrsr.h"
#include "addin/analysis/TagPrsr.h"
#include "addin/analysis/Tokens.h"
#include "addin/editor/EdReader.h"
#include "addin/settings/ExpReg.h"
#include "addin/ui/TagBrwsDelegate.h"
#include "addin/ui/TagBrwsList.h"
#include "addin/ui/TagBrwsModel.h"
#include "platform/Ansi.h"
#include "platform/Messages.h"
#include "platform/ShortCut.h"
#include "platform/qt/AnsiText.h"
#include "platform/qt/DesignedFonts.h"
#include "platform/qt/KeyConv.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStringListModel>
#include <QVBoxLayout>

#include <exception>

namespace addin {

using analysis::RTagItem;
using analysis::TTagList;
namespace vk = platform::vk;

std::string LastSearch;

namespace {

constexpr int DesignedWidth = 391;
constexpr int DesignedHeight = 503;
constexpr int FormFontPixels = 13;
constexpr int ListFontPixels = 17;
constexpr int ReferencesHeight = 111;
constexpr int SearchPanelHeight = 29;

QFont BrowserFont(int pixelSize) { return platform::qt::DesignedFont(QStringLiteral("Courier New"), pixelSize); }

// Runs a handler the way the event loop needs it: an error is reported, never thrown
// through Qt, and the window stays open.
template <class F>
void Reporting(F&& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        platform::ShowError(e.what());
    }
}

} // namespace

TFrmTagBrowser::TFrmTagBrowser(QWidget* owner)
    : QDialog(owner,
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmTagBrowser"));
    setWindowTitle(QStringLiteral("Tag Browser"));
    setFont(BrowserFont(FormFontPixels));
    resize(DesignedWidth, DesignedHeight);

    FTagModel = new TTagListModel(this);
    FTagModel->SetTags(&FNoTags);
    FTagDelegate = new TTagItemDelegate(*FTagModel, this);

    lbxTags = new TBrowserListView(this);
    lbxTags->setObjectName(QStringLiteral("lbxTags"));
    lbxTags->setFont(BrowserFont(ListFontPixels));
    lbxTags->setModel(FTagModel);
    lbxTags->setItemDelegate(FTagDelegate);
    lbxTags->setSelectionMode(QAbstractItemView::SingleSelection);
    lbxTags->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbxTags->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    FRefModel = new QStringListModel(this);
    lbxReferences = new TBrowserListView(this);
    lbxReferences->setObjectName(QStringLiteral("lbxReferences"));
    lbxReferences->setFont(BrowserFont(ListFontPixels));
    lbxReferences->setModel(FRefModel);
    lbxReferences->setItemDelegate(new TFixedRowDelegate(lbxReferences));
    lbxReferences->setUniformItemSizes(true);
    lbxReferences->setSelectionMode(QAbstractItemView::SingleSelection);
    lbxReferences->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbxReferences->setFixedHeight(ReferencesHeight);
    lbxReferences->hide();

    pnlSearch = new QLabel(this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    pnlSearch->setFont(BrowserFont(ListFontPixels));
    pnlSearch->setFixedHeight(SearchPanelHeight);
    pnlSearch->setFrameStyle(QFrame::Box | QFrame::Plain);
    pnlSearch->setLineWidth(1);
    pnlSearch->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pnlSearch->setTextFormat(Qt::PlainText);
    pnlSearch->setBackgroundRole(QPalette::Base);
    pnlSearch->setAutoFillBackground(true);
    pnlSearch->setFocusPolicy(Qt::NoFocus);
    pnlSearch->hide();

    lblKeys = new QLabel(this);
    lblKeys->setObjectName(QStringLiteral("lblKeys"));
    lblKeys->setTextFormat(Qt::PlainText);
    lblKeys->setWordWrap(true);
    lblKeys->setForegroundRole(QPalette::PlaceholderText);
    lblKeys->setContentsMargins(4, 2, 4, 2);
    lblKeys->setText(QStringLiteral("Without a keypad: Ctrl+* last search, Ctrl++ references, Ctrl+- hide them, "
                                    "Ctrl+/ tracking"));
    lblKeys->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lbxTags, 1);
    layout->addWidget(lbxReferences);
    layout->addWidget(pnlSearch);
    layout->addWidget(lblKeys);

    lbxTags->installEventFilter(this);
    lbxReferences->installEventFilter(this);
    connect(lbxTags->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { UserSelectionChanged(lbxTags); });
    connect(lbxReferences->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        [this] { UserSelectionChanged(lbxReferences); });
    lbxTags->setFocus();

    {
        TExpRegistry settings;
        EventColor = settings.ReadColor(1);
        PublishedColor = settings.ReadColor(5);
        PublicColor = settings.ReadColor(4);
        PrivateColor = settings.ReadColor(3);
        ProtectedColor = settings.ReadColor(2);
    }
    FTagDelegate->SetColors({EventColor, PublishedColor, PublicColor, PrivateColor, ProtectedColor});
    EditorIntf = nullptr;
    TrackEditor = true;
}

TFrmTagBrowser::~TFrmTagBrowser()
{
    // The model lets go of the lists before they go; nothing of this is a click.
    FSelecting = true;
    FTagModel->SetTags(nullptr);
    RefItems.ClearTags();
}

int TFrmTagBrowser::Browse(sdk::TIEditorInterface* editor, const std::string& fileName, const TTagList& tags,
    const TTagList& bodies, const std::string& word)
{
    struct EditorScope {
        TFrmTagBrowser& form;
        ~EditorScope() { form.EditorIntf = nullptr; }
    } editorScope{*this};

    FileName = fileName;
    EditorIntf = editor;
    TagItems = &tags;
    BodyItems = &bodies;
    int line = -1;

    FSelecting = true;
    FTagModel->SetTags(TagItems);
    FSelecting = false;
    SelectRow(lbxTags, analysis::FindTag(*TagItems, word, 0));
    if (lbxTags->SelectedRow() < 0)
        SelectRow(lbxTags, 0);
    lbxTags->setFocus();

    exec();

    const int row = lbxTags->SelectedRow();
    if (result() == QDialog::Accepted && row >= 0) {
        try {
            if (ChosenAction == 1)
                line = SelectedBodyLine();
            else if (ChosenAction == 2)
                line = SelectedReferenceLine();
            if (line <= 0 || ChosenAction == 0)
                line = SelectedTagLine();
            const std::string search = SearchText();
            if (!search.empty()) {
                LastSearch = search;
            } else {
                RTagItem tag;
                TagItems->GetTag(row, tag);
                LastSearch = analysis::GetWord(tag.Name, 1);
            }
        } catch (...) {
            // The line found so far stands; LastSearch may keep its old value.
        }
    }
    return line;
}

void TFrmTagBrowser::ShowReferences()
{
    const bool wasVisible = !lbxReferences->isHidden();
    const int row = lbxTags->SelectedRow();
    if (row < 0)
        return;
    RTagItem tag;
    TagItems->GetTag(row, tag);
    if (!analysis::IsRoutineKind(tag.Kind))
        return;
    const std::string word = analysis::GetWord(tag.Name, 1);
    RefItems.ClearTags();
    try {
        analysis::FindReferences(FileName, word, RefItems);
    } catch (...) {
        // The rows shown stay; entries found before a read error would stand behind
        // rows they do not belong to.
        RefItems.ClearTags();
        throw;
    }

    lbxReferences->show();
    QStringList rows;
    rows.reserve(RefItems.Count());
    for (int i = 0; i < RefItems.Count(); ++i)
        rows << platform::FromAnsi(RefItems[i].Name);
    FSelecting = true;
    FRefModel->setStringList(rows);
    FSelecting = false;
    if (RefItems.Count() > 0)
        SelectRow(lbxReferences, 0);
    if (!wasVisible && RefItems.Count() > 0)
        lbxReferences->setFocus();
}

void TFrmTagBrowser::HideReferences()
{
    lbxReferences->hide();
    // The hidden list keeps its rows until the next ShowReferences replaces them.
    RefItems.ClearTags();
    lbxTags->setFocus();
}

int TFrmTagBrowser::SelectedBodyLine()
{
    const int row = lbxTags->SelectedRow();
    if (row < 0)
        return -1;
    try {
        RTagItem tag;
        TagItems->GetTag(row, tag);
        if (!analysis::IsRoutineKind(tag.Kind))
            return -1;
        const std::string name = analysis::GetWord(tag.Name, 1);
        // A whole-word match, so that Load never jumps to the body of LoadAll.
        for (int i = 0; i < BodyItems->Count(); ++i) {
            if (platform::SameText(analysis::GetWord((*BodyItems)[i].Name, 1), name))
                return (*BodyItems)[i].LineNo;
        }
    } catch (const platform::Exception&) {
    }
    return -1;
}

namespace {

// The line of the entry behind a list's selected row; -1 with no selection or when the
// entry cannot be read.
int SelectedLine(const TBrowserListView& list, const TTagList& items)
{
    const int row = list.SelectedRow();
    if (row < 0)
        return -1;
    try {
        RTagItem item;
        items.GetTag(row, item);
        return item.LineNo;
    } catch (const platform::Exception&) {
        return -1;
    }
}

} // namespace

int TFrmTagBrowser::SelectedTagLine() { return SelectedLine(*lbxTags, *TagItems); }

int TFrmTagBrowser::SelectedReferenceLine() { return SelectedLine(*lbxReferences, RefItems); }

std::string TFrmTagBrowser::SearchText() const { return FSearch.Text(); }

void TFrmTagBrowser::ShowSearch()
{
    pnlSearch->setText(platform::FromAnsi(FSearch.Text()));
    pnlSearch->setVisible(!FSearch.Empty());
}

void TFrmTagBrowser::SelectRow(TBrowserListView* list, int row)
{
    const bool wasSelecting = FSelecting;
    FSelecting = true;
    QItemSelectionModel* selection = list->selectionModel();
    const QModelIndex index = list->model()->index(row, 0);
    if (index.isValid()) {
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        list->scrollTo(index);
    } else {
        selection->clear();
    }
    FSelecting = wasSelecting;
}

void TFrmTagBrowser::FormActivate()
{
    const QScreen* display = screen();
    if (!display)
        return;
    const QRect area = display->geometry();
    // Frame and client differ by the window manager's decoration.
    const QSize decoration = frameGeometry().size() - geometry().size();
    const int frameWidth = width() + decoration.width();
    resize(width(), area.height() - 20 - decoration.height());
    move(area.x() + area.width() - frameWidth - 10, area.y() + 10);
}

void TFrmTagBrowser::lbxTagsClick(const TBrowserListView* sender)
{
    if (TrackEditor) {
        const int line = sender == lbxTags ? SelectedBodyLine() : SelectedReferenceLine();
        if (line > 0 && EditorIntf) {
            sdk::TEditPos pos;
            pos.Col = 1;
            pos.Line = line;
            SetTopPos(EditorIntf, pos);
        }
    }
    if (sender == lbxTags && !lbxReferences->isHidden())
        ShowReferences();
}

void TFrmTagBrowser::lbxTagsKeyDown(int key)
{
    switch (key) {
    case vk::Back:
    case vk::Delete:
        FSearch.TakeBack();
        SelectRow(lbxTags, FSearch.Find(*TagItems, 0));
        break;
    case vk::Return:
        ChosenAction = 1;
        done(QDialog::Accepted);
        break;
    case vk::Escape:
        reject();
        break;
    case vk::Space:
        ChosenAction = 0;
        done(QDialog::Accepted);
        break;
    case vk::End:
    case vk::Home:
    case vk::Left:
    case vk::Up:
    case vk::Right:
    case vk::Down:
        FSearch.Clear();
        break;
    case vk::Multiply:
        FSearch.Set(LastSearch);
        SelectRow(lbxTags, FSearch.Find(*TagItems, 0));
        break;
    case vk::Add:
        ShowReferences();
        break;
    case vk::Subtract:
        HideReferences();
        break;
    case vk::Divide:
        TrackEditor = !TrackEditor;
        break;
    case vk::F3:
        SelectRow(lbxTags, FSearch.Find(*TagItems, lbxTags->SelectedRow() + 1));
        break;
    default:
        break;
    }
    ShowSearch();
}

char TFrmTagBrowser::lbxTagsKeyPress(char key)
{
    if (!platform::IsCharAlphaA(static_cast<unsigned char>(key)))
        return key;
    FSearch.Append(key);
    ShowSearch();
    SelectRow(lbxTags, FSearch.Find(*TagItems, lbxTags->SelectedRow()));
    return ' ';
}

void TFrmTagBrowser::lbxReferencesKeyDown(int key)
{
    switch (key) {
    case vk::Return:
        ChosenAction = 2;
        done(QDialog::Accepted);
        break;
    case vk::Escape:
    case vk::Subtract:
        HideReferences();
        break;
    case vk::Space:
        ChosenAction = 0;
        done(QDialog::Accepted);
        break;
    default:
        break;
    }
}

namespace {

// The keypad key a chord stands for on a keyboard without one: Ctrl with the same key
// of the main keyboard (Ctrl++ also as Ctrl+=, its key unshifted); 0 for any other key.
int KeypadChord(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers m = event.modifiers();
    if (!(m & Qt::ControlModifier) || (m & (Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier)))
        return 0;
    switch (event.key()) {
    case Qt::Key_Asterisk: return vk::Multiply;
    case Qt::Key_Plus:
    case Qt::Key_Equal: return vk::Add;
    case Qt::Key_Minus: return vk::Subtract;
    case Qt::Key_Slash: return vk::Divide;
    default: return 0;
    }
}

} // namespace

bool TFrmTagBrowser::TagsKeyEvent(QKeyEvent& event)
{
    const int chord = KeypadChord(event);
    const int key = chord ? chord : platform::qt::VirtualKey(event);
    Reporting([&] { lbxTagsKeyDown(key); });
    // Enter, Space and Esc act for the window, and so does a keypad key's chord; the list
    // or the dialog must not act on them a second time.
    if (chord || key == vk::Return || key == vk::Space || key == vk::Escape)
        return true;
    const QString text = event.text();
    if (text.size() != 1 || (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const std::string ansi = platform::ToAnsi(text);
    if (ansi.size() != 1)
        return false;
    char ch = ansi[0];
    Reporting([&] { ch = lbxTagsKeyPress(ch); });
    // A replaced character has done its work; the list's own search must not see it.
    return ch != ansi[0];
}

bool TFrmTagBrowser::ReferencesKeyEvent(QKeyEvent& event)
{
    const int chord = KeypadChord(event);
    const int key = chord ? chord : platform::qt::VirtualKey(event);
    Reporting([&] { lbxReferencesKeyDown(key); });
    return chord || key == vk::Return || key == vk::Space || key == vk::Escape;
}

bool TFrmTagBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        if (watched == lbxTags)
            return TagsKeyEvent(*static_cast<QKeyEvent*>(event));
        if (watched == lbxReferences)
            return ReferencesKeyEvent(*static_cast<QKeyEvent*>(event));
    }
    return QDialog::eventFilter(watched, event);
}

void TFrmTagBrowser::UserSelectionChanged(TBrowserListView* list)
{
    if (FSelecting)
        return;
    Reporting([&] { lbxTagsClick(list); });
}

void TFrmTagBrowser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
    // The list scrolled to its row while it was shown, before the window had its size.
    // From the top, only as far as the selected row needs: the rows above stay in view.
    lbxTags->scrollToTop();
    const QModelIndex current = lbxTags->currentIndex();
    if (current.isValid())
        lbxTags->scrollTo(current, QAbstractItemView::EnsureVisible);
}

void TFrmTagBrowser::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

} // namespace addin
