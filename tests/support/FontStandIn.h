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

    // Every family of this machine's fonts that writes Latin letters (not fontconfig's
    // generic names such as "Serif", nor symbol fonts such as TeX's math fonts, which
    // are never found for a Latin text): each one could be the font found.
    static QStringList Families()
    {
        QStringList real;
        for (const QString& family : QFontDatabase::families())
            if (QFontInfo(QFont(family)).family() == family &&
                QFontDatabase::writingSystems(family).contains(QFontDatabase::Latin))
                real << family;
        return real;
    }

private:
    QStringList FDesigned;
};

} // namespace testing_support
