#pragma once

// The node menu of the canvas (shown only when the configuration turns it on), its entry
// list, its placement inside the canvas, the small one-field input dialogs some entries
// open, and the local image picker seam.

#include "mind_map_engine/i18n/mind_map_strings.h"
#include "mind_map_engine/models/mind_map_theme.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;

namespace mind_map {

struct ContextMenuItem {
    QString label;
    QString icon; // a Material icon name
    std::function<void()> onTap;
    bool enabled = true;
    bool showDivider = false;
};

struct ContextMenuNodeFacts {
    bool isRoot = false;
    bool hasChildren = false;
    bool isExpanded = true;
    bool hasImages = false;
    bool hasLink = false;
};

struct ContextMenuActions {
    std::function<void()> addChild, addSibling, addParent, deleteNode, edit, insertImage, removeImage, setLink,
        removeLink, addTag, addIcon, createArrow, createSummary, toggleExpanded, focus;
};

class DefaultContextMenuItems {
public:
    static std::vector<ContextMenuItem> build(const MindMapStrings &strings, const ContextMenuNodeFacts &facts,
                                              const ContextMenuActions &actions);
};

// Picks local image files; this application's picker offers none.
class NodeImagePicker {
public:
    virtual ~NodeImagePicker() = default;
    virtual QStringList pickImages() = 0;
};
class EmptyNodeImagePicker : public NodeImagePicker {
public:
    QStringList pickImages() override { return {}; }
};

class ContextMenuPopup : public QWidget {
public:
    static constexpr double kWidth = 220;
    static constexpr double kEntryHeight = 48;
    static constexpr double kMargin = 8;

    ContextMenuPopup(std::vector<ContextMenuItem> items, const ThemeVariables &theme, std::function<void()> dismiss,
                     QWidget *canvas);

    static double menuHeight(const std::vector<ContextMenuItem> &items);
    // The top left of the menu for a request at `requested` in an area of `area`.
    static QPointF placement(QPointF requested, QSizeF area, double menuHeight);

    const std::vector<ContextMenuItem> &items() const { return m_items; }
    // Runs the entry with this label and closes the menu; false when there is none.
    bool tapEntry(const QString &label);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int entryAt(QPointF point) const;
    std::vector<ContextMenuItem> m_items;
    ThemeVariables m_theme;
    std::function<void()> m_dismiss;
    int m_hovered = -1;
};

// A one-field dialog over the canvas: "取消" or Escape gives no result, "确定" or Enter
// the field's text.
class MindMapInputDialog : public QWidget {
public:
    MindMapInputDialog(const MindMapStrings &strings, const ThemeVariables &theme, const QString &title,
                       const QString &fieldLabel, const QString &initialValue,
                       std::function<void(std::optional<QString>)> done, QWidget *canvas);

    QLineEdit *field() const { return m_field; }
    void finish(std::optional<QString> result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_panel = nullptr;
    QLineEdit *m_field = nullptr;
    ThemeVariables m_theme;
    std::function<void(std::optional<QString>)> m_done;
    bool m_finished = false;
};

} // namespace mind_map
