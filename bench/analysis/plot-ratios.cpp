// Draws the analysis benchmark's ratios against ctags, grep and wc -l into a PNG, from
// the JSON bench/analysis/run writes beside its table: a bar for each ratio and a mark
// at its target, on a logarithmic scale so that 0.1 and 8 both read.
// Usage: plot-ratios RESULTS_JSON OUT_PNG
#include "bench/QuietQt.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct TRow {
    QString Comparison;
    double Ours, Other, Ratio, Limit;
    bool Ok;
};

constexpr int Width = 900;
constexpr int Left = 290;  // the labels' column
constexpr int Right = 40;
constexpr int Top = 56;
constexpr int RowHeight = 84;
constexpr int Bottom = 64; // the axis and its caption

[[noreturn]] void Fail(const QString& text)
{
    std::fprintf(stderr, "plot-ratios: %s\n", qUtf8Printable(text));
    std::exit(1);
}

std::vector<TRow> ReadRows(const QString& path, double& inputBytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(path + ": " + file.errorString());
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (doc.isNull())
        Fail(path + ": " + error.errorString());
    inputBytes = doc[QStringLiteral("input_bytes")].toDouble();
    std::vector<TRow> rows;
    for (const QJsonValue& v : doc[QStringLiteral("rows")].toArray()) {
        const QJsonObject o = v.toObject();
        rows.push_back({o[QStringLiteral("comparison")].toString(), o[QStringLiteral("tembra_ms")].toDouble(),
            o[QStringLiteral("other_ms")].toDouble(), o[QStringLiteral("ratio")].toDouble(),
            o[QStringLiteral("limit")].toDouble(), o[QStringLiteral("ok")].toBool()});
    }
    if (rows.empty())
        Fail(path + ": no rows");
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: plot-ratios RESULTS_JSON OUT_PNG\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::QuietQtMessages();
    QGuiApplication app(argc, argv);
    double inputBytes = 0;
    const std::vector<TRow> rows = ReadRows(QString::fromLocal8Bit(argv[1]), inputBytes);

    // Whole decades around every ratio and target.
    double low = rows[0].Ratio, high = rows[0].Ratio;
    for (const TRow& r : rows) {
        low = std::min({low, r.Ratio, r.Limit});
        high = std::max({high, r.Ratio, r.Limit});
    }
    const int firstDecade = static_cast<int>(std::floor(std::log10(low))) - 1;
    const int lastDecade = static_cast<int>(std::ceil(std::log10(high))) + 1;
    const int plotWidth = Width - Left - Right;
    const auto xOf = [&](double ratio) {
        return Left + static_cast<int>((std::log10(ratio) - firstDecade) / (lastDecade - firstDecade) * plotWidth);
    };

    const int height = Top + RowHeight * static_cast<int>(rows.size()) + Bottom;
    QImage image(Width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    QFont small = font;
    small.setPixelSize(11);
    QFont title = font;
    title.setPixelSize(16);

    p.setFont(title);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 12, Width, 28), Qt::AlignCenter,
        QStringLiteral("tembra tags and refs on a generated %1 MB unit").arg(inputBytes / 1e6, 0, 'f', 0));

    const int plotBottom = Top + RowHeight * static_cast<int>(rows.size());
    // Grid: each decade, lighter lines at 2..9 of it.
    for (int d = firstDecade; d < lastDecade; ++d) {
        for (int m = 1; m < 10; ++m) {
            const int x = xOf(m * std::pow(10.0, d));
            p.setPen(QColor(m == 1 ? 200 : 235, m == 1 ? 200 : 235, m == 1 ? 200 : 235));
            p.drawLine(x, Top, x, plotBottom);
        }
    }
    p.setFont(font);
    for (int d = firstDecade; d <= lastDecade; ++d) {
        const int x = xOf(std::pow(10.0, d));
        p.setPen(QColor(120, 120, 120));
        p.drawLine(x, plotBottom, x, plotBottom + 5);
        p.setPen(Qt::black);
        p.drawText(QRect(x - 40, plotBottom + 6, 80, 18), Qt::AlignHCenter | Qt::AlignTop,
            QString::number(std::pow(10.0, d), 'g', 3));
    }
    p.drawText(QRect(Left, plotBottom + 26, plotWidth, 20), Qt::AlignCenter,
        QStringLiteral("time ratio, tembra against the other tool (log scale; lower is faster)"));
    p.setPen(QColor(120, 120, 120));
    p.drawRect(Left, Top, plotWidth, plotBottom - Top);

    for (size_t i = 0; i < rows.size(); ++i) {
        const TRow& r = rows[i];
        const int top = Top + RowHeight * static_cast<int>(i);
        const int barTop = top + 18, barHeight = RowHeight - 36;
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(8, top, Left - 16, RowHeight), Qt::AlignRight | Qt::AlignVCenter, r.Comparison);
        const QColor colour = r.Ok ? QColor(0x3a, 0x7d, 0x44) : QColor(0xb2, 0x3a, 0x48);
        p.fillRect(QRect(Left + 1, barTop, xOf(r.Ratio) - Left - 1, barHeight), colour);
        const int target = xOf(r.Limit);
        p.setPen(QPen(Qt::black, 3));
        p.drawLine(target, barTop - 6, target, barTop + barHeight + 6);
        p.setFont(small);
        p.setPen(Qt::black);
        const QString note = QStringLiteral("%1 (%2 ms vs %3 ms); target <= %4")
                                 .arg(r.Ratio, 0, 'g', 3)
                                 .arg(r.Ours, 0, 'f', 0)
                                 .arg(r.Other, 0, 'f', 0)
                                 .arg(r.Limit, 0, 'g', 3);
        const int noteX = std::max(xOf(r.Ratio), target) + 8;
        const int noteWidth = QFontMetrics(small).horizontalAdvance(note);
        // Inside the bar, in white, where there is no room to the right of it.
        if (noteX + noteWidth > Width - Right) {
            p.setPen(Qt::white);
            p.drawText(QRect(Left + 6, barTop, xOf(r.Ratio) - Left - 12, barHeight), Qt::AlignLeft | Qt::AlignVCenter,
                note);
        } else {
            p.drawText(QRect(noteX, barTop, noteWidth + 4, barHeight), Qt::AlignLeft | Qt::AlignVCenter, note);
        }
    }
    p.end();
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG"))
        Fail(QStringLiteral("cannot write %1").arg(QString::fromLocal8Bit(argv[2])));
    return 0;
}
