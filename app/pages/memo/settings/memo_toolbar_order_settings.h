#pragma once

// "调整顺序": the shown toolbar items, numbered in toolbar order, moved with "上移" /
// "下移" or by dragging a row's handle; every move is stored at once (shown first, put back
// with "保存顺序失败，请重试" when the store refuses it). Hidden items keep their places.
// "完成" goes back. One save at a time; nothing can be pressed while a save or a drag runs.

#include "pages/memo/settings/memo_settings_controls.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

// A small text button, 44 px square; without a callback it is disabled.
class MemoSettingsTextAction : public MouseHover {
public:
    MemoSettingsTextAction(const QString &text, const QString &accessibleLabel, std::function<void()> onTap,
                           QWidget *parent = nullptr);
    QString text() const { return m_text; }
    bool isInteractive() const { return static_cast<bool>(m_onTap); }
    void trigger();

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    std::function<void()> m_onTap;
};

class MemoToolbarOrderSettings : public QWidget {
public:
    static constexpr int kRowHeight = 55;

    explicit MemoToolbarOrderSettings(std::function<void()> onDone, QWidget *parent = nullptr);

    const QStringList &order() const { return m_order; }
    QStringList visibleIds() const;
    bool isSaving() const { return m_saving; }
    bool isDragging() const { return m_dragging; }
    bool isLocked() const { return m_saving || m_dragging; }
    bool canDrag() const;

    // Positions among the shown items; `to` is the item's position after the move.
    void move(int from, int to);
    void save(const QStringList &order, bool reset = false);
    // A drag of row `index`, its drop at insertion point `insertAt` (counted before the row
    // is taken out), and its cancellation.
    void startDrag(int index);
    void dropAt(int insertAt);
    void cancelDrag();
    // The insertion point for a pointer at `globalY`.
    int insertionAt(int globalY) const;

    // The controls of the current rows (for the screens and checks).
    MemoSettingsTextAction *doneAction() const { return m_done; }
    MemoSettingsTextAction *upAction(int row) const { return m_up.value(row); }
    MemoSettingsTextAction *downAction(int row) const { return m_down.value(row); }
    QWidget *handle(int row) const { return m_handles.value(row); }
    MemoSettingsReset *resetRow() const { return m_reset; }
    QList<MemoSettingsNote *> notes() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void finishDrag();
    void onDragEnd(int insertAt);

    std::function<void()> m_onDone;
    QStringList m_order;
    bool m_saving = false;
    bool m_dragging = false;
    std::optional<int> m_dragIndex;
    MemoSettingsTextAction *m_done = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    QList<QWidget *> m_rows;
    QList<MemoSettingsTextAction *> m_up;
    QList<MemoSettingsTextAction *> m_down;
    QList<QWidget *> m_handles;
    MemoSettingsReset *m_reset = nullptr;
};
