#pragma once

// Foreshadow anchors in chapter text. An anchor is never a fixed range (the chapter keeps
// changing after it was anchored): it is the anchored text, where it began when it was
// anchored, and the text just before and after it. These pieces take an anchor from a
// selection, find it again in a changed text, and keep the occurrences of anchored
// texts up to date for an editor pane after each edit. Offsets are UTF-16 units.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct ForeshadowAnchorSnapshot {
    static constexpr int kMaxTextLength = 500;
    static constexpr int kContextLength = 80;

    QString text;   // as selected, not trimmed
    int offset = 0; // the selection's start: the anchor's offset hint
    QString prefix; // up to 80 units before (81 when widened over a surrogate pair)
    QString suffix; // up to 80 units after (81 likewise)

    // A selection of 1 to 500 units whose trimmed text is not empty; base and extent in
    // either order. Nothing otherwise.
    static std::optional<ForeshadowAnchorSnapshot> fromSelection(const QString &text, int base, int extent);
};

struct ForeshadowAnchorLocation {
    int offset = 0;
    // Another candidate scored exactly as well at the same distance from the hint.
    bool ambiguous = false;
};

class ForeshadowAnchorLocator {
public:
    // A context run matched in full earns its length plus this.
    static constexpr int kFullContextBonus = 16;

    // The best place of `anchoredText` in `text`: the longest matching prefix and suffix
    // runs, ties to the candidate nearest `hint` (ignored when negative). With
    // `candidateOffsets`, only those offsets are considered, and one where the anchored
    // text does not occur (or that lies outside the text) is dropped.
    static std::optional<ForeshadowAnchorLocation> locate(const QString &text, const QString &anchoredText,
                                                          const QString &prefix, const QString &suffix, int hint,
                                                          const std::optional<QList<int>> &candidateOffsets = std::nullopt);

    // Every start of `needle` in `text` from `from` up to `to` (exclusive end of the
    // searched range), overlapping ones included, ascending.
    static QList<int> occurrences(const QString &text, const QString &needle, int from = 0, int to = -1);
};

class ForeshadowOccurrenceIndex {
public:
    // Brings the occurrences up to date for `text` and the wanted anchored texts: after
    // an edit only a window around the edited region is searched and the offsets after
    // it are shifted; a text newly wanted is scanned in full.
    void update(const QString &text, const QStringList &anchoredTexts);
    void clear();

    // Anchored text → start offsets of all its occurrences in the last text, ascending.
    const QHash<QString, QList<int>> &occurrences() const { return m_occurrences; }
    const std::optional<QString> &lastText() const { return m_lastText; }

private:
    std::optional<QString> m_lastText;
    QHash<QString, QList<int>> m_occurrences;
};
