#pragma once

// "账号管理": a card of settings rows over the main window under the tag
// "account-management" (see EditAccountLogic). A click on the mask does not close it.

#include "pages/account/manage/edit_account_logic.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QList>

#include <memory>

class QVBoxLayout;
class SettingsListItemWidget;

class EditAccountDialog {
public:
    static constexpr const char *kTag = EditAccountLogic::kTag;

    // Shows the dialog, or the one already open under its tag.
    static DialogHandle show();
};

class EditAccountPanel : public DialogCard {
public:
    static constexpr int kMaxWidth = 400;
    static constexpr int kCloseSize = 40;
    static constexpr int kSideMargin = 20;

    explicit EditAccountPanel(std::shared_ptr<EditAccountLogic> logic, QWidget *parent = nullptr);
    ~EditAccountPanel() override;

    const std::shared_ptr<EditAccountLogic> &logic() const { return m_logic; }
    // The rows as shown now, top to bottom.
    QList<SettingsListItemWidget *> rows() const { return m_rows; }
    SettingsListItemWidget *row(const QString &title) const;
    DialogCloseButton *closeButton() const { return m_close; }
    // Rebuilds the rows from the cached user record now.
    void rebuild();

private:
    std::shared_ptr<EditAccountLogic> m_logic;
    DialogCloseButton *m_close = nullptr;
    QVBoxLayout *m_rowsLayout = nullptr;
    QList<SettingsListItemWidget *> m_rows;
    QList<QWidget *> m_built;
};
