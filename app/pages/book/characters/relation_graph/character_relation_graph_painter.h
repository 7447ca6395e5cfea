#pragma once

// Draws a relation graph layout (lines with arrowheads at both ends, label boxes with
// leaders and direction marks, then the character boxes on top) and describes it to
// assistive technology: one button per character box and one per placed label box.
// The painter does no layout of its own; every position comes from the layout. A view
// makes a new painter on every build and asks `shouldRepaint` / `shouldRebuildSemantics`
// with the previous one.

#include "pages/book/characters/relation_graph/character_relation_graph_layout.h"

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QColor>
#include <QPointer>
#include <QStaticText>

#include <functional>

class QPainter;
class QWidget;

// One accessibility node of the picture.
struct CharacterGraphSemanticsNode {
    QString key; // "character:<id>" or "relation:<id>:<edge index>"
    QRectF rect; // canvas coordinates
    QString label;
    bool enabled = true;
    bool selected = false;
    std::function<void()> onTap; // none when the picture is not interactive
};

class CharacterRelationGraphPainter {
public:
    struct Params {
        CharacterRelationGraphLayout::Shared layout;
        QColor backgroundColor; // under every character box and label box
        QColor nameColor;
        QColor lineColor; // lines, arrowheads, leaders, marks, label texts; the fallback tint
        QColor accentColor = QColor::fromRgba(0xFF0099FF);
        QString focusCharacterId;
        double textScale = 1;
        QString fontFamily;
        bool interactive = true; // false draws everything faded and disables the buttons
        std::function<void(const QString &characterId)> onActivateCharacter;
        std::function<void(const BookCharacterRelationEntity &relation)> onActivateRelation;
        // Callbacks are "the same" when they come from the same owner (usually the view).
        const void *callbackOwner = nullptr;
        CharacterGraphTextMeasurer measure = characterGraphMeasureText;
    };

    explicit CharacterRelationGraphPainter(Params params);

    const Params &params() const { return m_params; }

    // Draws in layout coordinates; the caller sets up any transform.
    void paint(QPainter &painter) const;

    bool shouldRepaint(const CharacterRelationGraphPainter &old) const;
    bool shouldRebuildSemantics(const CharacterRelationGraphPainter &old) const;

    // Characters in node order, then placed labels by relation and edge.
    QList<CharacterGraphSemanticsNode> semantics() const;

    // The tint of a highlight colour text ("#RRGGBB", "RRGGBB" or with an alpha byte
    // first): its red, green and blue, fully opaque; `fallback` when it does not read.
    static QColor tintOf(const QString &highlightColor, const QColor &fallback);

    // Takes the measured and laid-out texts of a painter of the same layout, scale and font
    // (a view rebuilds its painter on every change of its inputs).
    void adoptTexts(const CharacterRelationGraphPainter &old);

private:
    // A text as measured, with its glyphs laid out once for every paint.
    struct Text {
        CharacterGraphText measured;
        QStaticText glyphs;
    };
    struct Texts {
        QList<Text> labels; // by relation, then edge with a label
        QList<Text> names;  // by node
    };
    const Texts &texts() const;

    Params m_params;
    mutable std::shared_ptr<const Texts> m_texts; // made on the first paint
};

// A button of the picture for assistive technology. Its parent is the host widget's
// interface; its rectangle follows the host's current canvas-to-widget mapping.
class CharacterGraphAccessibleButton : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    using CanvasToWidget = std::function<QRectF(const QRectF &)>;
    CharacterGraphAccessibleButton(QWidget *host, CharacterGraphSemanticsNode node, CanvasToWidget toWidget);

    const QString &key() const { return m_node.key; }

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QWidget> m_host;
    CharacterGraphSemanticsNode m_node;
    CanvasToWidget m_toWidget;
};

// The accessibility children of a graph view: made from a painter's semantics, registered
// with the toolkit, and released when replaced or destroyed.
class CharacterGraphAccessibleChildren {
public:
    CharacterGraphAccessibleChildren() = default;
    ~CharacterGraphAccessibleChildren();
    CharacterGraphAccessibleChildren(const CharacterGraphAccessibleChildren &) = delete;
    CharacterGraphAccessibleChildren &operator=(const CharacterGraphAccessibleChildren &) = delete;

    void rebuild(QWidget *host, const QList<CharacterGraphSemanticsNode> &nodes,
                 const CharacterGraphAccessibleButton::CanvasToWidget &toWidget);
    void clear();

    int count() const { return int(m_children.size()); }
    CharacterGraphAccessibleButton *at(int index) const { return m_children.value(index); }
    int indexOf(const QAccessibleInterface *child) const;

private:
    QList<CharacterGraphAccessibleButton *> m_children;
};
