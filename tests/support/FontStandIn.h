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

    // Every family of this machine's fonts (not fontconfig's generic names such as
    // "Serif"): each one could be the font found.
    static QStringList Families()
    {
        QStringList real;
        for (const QString& family : QFontDatabase::families())
            if (QFontInfo(QFont(family)).family() == family)
                real << family;
        return real;
    }

private:
    QStringList FDesigned;
};

} // namespace testing_support
