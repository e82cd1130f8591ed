#include "addin/core/HeaderText.h"

#include "platform/Ansi.h"
#include "platform/Application.h"

#include <QDate>
#include <QLocale>

namespace addin {

namespace {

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

} // namespace

const std::string& SeparatorLine()
{
    static const std::string line = "//" + std::string(70, '-') + "//";
    return line;
}

std::vector<std::string> FileHeaderLines(const std::string& filePath, const std::string& author,
                                         const std::string& date)
{
    const std::string blank = Framed("");
    return {
        "{" + std::string(74, '*'),
        blank,
        Framed(" Copyright \xA9 ZAF Systems"),
        blank,
        Framed(" Project....:"),
        Field("* File.......: ", platform::ExtractFileName(filePath)),
        Field("* Author.....: ", author),
        Field("* Date.......: ", date),
        Framed(" Description:"),
        blank,
        Framed("  $Archive::"),
        blank,
        Framed("  $History::"),
        blank,
        std::string(74, '*') + "}",
    };
}

std::string HeaderDate()
{
    const QDate today = QDate::currentDate();
    const QString month = QLocale::system().monthName(today.month(), QLocale::LongFormat);
    return QStringLiteral("%1 ").arg(today.day(), 2, 10, QLatin1Char('0')).toStdString()
        + platform::Utf8ToAnsi(month.toUtf8().toStdString()) + " "
        + QString::number(today.year()).rightJustified(4, QLatin1Char('0')).toStdString();
}

} // namespace addin
