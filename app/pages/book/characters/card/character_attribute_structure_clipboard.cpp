/*
 * Turns attribute lists into marked plain text for the system clipboard and back into lists of
 * names. Copying runs attributeNames, then encodeNames; reading runs decodeAttributeNames on
 * whatever text the clipboard holds. Names are normalised on the way out, on the way in and before
 * a comparison, so the same trimming and duplicate rules apply throughout.
 */
#include "pages/book/characters/card/character_attribute_structure_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSet>

#include <stdexcept>

const QString &CharacterAttributeStructureClipboard::marker()
{
    static const QString text = QStringLiteral("【Sorvantine角色属性结构】");
    return text;
}

QStringList CharacterAttributeStructureClipboard::attributeNames(const QList<core::Json> &attributes)
{
    QStringList texts;
    texts.reserve(attributes.size());
    for (const core::Json &item : attributes) {
        // Stays empty for an entry that is no object or has no usable name; normalizeNames drops
        // it afterwards.
        QString name;
        if (item.is_object()) {
            const auto it = item.find("name");
            if (it != item.end() && !it->is_null())
                name = it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
        }
        texts << name;
    }
    return normalizeNames(texts);
}

QStringList CharacterAttributeStructureClipboard::normalizeNames(const QStringList &texts)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString &text : texts) {
        // Trimming comes before the duplicate check: " age ", "", "age", "Age" gives "age", "Age",
        // since the comparison is case-sensitive.
        const QString name = text.trimmed();
        if (name.isEmpty() || seen.contains(name)) continue;
        seen.insert(name);
        out << name;
    }
    return out;
}

QString CharacterAttributeStructureClipboard::encodeNames(const QStringList &names)
{
    QStringList lines{marker()};
    lines << names;
    return lines.join(QLatin1Char('\n'));
}

std::optional<QStringList> CharacterAttributeStructureClipboard::decodeAttributeNames(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty()) return std::nullopt;
    QString unified = *text;
    // The pair goes first; replacing the lone "\r" first would turn each "\r\n" into two line
    // breaks.
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    unified.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = unified.split(QLatin1Char('\n'));
    // The marker has to be the very first line, though spaces around it are accepted. A text with
    // the marker alone gives an empty list, which is distinct from nullopt for a text that is no
    // structure.
    if (lines.isEmpty() || lines.first().trimmed() != marker()) return std::nullopt;
    lines.removeFirst();
    return normalizeNames(lines);
}

QStringList CharacterAttributeStructureClipboard::missingAttributeNames(const QStringList &existing, const QStringList &incoming)
{
    const QStringList have = normalizeNames(existing);
    const QSet<QString> held(have.begin(), have.end());
    QStringList out;
    for (const QString &name : normalizeNames(incoming))
        if (!held.contains(name)) out << name;
    return out;
}

QCoro::Task<qsizetype> CharacterAttributeStructureClipboard::copyAttributes(QList<core::Json> attributes)
{
    const QStringList names = attributeNames(attributes);
    // Returns before the clipboard is touched, so an empty structure neither overwrites its
    // content nor throws when there is no clipboard.
    if (names.isEmpty()) co_return 0;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) throw std::runtime_error("剪贴板不可用");
    clipboard->setText(encodeNames(names));
    co_return names.size();
}

QCoro::Task<std::optional<QStringList>> CharacterAttributeStructureClipboard::readAttributeNames()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) throw std::runtime_error("剪贴板不可用");
    const QString text = clipboard->text();
    co_return decodeAttributeNames(text.isNull() ? std::nullopt : std::optional<QString>(text));
}
