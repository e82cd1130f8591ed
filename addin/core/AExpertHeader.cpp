#include "addin/core/AExpert.h"

#include "addin/core/EdReader.h"
#include "addin/settings/ExpReg.h"
#include "platform/Application.h"
#include "platform/qt/AnsiText.h"

#include <QDate>
#include <QLocale>

#include <string>

namespace {

using sdk::TRef;

const std::string SeparatorLine = "//" + std::string(70, '-') + "//";

// The value left-justified in 56 columns, then " $ *"; a longer value is kept whole.
std::string Field(const std::string& label, const std::string& value)
{
    std::string line = label + value;
    if (value.size() < 56)
        line.append(56 - value.size(), ' ');
    return line + " $ *";
}

std::string Framed(const std::string& text) // "*" + text padded to 71 + "$ *"
{
    std::string line = "*" + text;
    line.resize(72, ' ');
    return line + "$ *";
}

// "dd mmmm yyyy" with the month name of the user's locale, as buffer text.
std::string HeaderDate()
{
    const QDate today = QDate::currentDate();
    const QString month = QLocale::system().monthName(today.month(), QLocale::LongFormat);
    return QStringLiteral("%1 ").arg(today.day(), 2, 10, QLatin1Char('0')).toStdString()
        + platform::ToAnsi(month) + " "
        + QString::number(today.year()).rightJustified(4, QLatin1Char('0')).toStdString();
}

void WriteLine(sdk::TIEditWriter* writer, const std::string& text) { writer->Insert((text + "\r\n").c_str()); }

void WriteHeader(sdk::TIEditWriter* writer, const std::string& author)
{
    const std::string blank = Framed("");
    WriteLine(writer, "{" + std::string(74, '*'));
    WriteLine(writer, blank);
    WriteLine(writer, Framed(" Copyright \xA9 ZAF Systems"));
    WriteLine(writer, blank);
    WriteLine(writer, Framed(" Project....:"));
    WriteLine(writer, Field("* File.......: ", platform::ExtractFileName(ToolServices->GetCurrentFile())));
    WriteLine(writer, Field("* Author.....: ", author));
    WriteLine(writer, Field("* Date.......: ", HeaderDate()));
    WriteLine(writer, Framed(" Description:"));
    WriteLine(writer, blank);
    WriteLine(writer, Framed("  $Archive::"));
    WriteLine(writer, blank);
    WriteLine(writer, Framed("  $History::"));
    WriteLine(writer, blank);
    WriteLine(writer, std::string(74, '*') + "}");
}

std::string NameOf(sdk::TIMenuItemIntf* item) { return item ? item->GetName() : std::string(); }

} // namespace

void TEditHeaderExpert::InsertHeaderClick(sdk::TIMenuItemIntf* sender)
{
    if (!ToolServices)
        return;
    if (!CheckCurrentFile())
        return;
    TRef<sdk::TIModuleInterface> module(ToolServices->GetModuleInterface(ToolServices->GetCurrentFile()));
    if (!module)
        return;
    TRef<sdk::TIEditorInterface> editor(module->GetEditorInterface());
    if (!editor)
        return;

    sdk::TEditPos pos;
    if (NameOf(sender) != "InsHeaderItem")
        GetCursorPos(editor.get(), pos);

    int32_t lineStart = 0;
    {
        TRef<sdk::TIEditReader> reader(editor->CreateReader());
        if (!reader || !FindLineStart(reader.get(), pos, lineStart))
            return;
    }

    {
        TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
        if (!writer)
            return;
        writer->CopyTo(lineStart);
        if (NameOf(sender) == "InsSeparatorItem")
            WriteLine(writer.get(), SeparatorLine);
        else
            WriteHeader(writer.get(), Settings ? Settings->ReadAuthor() : std::string());
    }
    module.reset();
    editor.reset();
}
