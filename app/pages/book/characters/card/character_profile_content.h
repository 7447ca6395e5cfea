#pragma once

// The read-only character card: an initial in a coloured circle, the name, the
// appearance summary, then one labelled section per part of the profile (summary,
// group, aliases, tags, attributes and, in the details of the edit dialog, the bound
// outline and the highlight colour). It reads only what it is given.

#include "entity/character/book_character_entity.h"

#include <QWidget>

#include <functional>

// Children laid out left to right, wrapping into lines (chips, swatches).
class CharacterFlowBox : public QWidget {
public:
    CharacterFlowBox(int spacing, int lineSpacing, QWidget *parent = nullptr);
    void addItem(QWidget *item);
    QList<QWidget *> items() const { return m_items; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply) const;

    int m_spacing;
    int m_lineSpacing;
    QList<QWidget *> m_items;
};

class CharacterProfileContent : public QWidget {
public:
    struct Params {
        BookCharacterEntity character;
        QString groupName = QStringLiteral("未分组");
        QString outlineTitle = QStringLiteral("未绑定");
        std::function<void()> onOpenOutline{};
        bool showOutline = false;
        bool showHighlightColor = false;
        bool showAliasMatch = false;
    };
    explicit CharacterProfileContent(Params params, QWidget *parent = nullptr);

    // The first visible character of the name, or "?".
    static QString initialOf(const QString &name);
    // "#" dropped once; unreadable → #5B8FF9; up to six digits opaque, more AARRGGBB.
    static QColor parseColor(const QString &text);

    const Params &params() const { return m_params; }

private:
    Params m_params;
};
