#pragma once

// "移动分组": where books should go, the writing desk itself or one of the bookshelf
// groups, with a field to create a group on the spot. It only answers the chosen id
// (empty for the desk), after it has closed on "确定"; the caller moves the books. The
// close button and "取消" answer nothing (a group created before stays created). Enter
// in the name field creates the group, elsewhere it confirms; Escape closes.

#include "pages/bookshelf/dialogs/group_picker_model.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/picker_list_box.h"


#include <functional>
#include <memory>

class QLineEdit;

class MoveGroupDialog {
public:
    static constexpr const char *kTag = "move_group_dialog";
    static constexpr int kMaxLength = 40;
    static constexpr const char *kStorageKey = "tb_book_group.name";

    std::function<void()> onGroupCreated{};
    std::function<void(const QString &groupId)> onSelected{};
    // The account session and identity repairs (the current one when unset).
    std::shared_ptr<BookshelfEnvironment> environment{};

    DialogHandle show() const;
};

// The list box: the desk's row and one row per group (a hidden group with its badge).
class MoveGroupList : public PickerListBox {
public:
    MoveGroupList(std::shared_ptr<GroupPickerModel> model, std::function<void()> onConfirm, QWidget *parent = nullptr);
};

// The dialog's content under its title: the list, the new-group row and its button.
class MoveGroupPanel : public QWidget {
public:
    MoveGroupPanel(MoveGroupDialog params, DialogCloser close);
    ~MoveGroupPanel() override;

    const std::shared_ptr<GroupPickerModel> &model() const { return m_model; }
    MoveGroupList *list() const { return m_list; }
    QLineEdit *nameField() const { return m_field; }
    QWidget *counter() const { return m_counter; }
    QString counterText() const;
    QWidget *createButton() const { return m_create; }

    void createGroup();
    void confirm();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    MoveGroupDialog m_params;
    DialogCloser m_close;
    std::shared_ptr<GroupPickerModel> m_model;
    MoveGroupList *m_list = nullptr;
    QLineEdit *m_field = nullptr;
    QWidget *m_counter = nullptr;
    PickerCreateRow *m_creator = nullptr;
    QWidget *m_create = nullptr;
    bool m_creating = false;
};
