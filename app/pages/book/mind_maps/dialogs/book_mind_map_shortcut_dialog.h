#pragma once

// The mind map canvas's keyboard and mouse shortcuts, as a read-only help dialog. The
// shortcuts themselves belong to the engine; this only lists its definitions, grouped
// by section, with the key label of the platform it runs on (Ctrl here, ⌘ on macOS).
//
//   BookMindMapShortcutDialog{}.show();

#include "mind_map_engine/interaction/keyboard_handler.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class DialogCloseButton;

struct BookMindMapShortcutHelpItem {
    QString title;
    QString keys;
    std::optional<QString> note;
    bool operator==(const BookMindMapShortcutHelpItem &) const = default;
};

struct BookMindMapShortcutHelpSection {
    QString title;
    QList<BookMindMapShortcutHelpItem> items;
    bool operator==(const BookMindMapShortcutHelpSection &) const = default;
};

// The sections of the help, built anew on every call from `definitions` (the engine's
// list by default): the shown definitions in list order, under their section in the
// order node, history and view, canvas; a section without a shown definition is left out.
QList<BookMindMapShortcutHelpSection> buildBookMindMapShortcutHelpSections();
QList<BookMindMapShortcutHelpSection>
buildBookMindMapShortcutHelpSections(const std::vector<mind_map::MindMapShortcutDefinition> &definitions);

namespace book_mind_map_shortcut_help {
// The title of an action in the help ("添加子节点", …).
QString actionTitle(mind_map::MindMapShortcutAction action);
// The condition an action needs, or none.
std::optional<QString> _actionNote(mind_map::MindMapShortcutAction action);
QString sectionTitle(mind_map::MindMapShortcutSection section);
} // namespace book_mind_map_shortcut_help

class BookMindMapShortcutDialog {
public:
    static constexpr const char *kTag = "book-mind-map-shortcut";

    DialogHandle show() const;
};

// One row: the title with its note below, and the keys in one key cap, at the right
// when the row is at least kSideBySideWidth wide, else under the text, aligned right.
class BookMindMapShortcutRow : public QWidget {
public:
    static constexpr int kSideBySideWidth = 320;
    static constexpr int kMinHeight = 40;

    explicit BookMindMapShortcutRow(BookMindMapShortcutHelpItem item, QWidget *parent = nullptr);

    const BookMindMapShortcutHelpItem &item() const { return m_item; }
    // Where the parts are drawn at the current width.
    QRect titleRect() const;
    QRect keyCapRect() const;
    bool keyCapBelowText() const { return width() < kSideBySideWidth; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    struct Geometry {
        QRect title, note, keyCap;
        int height;
    };
    Geometry geometryAt(int width) const;

    BookMindMapShortcutHelpItem m_item;
};
