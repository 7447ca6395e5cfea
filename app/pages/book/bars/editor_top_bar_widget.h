#pragma once

// The editor's top bar: the title row, then (unless immersive mode is on) the tool row
// of 52 × 40 tiles that give the editor's commands (leave, catalogue, cloud sync, undo,
// redo, formatting, search, history, reading aloud, correction, sensitive words, random
// names, the writing lock, the reference pane and the four appearance panels). Commands
// on text act on the active pane.
//
// The bar keeps no state: every notification of the editor's controllers re-applies
// what they hold to the existing tiles.

#include "event/event_bus.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "widget/mouse_hover.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class BookEditorLogic;
class EditorBodyTabLogic;
class EditorBodyTabManagerLogic;
class EditorConfigLogic;
class EditorTitleBarWidget;
class EditorTopBarLogic;
class QLabel;
class SyncHandleWidget;
struct SyncStateUpdateEvent;

// How one tile looks and what it does.
struct EditorTopBarTileLook {
    QString icon;
    QString label;
    // The icon's colour (and the label's when no text colour is given); the title colour
    // when none.
    std::optional<QColor> color;
    std::optional<QColor> textColor;
    bool selected = false;
    // None: the tile ignores taps and shows the ordinary cursor.
    std::function<void()> action;
};

class EditorTopBarTile : public MouseHover {
public:
    static constexpr int kWidth = 52;
    static constexpr int kHeight = 40;
    static constexpr int kIconPx = 15;
    static constexpr int kLabelPx = 12;

    explicit EditorTopBarTile(QWidget *parent = nullptr);

    void apply(EditorTopBarTileLook look);
    const EditorTopBarTileLook &look() const { return m_look; }
    QString label() const { return m_look.label; }
    QColor iconColor() const;
    QColor labelColor() const;
    bool isSelected() const { return m_look.selected; }
    bool hasAction() const { return bool(m_look.action); }
    QLabel *labelWidget() const { return m_label; }
    // What a tap does.
    void tap();

    // The tile's background (hover and selected highlights) and its icon, and with
    // `withLabel` its label: shared with the tiles other views place in the row.
    static void paint(QPainter &p, const QRect &box, const EditorTopBarTileLook &look, bool hovered, bool withLabel);
    static QColor defaultColor();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hoverChanged() override { update(); }

private:
    EditorTopBarTileLook m_look;
    QLabel *m_label = nullptr;
};

class EditorTopBarWidget : public QWidget {
public:
    static constexpr int kToolRowGap = 10;
    static constexpr int kTileCount = 19;
    // Tile numbers, left to right.
    enum Tile {
        back = 1, catalogue, sync, undo, redo, format, findReplace, fullSearch, history, speech, correction,
        sensitive, randomName, lock, reference, font, layout, theme, more
    };

    explicit EditorTopBarWidget(QWidget *parent = nullptr);
    ~EditorTopBarWidget() override;

    // Re-applies the controllers' state.
    void refresh();
    // Every sync state event, before the sync button updates itself.
    void onSyncCallback(const SyncStateUpdateEvent &event);

    EditorTitleBarWidget *titleBar() const { return m_title; }
    QWidget *toolRow() const { return m_row; }
    // The tile of that number (null for the sync button and the search toggle, which
    // are views of their own).
    EditorTopBarTile *tile(Tile number) const;
    // The state of any tile as the author sees it: label, drawn in the disabled colour,
    // answers taps, selected.
    struct TileState {
        QString label;
        bool disabledColour = false;
        bool hasAction = false;
        bool selected = false;
        bool operator==(const TileState &) const = default;
    };
    TileState tileState(Tile number) const;
    // Taps the tile as a click would.
    void tapTile(Tile number);
    SyncHandleWidget *syncButton() const { return m_sync; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void buildRow();
    void followActivePane();
    std::pair<QColor, QColor> surfaceColors() const;
    void exitEditor();
    void showChapterHistory();
    void toggleSpeech();
    void showLockAppDialog();

    std::shared_ptr<BookEditorLogic> m_editor;
    std::shared_ptr<EditorConfigLogic> m_config;
    // The surface and divider colours last drawn.
    std::pair<QColor, QColor> m_paintedColors;
    std::shared_ptr<EditorBodyTabManagerLogic> m_manager;
    std::shared_ptr<EditorTopBarLogic> m_topBar;
    EditorTitleBarWidget *m_title = nullptr;
    QWidget *m_row = nullptr;
    SyncHandleWidget *m_sync = nullptr;
    QWidget *m_search = nullptr;
    QList<EditorTopBarTile *> m_tiles; // by number - 1; null where another view sits
    std::vector<EditorChangeNotifier::Subscription> m_subscriptions;
    EditorChangeNotifier::Subscription m_paneSubscription;
    std::weak_ptr<EditorBodyTabLogic> m_followedPane;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
