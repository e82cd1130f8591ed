// A font found in place of the designed ones, as on a machine without them: while a
// FontStandIn lives, family is what Qt takes for each designed family.
#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QString>
#include <QStringList>

namespace testing_support {

class FontStandIn {
public:
    FontStandIn(const QString& family, const QStringList& designed) : FDesigned(designed)
    {
        for (const QString& name : FDesigned)
            QFont::insertSubstitution(name, family);
    }
    ~FontStandIn()
    {
        for (const QString& name : FDesigned)
            QFont::removeSubstitutions(name);
    }
    FontStandIn(const FontStandIn&) = delete;
    FontStandIn& operator=(const FontStandIn&) = delete;

    // The families a test tries in place of the designed ones, whatever else the
    // machine has: the stand-ins of the designed widths, and the wider DejaVu faces
    // and a narrower one, each loaded from its file (packages fonts-liberation and
    // fonts-dejavu-core), so a family is named as the test loaded it and installed
    // look-alikes of other foundries cannot come in between. Missing files go to
    // missing, each with its package.
    static QStringList Families(QStringList* missing = nullptr)
    {
        static const struct {
            const char* Package;
            QStringList Files;
        } fonts[] = {
            {"fonts-liberation",
                {"liberation/LiberationSerif-Regular.ttf", "liberation/LiberationSerif-Bold.ttf",
                    "liberation/LiberationSans-Regular.ttf", "liberation/LiberationSans-Bold.ttf",
                    "liberation/LiberationMono-Regular.ttf", "liberation/LiberationMono-Bold.ttf",
                    "liberation/LiberationSansNarrow-Regular.ttf", "liberation/LiberationSansNarrow-Bold.ttf"}},
            {"fonts-dejavu-core",
                {"dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf", "dejavu/DejaVuSerif.ttf",
                    "dejavu/DejaVuSerif-Bold.ttf", "dejavu/DejaVuSansMono.ttf", "dejavu/DejaVuSansMono-Bold.ttf"}},
        };
        QStringList families;
        for (const auto& font : fonts) {
            for (const QString& file : font.Files) {
                const QString path = QStringLiteral("/usr/share/fonts/truetype/") + file;
                const int id = QFontDatabase::addApplicationFont(path);
                if (id < 0) {
                    if (missing)
                        *missing << path + QStringLiteral(" (") + QLatin1String(font.Package) + QStringLiteral(")");
                    continue;
                }
                for (const QString& family : QFontDatabase::applicationFontFamilies(id))
                    if (!families.contains(family))
                        families << family;
            }
        }
        return families;
    }

private:
    QStringList FDesigned;
};

} // namespace testing_support
