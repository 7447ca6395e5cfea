#pragma once

// The reference pane in the editor's right side bar: the header "写作参考" with refresh
// and close, the tab bar ("备忘录", "资料", "书架") and the active tab's view. It finds
// its controller and the side bar's in the locator, schedules the controller's
// ensureLoaded after its first frame, and rebuilds the tab's view whenever the
// controller notifies. Scroll offsets of its lists live as long as the pane.

#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/reference/editor_reference_controls.h"

#include <QAbstractButton>
#include <QWidget>

#include <memory>

enum class EditorReferenceTab;
class EditorReferenceBookshelfWidget;
class EditorReferenceLearningWidget;
class EditorReferenceLogic;
class EditorReferenceMemoWidget;
class QLabel;
class QStackedLayout;
class RightSidebarLogic;

// One tab: its label over a 12 × 2 accent bar when selected (the width animates over
// 160 ms, at once when animations are off).
class EditorReferenceTabButton : public QAbstractButton {
public:
    EditorReferenceTabButton(const QString &label, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    double indicatorWidth() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
    double m_from = 0;
    double m_to = 0;
    qint64 m_started = 0;
    bool m_animating = false;
    core::TimerHandle m_tick;
};

class EditorReferenceTabBar : public QWidget {
public:
    EditorReferenceTabBar(std::function<void(EditorReferenceTab)> onTab, QWidget *parent = nullptr);
    void setActive(EditorReferenceTab tab);
    EditorReferenceTabButton *button(EditorReferenceTab tab) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<EditorReferenceTabButton *> m_buttons;
};

class EditorReferenceWidget : public QWidget {
public:
    explicit EditorReferenceWidget(QWidget *parent = nullptr);
    ~EditorReferenceWidget() override;

    // The side bar's frame title.
    QLabel *titleLabel() const { return m_title; }
    EditorReferenceTabBar *tabBar() const { return m_tabs; }
    EditorReferenceIconButton *refreshButton() const { return m_refresh; }
    EditorReferenceIconButton *closeButton() const { return m_close; }
    // The tabs' views (null until the tab was first shown).
    EditorReferenceMemoWidget *memoView() const { return m_memo; }
    EditorReferenceLearningWidget *learningView() const { return m_learning; }
    EditorReferenceBookshelfWidget *bookshelfView() const { return m_bookshelf; }
    const std::shared_ptr<EditorReferenceLogic> &logic() const { return m_logic; }

    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<EditorReferenceLogic> m_logic;
    std::shared_ptr<RightSidebarLogic> m_sidebar;
    EditorReferenceRowList::ScrollMemory m_memory;
    QLabel *m_title = nullptr;
    EditorReferenceIconButton *m_refresh = nullptr;
    EditorReferenceIconButton *m_close = nullptr;
    EditorReferenceTabBar *m_tabs = nullptr;
    QWidget *m_body = nullptr;
    QStackedLayout *m_stack = nullptr;
    EditorReferenceMemoWidget *m_memo = nullptr;
    EditorReferenceLearningWidget *m_learning = nullptr;
    EditorReferenceBookshelfWidget *m_bookshelf = nullptr;
    EditorChangeNotifier::Subscription m_subscription;
    QMetaObject::Connection m_configConnection;
};
