// What the editor takes in: text the unit's encoding cannot hold is refused, however
// it comes (typed, pasted, dropped, from an input method).
#include "host/app/PascalEditor.h"

#include "platform/Ansi.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace app {

namespace {

// "U+042F"
QString CodePointName(char32_t cp)
{
    return QStringLiteral("U+") + QString::number(static_cast<unsigned>(cp), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

} // namespace

void PascalEditor::SetOnlyWindows1252(bool only) { FOnlyWindows1252 = only; }

QString PascalEditor::RefusalOf(const QString& text) const
{
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        char32_t cp = it->unicode();
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        } else if (it->isSurrogate()) {
            // Half a pair is no character: no encoding can write it.
            return QStringLiteral("Not inserted: the text holds half of a UTF-16 surrogate pair (%1).")
                .arg(CodePointName(cp));
        }
        if (FOnlyWindows1252 && platform::AnsiFromCodePoint(cp) < 0)
            return QStringLiteral("Not inserted: \"%1\" (%2) is not in Windows-1252, the encoding of this unit "
                                  "(File > Save with Encoding > UTF-8 can hold it).")
                .arg(QString::fromUcs4(&cp, 1), CodePointName(cp));
    }
    return QString();
}

bool PascalEditor::Admits(const QString& text) const
{
    const QString why = RefusalOf(text);
    if (why.isEmpty())
        return true;
    // A signal of a const object: the refusal changes nothing of the editor.
    emit const_cast<PascalEditor*>(this)->Refused(why);
    return false;
}

void PascalEditor::inputMethodEvent(QInputMethodEvent* e)
{
    if (!e->commitString().isEmpty() && !isReadOnly() && !Admits(e->commitString())) {
        // The composition shown so far goes, and nothing is committed.
        QInputMethodEvent cleared;
        QsciScintilla::inputMethodEvent(&cleared);
        e->accept();
        return;
    }
    QsciScintilla::inputMethodEvent(e);
}

bool PascalEditor::canInsertFromMimeData(const QMimeData* source) const
{
    return QsciScintilla::canInsertFromMimeData(source) && (!source->hasText() || Admits(source->text()));
}

} // namespace app
