#pragma once

// The right side bar's view: the open panel at its current width, filled with the
// editor chrome's surface colour behind a 1 px left border, with a 3 px drag handle over
// its left edge when the panel can be resized (dragging left widens it; the reference
// panel's width is stored when the drag ends). Empty and without width in immersive mode.
//
// The four setting panels ("字体", "排版", "主题", "更多") show the editor settings
// panel; the other panels belong to features of their own, and until one is built its
// frame shows its title and says it is not available yet.

#include "pages/book/editor/editor_change_notifier.h"

#include <QWidget>

#include <memory>
#include <vector>

enum class FeaturePanelType;
class BookEditorLogic;
class QLabel;
class RightSidebarLogic;

class RightSidebarWidget : public QWidget {
public:
    static constexpr int kHandleWidth = 3;

    explicit RightSidebarWidget(QWidget *parent = nullptr);
    ~RightSidebarWidget() override;

    void refresh();

    QWidget *handle() const;
    // The frame of the open panel (null when none is shown).
    QWidget *panelFrame() const { return m_frame; }
    QString panelTitle() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class Handle;
    void rebuildFrame(FeaturePanelType panel);
    void place();

    std::shared_ptr<RightSidebarLogic> m_logic;
    std::shared_ptr<BookEditorLogic> m_editor;
    Handle *m_handle = nullptr;
    QWidget *m_frame = nullptr;
    QLabel *m_frameTitle = nullptr;
    int m_framePanel = -1;
    // The session the speech panel shows: a new session builds a new panel.
    const void *m_frameSession = nullptr;
    std::vector<EditorChangeNotifier::Subscription> m_subscriptions;
};
