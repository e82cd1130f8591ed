#include "addin/ui/ExpSet.h"

#include "addin/ui/ExpSetTable.h"
#include "platform/Messages.h"
#include "platform/qt/AnsiText.h"
#include "platform/qt/ColorConv.h"
#include "platform/qt/DesignedFonts.h"
#include "platform/qt/HotKeyEdit.h"

#include <QApplication>
#include <QColorDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QValidator>

#include <limits>

namespace addin {

namespace {

constexpr TColor clMaroon = 0x00000080;

template <class W>
W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A caption at left,top that never passes right, whatever font stands in for the designed one.
QLabel* Label(const QString& caption, QWidget* parent, int left, int top, int right)
{
    auto* label = new QLabel(caption, parent);
    label->move(left, top);
    platform::qt::FitLabel(label, right);
    return label;
}

// Space kept between a caption and the control to its right.
constexpr int CaptionGap = 4;

// Turns whatever reaches the edit into upper case, typed or pasted.
class TUpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

TColorPanel::TColorPanel(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    setFont(platform::qt::DesignedFont(QStringLiteral("MS Sans Serif"), 13, true));
    SetColor(clWhite);
}

void TColorPanel::SetColor(TColor color)
{
    FColor = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, platform::qt::QColorFromColor(color));
    setPalette(pal);
}

TfrmExpertSettings::TfrmExpertSettings(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , FLastColor(platform::qt::QColorFromColor(clMaroon))
{
    setObjectName(QStringLiteral("frmExpertSettings"));
    setWindowTitle(QStringLiteral("Expert Settings"));
    setFont(platform::qt::DesignedFont(QStringLiteral("MS Sans Serif"), 13));
    setFixedSize(503, 460);

    pgSettings = Named(new QTabWidget(this), "pgSettings");
    pgSettings->setGeometry(8, 8, 488, 412);
    tshtGlobal = Named(new QWidget, "tshtGlobal");
    tshtTags = Named(new QWidget, "tshtTags");
    tshtTemplates = Named(new QWidget, "tshtTemplates");
    pgSettings->addTab(tshtGlobal, QStringLiteral("Global"));
    pgSettings->addTab(tshtTags, QStringLiteral("Tags"));
    pgSettings->addTab(tshtTemplates, QStringLiteral("Templates"));
    BuildGlobalPage();
    BuildTagsPage();
    BuildTemplatesPage();

    btnOk = Named(new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this), "btnOk");
    btnOk->setGeometry(320, 428, 83, 27);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    btnCancel = Named(
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this), "btnCancel");
    btnCancel->setGeometry(412, 428, 83, 27);
    // Esc reaches QDialog's own handling, which rejects: the Cancel result.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    dlgColor = Named(new QColorDialog(this), "dlgColor");
    dlgColor->setOption(QColorDialog::DontUseNativeDialog);
    dlgColor->setCurrentColor(FLastColor);

    // The tab order is the order of creation: the page control with the pages' controls
    // top to bottom, then OK, then Cancel. (setTabOrder across the page control's own
    // focus proxy splits Qt's focus chain, so it is not used.)

    pgSettings->setCurrentWidget(tshtGlobal);
}

TfrmExpertSettings::~TfrmExpertSettings() = default;

