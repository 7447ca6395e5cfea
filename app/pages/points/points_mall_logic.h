#pragma once

// The points centre's state and work: the home data (balance, goods, reward tasks) that
// it loads in place of the reminders' own task request while it is open, the goods
// filters, the task buttons, and the exchange of points for goods. The dialog shows it
// and supplies what needs a screen (the receiver form, the confirmation prompt, the
// exchange records); until it does, those answer "no".
//
// Receiver data is personal: logs name keys and outcomes only, never the fields or the
// reply's body.

#include "data/account/account_request_guard.h"
#include "data/http/cancel_token.h"
#include "entity/points/points_exchange_result_entity.h"
#include "entity/points/points_goods_entity.h"
#include "entity/points/task_entity.h"
#include "pages/points/physical_receiver_dialog_content.h"

#include "core/clock.h"
#include "core/json/json.h"
#include "event/event_bus.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

enum class PointsMallTab { exchange = 0, tasks = 1 };

class PointsMallLogic : public std::enable_shared_from_this<PointsMallLogic> {
public:
    static constexpr qint64 kHomeTimeoutMs = 7000;
    static constexpr const char *kTimeoutMessage = "积分信息加载超时，请稍后重试";
    static constexpr const char *kExchangeFailed = "兑换失败，请稍后再试";
    static constexpr const char *kGoodsChanged = "商品信息已更新，请重新选择";
    static constexpr const char *kAll = "all";
    static constexpr const char *kPhysical = "physical";

    // What needs a screen.
    struct Screens {
        std::function<QCoro::Task<std::optional<PhysicalReceiver>>(PointsGoodsEntity goods)> askReceiver;
        // The "确认兑换" prompt with `text`; true when the user chose "兑换".
        std::function<QCoro::Task<bool>(QString text)> askConfirm;
        // The goods detail; true when the user asked to exchange.
        std::function<QCoro::Task<bool>(PointsGoodsEntity goods, QString description, bool exchangeable, bool exchanging)>
            showDetail;
        std::function<void()> openOrders;
        std::function<void(QString message)> toast;
        std::function<void(QString message)> showLoading;
        // A request check of the screen's account binding (see AccountRefreshBinding);
        // none: the account session's own generation and readiness.
        std::function<AccountRequestGuard::Check(QString key)> accountRequest;
    };

    static std::shared_ptr<PointsMallLogic> create(PointsMallTab tab, Screens screens = {});
    ~PointsMallLogic();

    std::function<void()> onChanged;

    // Binds the home loader to the reminders, listens to them and to check-ins, and
    // loads. Close undoes all of it; a reply after close changes nothing.
    void open();
    void close();
    bool isOpen() const { return m_open && !m_closed; }

    // --- state
    PointsMallTab tab() const { return m_tab; }
    void selectTab(PointsMallTab tab);
    qint64 balance() const { return m_balance; }
    bool isLoading() const { return m_loading; }
    std::optional<QString> errorMessage() const { return m_error; }
    const QList<PointsGoodsEntity> &goods() const { return m_goods; }
    const QList<TaskEntity> &dailyTasks() const { return m_daily; }
    const QList<TaskEntity> &oneOffTasks() const { return m_oneOff; }
    int taskBadgeCount() const;
    QString selectedFilter() const { return m_filter; }
    void selectFilter(const QString &code);
    std::optional<QString> exchangingGoodsCode() const { return m_exchanging; }
    bool isCheckInBusy() const { return m_checkInBusy; }

    // --- loading
    QCoro::Task<> loadHome(bool showErrorToast = true, bool showLoading = true);
    QCoro::Task<std::optional<QList<TaskEntity>>> loadHomeData(std::shared_ptr<CancelToken> token);
    void onAccountRefresh();
    void onAccountInvalidated();

    // --- goods
    static QStringList availableFilters(const QList<PointsGoodsEntity> &goods);
    static QString filterLabel(const QString &code);
    static QList<PointsGoodsEntity> filteredGoods(const QList<PointsGoodsEntity> &goods, const QString &code);
    QList<PointsGoodsEntity> filteredGoods() const { return filteredGoods(m_goods, m_filter); }
    static QString goodsDescription(const PointsGoodsEntity &goods);
    bool isExchangeableNow(const PointsGoodsEntity &goods) const;
    QString exchangeButtonText(const PointsGoodsEntity &goods) const;
    static QString exchangeResultMessage(const PointsGoodsEntity &goods, const PointsExchangeResultEntity &result);
    static QString confirmText(const PointsGoodsEntity &goods);
    // `gold` as the service may send it: an integer, another number (truncated), a
    // decimal text; none otherwise.
    static std::optional<qint64> parseGold(const core::Json &value);

    QCoro::Task<> showGoodsDetail(PointsGoodsEntity goods);
    QCoro::Task<> confirmExchange(PointsGoodsEntity goods);
    QCoro::Task<> exchangeGoods(PointsGoodsEntity goods, std::optional<PhysicalReceiver> receiver = std::nullopt);

    // --- tasks
    enum class TaskButton { checkIn, checkedIn, done, bind, go, notDone };
    static TaskButton taskButton(const TaskEntity &task);
    static QString taskButtonText(TaskButton button);
    bool isTaskTappable(const TaskEntity &task) const;
    QCoro::Task<> handleTaskTap(TaskEntity task);

private:
    explicit PointsMallLogic(PointsMallTab tab, Screens screens);
    AccountRequestGuard::Check accountRequest(const QString &key);
    void changed();
    void syncSelectedFilter();
    void toast(const QString &message) const;

    Screens m_screens;
    PointsMallTab m_tab;
    qint64 m_balance = 0;
    bool m_loading = false;
    std::optional<QString> m_error;
    QList<PointsGoodsEntity> m_goods;
    QList<TaskEntity> m_daily;
    QList<TaskEntity> m_oneOff;
    QString m_filter = QString::fromLatin1(kAll);
    std::optional<QString> m_exchanging;
    bool m_detailOpen = false;
    bool m_checkInBusy = false;
    bool m_open = false;
    bool m_closed = false;
    std::function<void()> m_unbindTaskLoader;
    QMetaObject::Connection m_controllerChanged;
    std::optional<EventSubscription> m_checkIn;
    // The keys' latest requests, for the fallback check without a screen binding.
    QHash<QString, quint64> m_requestSerials;
};
