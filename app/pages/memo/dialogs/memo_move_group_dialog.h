#pragma once

// "移动分组": the memo groups ("未分组" first) to choose from, a row that creates a group
// on the spot (it is then chosen), and "取消" / "确定". The chosen id is passed through
// the sync's identity repairs before the dialog closes and hands it over; "未分组" hands
// over the empty text.

#include "entity/memo/memo_group_entity.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QLineEdit;
class QLabel;
class QPushButton;

class MemoMoveGroupDialog {
public:
    static constexpr const char *kTag = "memo-move-group";
    // A group was created inside the dialog.
    std::function<void()> onGroupsChanged;
    std::function<void(const QString &groupId)> onSelected;

    DialogHandle show() const;
};

class MemoMoveGroupContent : public QWidget {
public:
    static constexpr int kMaxWidth = 350;
    static constexpr int kRowHeight = 44;
    static constexpr int kNameLength = 40;

    MemoMoveGroupContent(DialogHandle handle, std::function<void()> onGroupsChanged,
                         std::function<void(const QString &)> onSelected, QWidget *parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> createGroup();
    void complete();

    // Row 0 is "未分组", rows 1.. the groups.
    int rowCount() const { return int(m_groups.size()) + 1; }
    QString rowText(int row) const;
    int selectedRow() const { return m_selected; }
    void selectRow(int row);
    const QList<MemoGroupEntity> &groups() const { return m_groups; }
    QLineEdit *nameField() const { return m_field; }
    QString counterText() const;
    QPushButton *createButton() const { return m_create; }
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void updateCounter();

    DialogHandle m_handle;
    std::function<void()> m_onGroupsChanged;
    std::function<void(const QString &)> m_onSelected;
    QList<MemoGroupEntity> m_groups;
    int m_selected = 0;
    QWidget *m_rows = nullptr;
    QLineEdit *m_field = nullptr;
    QLabel *m_counter = nullptr;
    QPushButton *m_create = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
};
