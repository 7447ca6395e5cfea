#pragma once

// "我的积分": the points centre over the main window. The balance card, the tabs
// "积分兑换" (goods with their filters) and "积分任务" (daily and one-off tasks, the tab
// carrying the reminders' task count), and the links to the exchange records ("记录")
// and the points log ("明细"). One at a time, under its tag; a click on the mask does
// not close it.

#include "pages/points/points_mall_logic.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <memory>

class AccountRefreshBinding;
class QScrollArea;
class QVBoxLayout;
class DeferredRebuild;

class PointsMallDialog {
public:
    static constexpr const char *kTag = "points_mall_dialog";
    static constexpr const char *kJumpTarget = "pointsMall";

    static void show(PointsMallTab tab = PointsMallTab::exchange);
    // What the account's "我的积分" opens: the tasks while some are pending, else the
    // exchange. The user panel calls the same.
    static PointsMallTab tabForPendingTasks(int pendingTasks);
    static void openFromAccount();
    // Lets notices and promotions jump to it ("pointsMall", on the exchange tab).
    static void registerJumpTarget();

    // The prompt "确认兑换" with "取消" and "兑换"; true for "兑换".
    static QCoro::Task<bool> askConfirm(QString text);
};

class PointsMallContent : public DialogCard {
public:
    static constexpr int kMaxWidth = 560;
    static constexpr int kMaxHeight = 620;

    explicit PointsMallContent(PointsMallTab tab, QWidget *parent = nullptr);
    ~PointsMallContent() override;

    const std::shared_ptr<PointsMallLogic> &logic() const { return m_logic; }
    // Applies the logic's state now (the change signal applies it on the next turn).
    void applyNow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void apply();
    QWidget *buildBalanceCard();
    QWidget *buildTabBar();
    QWidget *buildExchangeTab();
    QWidget *buildTaskTab();
    QWidget *buildGoodsRow(const PointsGoodsEntity &goods);
    QWidget *buildTaskRow(const TaskEntity &task);

    std::shared_ptr<PointsMallLogic> m_logic;
    AccountRefreshBinding *m_binding = nullptr;
    std::unique_ptr<DeferredRebuild> m_rebuild;
    QWidget *m_spinner = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_body = nullptr;
};
