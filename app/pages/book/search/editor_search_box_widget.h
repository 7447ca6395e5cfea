#pragma once

// The chapter's find-and-replace box, floating over the editor area (its parent): title
// row with close button, the search and replace fields, and "替换", "替换全部", the
// arrows and the "i/n" counter. The whole box is a drag handle; it follows its parent's
// size and re-applies its controller's state on every change. Hidden while the
// controller's box is closed.

#include "pages/book/editor/editor_change_notifier.h"

#include <QWidget>

#include <memory>

class EditorBodyTabLogic;
class EditorConfigLogic;
class EditorSearchBoxLogic;
class QLabel;
class QLineEdit;

class EditorSearchBoxWidget : public QWidget {
public:
    // Transparent room around the box for its shadow.
    static constexpr int kShadowMargin = 8;

    EditorSearchBoxWidget(std::shared_ptr<EditorSearchBoxLogic> logic, QWidget *area);
    ~EditorSearchBoxWidget() override;

    QLineEdit *searchField() const { return m_search; }
    QLineEdit *replaceField() const { return m_replace; }
    QLabel *counterLabel() const { return m_counter; }
    QWidget *replaceButton() const;
    QWidget *replaceAllButton() const;
    QWidget *previousButton() const;
    QWidget *nextButton() const;
    QWidget *closeButton() const;
    // The box itself (without the shadow room) in the area's coordinates.
    QRect boxGeometry() const;

    // Re-applies the controller's state.
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Button;
    void applyColours();
    void followArea();

    std::shared_ptr<EditorSearchBoxLogic> m_logic;
    std::shared_ptr<EditorConfigLogic> m_config;
    EditorChangeNotifier::Subscription m_subscription;
    QLabel *m_title = nullptr;
    QLineEdit *m_search = nullptr;
    QLineEdit *m_replace = nullptr;
    QLabel *m_counter = nullptr;
    Button *m_replaceButton = nullptr;
    Button *m_replaceAllButton = nullptr;
    Button *m_previous = nullptr;
    Button *m_next = nullptr;
    Button *m_close = nullptr;
    QString m_look;
    bool m_dragging = false;
    bool m_applying = false;
};

// The top bar's "查找替换" item: opens and closes the box; enabled only while the active
// pane shows a chapter, drawn selected while the box is shown.
class EditorSearchToggleItem : public QWidget {
public:
    explicit EditorSearchToggleItem(QWidget *parent = nullptr);

    bool isEnabledItem() const { return m_enabled; }
    bool isSelectedItem() const { return m_selected; }
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    std::weak_ptr<EditorSearchBoxLogic> m_logic;
    EditorChangeNotifier::Subscription m_searchSubscription;
    EditorChangeNotifier::Subscription m_managerSubscription;
    EditorChangeNotifier::Subscription m_paneSubscription;
    std::weak_ptr<EditorBodyTabLogic> m_followedPane;
    bool m_enabled = false;
    bool m_selected = false;
    bool m_refreshed = false;
};