void TfrmExpertSettings::BuildGlobalPage()
{
    gbShortCuts = Named(new QGroupBox(QStringLiteral("Menu Short Cuts"), tshtGlobal), "gbShortCuts");
    gbShortCuts->setGeometry(12, 12, 297, 161);
    const char* captions[] = { "Insert File Header", "Insert Separator", "Browse Tags", "Apply Template" };
    const char* names[] = { "hkInsHeader", "hkInsSeparator", "hkBrowseTags", "hkApplyTemplate" };
    const int tops[] = { 36, 65, 95, 124 };
    platform::qt::THotKeyEdit** edits[] = { &hkInsHeader, &hkInsSeparator, &hkBrowseTags, &hkApplyTemplate };
    for (int i = 0; i < 4; ++i) {
        Label(QString::fromLatin1(captions[i]), gbShortCuts, 8, tops[i], 128 - CaptionGap - 1);
        *edits[i] = Named(new platform::qt::THotKeyEdit(gbShortCuts), names[i]);
        (*edits[i])->setGeometry(128, tops[i], 158, 22);
    }

    gbAuthor = Named(new QGroupBox(QStringLiteral("Author Settings"), tshtGlobal), "gbAuthor");
    gbAuthor->setGeometry(12, 204, 297, 129);
    // The captions above the edits keep the box's left margin on the right too.
    const int authorRight = gbAuthor->width() - 8 - 1;
    lblAuthorTag = Named(Label(QStringLiteral("TAG"), gbAuthor, 8, 25, authorRight), "lblAuthorTag");
    edtAuthorTAG = Named(new QLineEdit(gbAuthor), "edtAuthorTAG");
    edtAuthorTAG->setGeometry(8, 41, 73, 24);
    edtAuthorTAG->setMaxLength(3);
    edtAuthorTAG->setValidator(new TUpperCaseValidator(edtAuthorTAG));
    Label(QStringLiteral("Full Name"), gbAuthor, 8, 77, authorRight);
    edtAuthor = Named(new QLineEdit(gbAuthor), "edtAuthor");
    edtAuthor->setGeometry(8, 93, 277, 24);
    // QLineEdit's default limit is 32767 characters; the name has none.
    edtAuthor->setMaxLength(std::numeric_limits<int>::max());
}

void TfrmExpertSettings::BuildTagsPage()
{
    gbtagBrowserColors = Named(new QGroupBox(QStringLiteral("Tag Browser colors"), tshtTags), "gbtagBrowserColors");
    gbtagBrowserColors->setGeometry(8, 12, 233, 201);
    struct Row {
        const char* caption;
        const char* panel;
        const char* button;
        int top;
        TColorPanel** panelField;
        QPushButton** buttonField;
    };
    const Row rows[] = {
        { "Event", "pnlEvent", "btnEvent", 24, &pnlEvent, &btnEvent },
        { "Private", "pnlPrivate", "btnPrivate", 56, &pnlPrivate, &btnPrivate },
        { "Protected", "pnlProtected", "btnProtected", 88, &pnlProtected, &btnProtected },
        { "Public", "pnlPublic", "btnPublic", 120, &pnlPublic, &btnPublic },
        { "Published", "pnlPublished", "btnPublished", 156, &pnlPublished, &btnPublished },
    };
    for (const Row& row : rows) {
        TColorPanel* panel = Named(new TColorPanel(QString::fromLatin1(row.caption), gbtagBrowserColors), row.panel);
        panel->setGeometry(28, row.top, 145, 25);
        *row.panelField = panel;
        QPushButton* button = Named(new QPushButton(QStringLiteral("..."), gbtagBrowserColors), row.button);
        button->setGeometry(184, row.top, 28, 25);
        button->setFont(platform::qt::DesignedFont(QStringLiteral("Arial"), 13, true));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, button] { SetColorClick(button); });
        *row.buttonField = button;
    }
}

void TfrmExpertSettings::BuildTemplatesPage()
{
    const QFont courier = platform::qt::DesignedFont(QStringLiteral("Courier New"), 15);
    Label(QStringLiteral("Template"), tshtTemplates, 6, 7, 132 - CaptionGap - 1);
    grdKeyStrings = Named(new QTableView(tshtTemplates), "grdKeyStrings");
    grdKeyStrings->setGeometry(6, 24, 116, 349);
    grdKeyStrings->setFont(courier);
    grdKeyStrings->horizontalHeader()->hide();
    grdKeyStrings->setShowGrid(true);
    grdKeyStrings->setSelectionMode(QAbstractItemView::SingleSelection);
    grdKeyStrings->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdKeyStrings->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    grdKeyStrings->setTabKeyNavigation(false);
    // The vertical header is the row indicator: narrow, marking the current row and "*"
    // on a row not yet applied.
    QHeaderView* indicator = grdKeyStrings->verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(QFontMetrics(courier).height() + 4);
    indicator->setHighlightSections(true);
    indicator->setFixedWidth(14);

    Label(QStringLiteral("Code"), tshtTemplates, 132, 7, 132 + 341 - 1); // no wider than the memo
    dbmemTemplate = Named(new QPlainTextEdit(tshtTemplates), "dbmemTemplate");
    dbmemTemplate->setGeometry(132, 24, 341, 349);
    dbmemTemplate->setFont(courier);
    dbmemTemplate->setLineWrapMode(QPlainTextEdit::NoWrap);
    dbmemTemplate->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    dbmemTemplate->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control, as in the other edits; Enter starts a new line.
    dbmemTemplate->setTabChangesFocus(true);
}

