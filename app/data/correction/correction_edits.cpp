#include "data/correction/correction_edits.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QSet>

#include <algorithm>

namespace {

[[noreturn]] void refuseCorrectionEdits()
{
    throw CorrectionFormatError(QString::fromUtf8(CorrectionEdits::kMismatch));
}

} // namespace

bool CorrectionEdits::isWellFormed(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *units = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = units[i];
        if (c.isHighSurrogate()) {
            if (i + 1 >= n || !units[i + 1].isLowSurrogate()) return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

void CorrectionEdits::unicode(const QString &text)
{
    if (!isWellFormed(text)) throw CorrectionFormatError(QString::fromUtf8(kInvalidUnicode));
}

bool CorrectionEdits::boundary(const QString &text, qint64 offset)
{
    if (offset < 0 || offset > text.size()) return false;
    if (offset == 0 || offset == text.size()) return true;
    return !(text.at(offset - 1).isHighSurrogate() && text.at(offset).isLowSurrogate());
}

QList<CorrectionEditEntity> CorrectionEdits::validate(const QString &text, const QList<CorrectionEditEntity> &edits)
{
    unicode(text);
    QList<CorrectionEditEntity> sorted = edits;
    std::stable_sort(sorted.begin(), sorted.end(), [](const CorrectionEditEntity &a, const CorrectionEditEntity &b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
    QSet<QString> seen;
    seen.reserve(sorted.size());
    const CorrectionEditEntity *previous = nullptr;
    for (const CorrectionEditEntity &edit : sorted) {
        unicode(edit.replacement);
        if (edit.id.isEmpty() || seen.contains(edit.id)) refuseCorrectionEdits();
        seen.insert(edit.id);
        if (!boundary(text, edit.start) || !boundary(text, edit.end)) refuseCorrectionEdits();
        if (edit.end < edit.start) refuseCorrectionEdits();
        if (QStringView(text).mid(edit.start, edit.end - edit.start) != QStringView(edit.original))
            refuseCorrectionEdits();
        if (edit.original == edit.replacement) refuseCorrectionEdits();
        if (previous && (edit.start < previous->end || edit.start == previous->start)) refuseCorrectionEdits();
        previous = &edit;
    }
    return sorted;
}

QString CorrectionEdits::hash(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString CorrectionEdits::apply(const QString &text, const QList<CorrectionEditEntity> &edits)
{
    const QList<CorrectionEditEntity> sorted = validate(text, edits);
    qsizetype size = text.size();
    for (const CorrectionEditEntity &edit : sorted) size += edit.replacement.size() - (edit.end - edit.start);
    QString out;
    out.reserve(size);
    qsizetype from = 0;
    for (const CorrectionEditEntity &edit : sorted) {
        out.append(QStringView(text).mid(from, edit.start - from));
        out.append(edit.replacement);
        from = edit.end;
    }
    out.append(QStringView(text).mid(from));
    return out;
}

QList<CorrectionEditEntity> CorrectionEdits::remaining(const QList<CorrectionEditEntity> &validated,
                                                       const CorrectionEditEntity &applied)
{
    const qint64 delta = applied.replacement.size() + applied.start - applied.end;
    QList<CorrectionEditEntity> rest;
    rest.reserve(validated.size());
    for (const CorrectionEditEntity &edit : validated) {
        if (edit.id == applied.id) continue;
        CorrectionEditEntity copy = edit;
        if (copy.start >= applied.end) {
            copy.start += delta;
            copy.end += delta;
        }
        rest.append(copy);
    }
    return rest;
}

qint64 CorrectionEdits::codePoints(const QString &text)
{
    const qsizetype n = text.size();
    const QChar *units = text.constData();
    qint64 count = 0;
    for (qsizetype i = 0; i < n; ++i, ++count)
        if (units[i].isHighSurrogate() && i + 1 < n && units[i + 1].isLowSurrogate()) ++i;
    return count;
}

QString correctionTextLimitMessage(qint64 actual, qint64 limit, const QString &tierName)
{
    static const QLocale grouping(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("当前正文 ") + grouping.toString(actual) + QStringLiteral(" 字符，超过“") + tierName
           + QStringLiteral("”单篇 ") + grouping.toString(limit) + QStringLiteral(" 字符上限，超出 ")
           + grouping.toString(actual - limit) + QStringLiteral(" 字符。请缩减正文或拆分章节后重试。");
}
