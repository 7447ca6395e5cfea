#pragma once

// "邀请有礼": the user's invitation code and link with ways to copy them, the form for an
// inviter's code (or the inviter once bound), the invited users page by page and the
// reward stages with their claim buttons. Under its tag; a click on the mask closes it.

#include "pages/invite/invite_logic.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <memory>

class DeferredRebuild;
class QLineEdit;
class QVBoxLayout;

class InviteDialog {
public:
    static constexpr const char *kTag = "invite_dialog";
    static constexpr int kWidth = 820;
    static constexpr int kHeight = 640;
    static void show();
};

class InviteDialogContent : public DialogCard {
public:
    enum class Tab { code, invitees, rewards };

    explicit InviteDialogContent(QWidget *parent = nullptr);
    ~InviteDialogContent() override;

    const std::shared_ptr<InviteLogic> &logic() const { return m_logic; }
    Tab tab() const { return m_tab; }
    void selectTab(Tab tab);
    QLineEdit *codeField() const { return m_codeField; }
    void bind();
    void applyNow() { apply(); }

private:
    void apply();
    QWidget *buildCodeTab();
    QWidget *buildInviteesTab();
    QWidget *buildRewardsTab();

    std::shared_ptr<InviteLogic> m_logic;
    std::unique_ptr<DeferredRebuild> m_rebuild;
    Tab m_tab = Tab::code;
    QLineEdit *m_codeField = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_tabs = nullptr;
    QWidget *m_scroll = nullptr;
    QVBoxLayout *m_body = nullptr;
    QVBoxLayout *m_tabRow = nullptr;
};