void TfrmExpertSettings::FillControls(TExpRegistry& store)
{
    hkInsHeader->SetHotKey(store.ReadShortCut(1));
    hkInsSeparator->SetHotKey(store.ReadShortCut(2));
    hkBrowseTags->SetHotKey(store.ReadShortCut(3));
    hkApplyTemplate->SetHotKey(store.ReadShortCut(4));
    edtAuthor->setText(platform::FromAnsi(store.ReadAuthor()));
    edtAuthorTAG->setText(platform::FromAnsi(store.ReadAuthorTag()));
    pnlEvent->SetColor(store.ReadColor(1));
    pnlPublished->SetColor(store.ReadColor(5));
    pnlPublic->SetColor(store.ReadColor(4));
    pnlPrivate->SetColor(store.ReadColor(3));
    pnlProtected->SetColor(store.ReadColor(2));
}

void TfrmExpertSettings::WriteControls(TExpRegistry& store)
{
    store.WriteAuthor(platform::ToAnsi(edtAuthor->text()));
    store.WriteAuthorTag(platform::ToAnsi(edtAuthorTAG->text()));
    store.WriteShortCut(1, hkInsHeader->HotKey());
    store.WriteShortCut(2, hkInsSeparator->HotKey());
    store.WriteShortCut(3, hkBrowseTags->HotKey());
    store.WriteShortCut(4, hkApplyTemplate->HotKey());
    store.WriteColor(1, pnlEvent->Color());
    store.WriteColor(5, pnlPublished->Color());
    store.WriteColor(4, pnlPublic->Color());
    store.WriteColor(3, pnlPrivate->Color());
    store.WriteColor(2, pnlProtected->Color());
}

int TfrmExpertSettings::ShowSettings(const std::string& databasePath)
{
    TExpRegistry store;
    tblTembra = std::make_unique<TTemplateTableEdit>(databasePath);
    // The table closes on every way out, before an error leaves.
    struct CloseTable {
        std::unique_ptr<TTemplateTableEdit>& table;
        ~CloseTable() { table.reset(); }
    } closeTable { tblTembra };

    tblTembra->Attach(grdKeyStrings, dbmemTemplate);
    FillControls(store);

    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->availableGeometry().center() - rect().center());

    const int result = exec() == QDialog::Accepted ? mrOk : mrCancel;
    if (result == mrOk) {
        WriteControls(store);
        tblTembra->ApplyUpdates();
    } else {
        tblTembra->CancelUpdates();
    }
    return result;
}

void TfrmExpertSettings::SetColorClick(const QObject* sender)
{
    // Always from the colour last chosen here, never from the panel's own.
    dlgColor->setCurrentColor(FLastColor);
    if (dlgColor->exec() != QDialog::Accepted)
        return;
    FLastColor = dlgColor->selectedColor();
    const QString name = sender ? sender->objectName() : QString();
    TColorPanel* panel = nullptr;
    if (name == QLatin1String("btnEvent"))
        panel = pnlEvent;
    else if (name == QLatin1String("btnProtected"))
        panel = pnlProtected;
    else if (name == QLatin1String("btnPrivate"))
        panel = pnlPrivate;
    else if (name == QLatin1String("btnPublic"))
        panel = pnlPublic;
    else if (name == QLatin1String("btnPublished"))
        panel = pnlPublished;
    if (panel)
        panel->SetColor(platform::qt::ColorFromQColor(FLastColor));
}

bool TfrmExpertSettings::FormCloseQuery()
{
    try {
        if (tblTembra)
            tblTembra->Post();
    } catch (const std::exception& e) {
        platform::ShowError(e.what());
        return false;
    }
    return true;
}

void TfrmExpertSettings::done(int result)
{
    if (FormCloseQuery())
        QDialog::done(result);
}

} // namespace addin
