#include "utils/title_input_rules.h"

#include "utils/business_text.h"
#include "utils/business_text_input_formatter.h"

#include <QLineEdit>
#include <QTextBoundaryFinder>

#include <memory>

namespace {

bool titleLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029);
}

// Where each grapheme of `text` ends, in order.
QList<int> titleGraphemeEnds(const QString &text)
{
    QList<int> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0) ends << int(finder.position());
    return ends;
}

bool titleFits(const QString &text, const TitleLimit &limit, const QString &original)
{
    return !BusinessText::validate(text, limit.maxLength, limit.label, limit.storageKey, original);
}

} // namespace

bool TitleInputRules::isBlank(const QString &title)
{
    return title.trimmed().isEmpty();
}

QString TitleInputRules::joinLines(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (!titleLineBreak(text.at(i))) {
            out += text.at(i++);
            continue;
        }
        // The break, the white space around it and any breaks after it: one space.
        while (out.endsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char('\t'))) out.chop(1);
        while (i < text.size() && (titleLineBreak(text.at(i)) || text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
            ++i;
        out += QLatin1Char(' ');
    }
    return out;
}

QString TitleInputRules::limitHint(const TitleLimit &limit)
{
    return limit.label + QStringLiteral("最多") + QString::number(limit.maxLength) + QStringLiteral("个可见字符");
}

TextEditingValue TitleInputRules::shape(const TextEditingValue &before, const TextEditingValue &after,
                                        const TitleLimit &limit, bool *cut)
{
    if (cut) *cut = false;
    const QString &old = before.text;
    const QString &now = after.text;
    // The edit as one replaced range: the common head and tail stay.
    qsizetype head = 0;
    const qsizetype shorter = std::min(old.size(), now.size());
    while (head < shorter && old.at(head) == now.at(head)) ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && old.at(old.size() - 1 - tail) == now.at(now.size() - 1 - tail)) ++tail;
    // Never inside a surrogate pair.
    if (head > 0 && head < now.size() && now.at(head).isLowSurrogate()) --head;
    if (tail > 0 && now.size() - tail > head && now.at(now.size() - tail).isLowSurrogate()) --tail;

    const QString prefix = now.left(head);
    const QString suffix = now.right(tail);
    const QString inserted = joinLines(now.mid(head, now.size() - head - tail));
    TextEditingValue shaped = after;
    shaped.text = prefix + inserted + suffix;
    const auto caretAt = [&shaped](int position) {
        shaped.selectionBase = shaped.selectionExtent = position;
        shaped.composingStart = shaped.composingEnd = -1;
    };
    if (shaped.text != now) caretAt(int(prefix.size() + inserted.size()));
    if (shaped.text == old || titleFits(shaped.text, limit, old)) return shaped;

    // Too long: as much of the inserted text as fits, whole characters only.
    const QList<int> ends = titleGraphemeEnds(inserted);
    int low = 0;
    int high = int(ends.size());
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (titleFits(prefix + inserted.left(ends[mid - 1]) + suffix, limit, old)) low = mid;
        else high = mid - 1;
    }
    const QString kept = low > 0 ? inserted.left(ends[low - 1]) : QString();
    if (kept.isEmpty()) {
        // Nothing of it fits: a single character typed is refused quietly as ever, a
        // paste is told.
        if (cut && ends.size() > 1) *cut = true;
        return before.withoutComposing();
    }
    shaped.text = prefix + kept + suffix;
    caretAt(int(prefix.size() + kept.size()));
    if (cut) *cut = true;
    return shaped;
}

void TitleInputRules::install(QLineEdit *field, const TitleLimit &limit, std::function<void(const QString &hint)> onHint)
{
    BusinessTextInputFormatter *formatter = BusinessTextInputFormatter::forController(field, limit.maxLength, limit.storageKey);
    // The field's validator may ask about one edit more than once: the hint is given
    // once per edit.
    auto lastHinted = std::make_shared<std::pair<QString, QString>>();
    formatter->setEditShaper([limit, onHint, lastHinted](const TextEditingValue &base, const TextEditingValue &next) {
        bool cut = false;
        TextEditingValue shaped = shape(base, next, limit, &cut);
        if (cut && onHint) {
            const std::pair<QString, QString> edit{base.text, next.text};
            if (*lastHinted != edit) {
                *lastHinted = edit;
                onHint(limitHint(limit));
            }
        }
        return shaped;
    });
}
