#pragma once

// The mind map editor page: a spinner while loading, the toolbar over the canvas while
// editing, or "脑图数据无法打开". Its state lives in BookMindMapEditorLogic, which stays
// alive after the page closes until the last change is written.

#include "entity/book/book_entity.h"
#include "entity/book/chapter_entity.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>

class BookMindMapEditorLogic;
class BookMindMapEditorToolbar;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace mind_map {
class MindMapWidget;
class NodeImageLoader;
}

class BookMindMapEditorWidget : public QWidget {
public:
    // What the book editor around the page provides.
    struct Hooks {
        // Switches the catalogue to the record's tab and opens it in the active pane.
        std::function<QCoro::Task<bool>(ChapterEntity)> openRecord;
        // The editor's copy of the open book.
        std::function<BookEntity *()> editorBook;
        // Whether the sync engine runs; none asks the sync engine.
        std::function<bool()> isSyncRunning;
    };

    explicit BookMindMapEditorWidget(QString mindMapId, Hooks hooks = {}, QWidget *parent = nullptr);
    ~BookMindMapEditorWidget() override;

    const std::shared_ptr<BookMindMapEditorLogic> &logic() const { return m_logic; }
    BookMindMapEditorToolbar *toolbar() const { return m_toolbar; }
    mind_map::MindMapWidget *canvas() const { return m_canvas; }
    // The nodes' network images come through the program's image cache.
    const std::shared_ptr<mind_map::NodeImageLoader> &imageLoader() const { return m_imageLoader; }
    QWidget *spinner() const { return m_spinner; }
    QLabel *unavailableLabel() const { return m_unavailable; }

    void showStyleMenu(QWidget *anchor);
    void showLayoutMenu(QWidget *anchor);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void dropCanvas();

    std::shared_ptr<BookMindMapEditorLogic> m_logic;
    std::shared_ptr<mind_map::NodeImageLoader> m_imageLoader;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_editing = nullptr;
    QVBoxLayout *m_editingColumn = nullptr;
    BookMindMapEditorToolbar *m_toolbar = nullptr;
    mind_map::MindMapWidget *m_canvas = nullptr;
    QLabel *m_unavailable = nullptr;
    quint64 m_motionListener = 0;
};
