#pragma once

// "活动通知" (the service's activity notices as image cards that open their web
// pages) and "帮助中心" (frequently asked questions in four categories).

#include "widget/decoration/user_center_parts.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <memory>

class NoticeListLogic;
class FaqListLogic;
class QScrollArea;

class ActivityNoticeDialog {
public:
    static constexpr const char *kTag = "activity_notice_dialog";
    static void show();
};

class FaqCenterDialog {
public:
    static constexpr const char *kTag = "faq_center_dialog";
    static void show();
};

// Registers the in-application jump targets "activityNotice" and "faqCenter".
void installNoticeJumpTargets();

// The panel both dialogs share: at most 400 wide, the dialog height of the window.
class NoticePanel : public DialogCard {
public:
    static constexpr int kMaxWidth = 400;
    NoticePanel(const QString &title, QWidget *parent = nullptr);
    QWidget *listBody() const { return m_body; }

protected:
    // Replaces the scrolled body.
    void setBody(QWidget *body);
    QWidget *m_header = nullptr;

private:
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
};

class ActivityNoticeContent : public NoticePanel {
public:
    explicit ActivityNoticeContent(std::shared_ptr<NoticeListLogic> logic, QWidget *parent = nullptr);
    ~ActivityNoticeContent() override;
    NoticeListLogic &logic() const { return *m_logic; }
    void rebuild();

private:
    std::shared_ptr<NoticeListLogic> m_logic;
};

class FaqCenterContent : public NoticePanel {
public:
    explicit FaqCenterContent(std::shared_ptr<FaqListLogic> logic, QWidget *parent = nullptr);
    ~FaqCenterContent() override;
    FaqListLogic &logic() const { return *m_logic; }
    QWidget *chips() const { return m_chips; }
    void rebuild();

private:
    std::shared_ptr<FaqListLogic> m_logic;
    QWidget *m_chips = nullptr;
    DeferredRebuild m_deferredRebuild;
};
