#pragma once

// "积分推广": the offer for promoting one's own post with points (price, duration, what
// is left today, the running and the last order) and the purchase. A purchase whose
// result is not confirmed yet shows "重试确认" and resends the very same request.

#include "data/account/account_request_guard.h"
#include "entity/circle/circle_promotion_entities.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class EventSubscription;
class QVBoxLayout;

class CirclePromotionDialog {
public:
    static QString tagFor(qint64 postId) { return QStringLiteral("circle_promotion_%1").arg(postId); }
    // Nothing when the post's dialog is shown already.
    static void show(qint64 postId);
};

// The stateless layout of one moment of the panel.
class CirclePromotionDialogContent : public QWidget {
public:
    struct Params {
        std::optional<CirclePromotionOfferEntity> offer;
        qint64 postId = 0;
        int remainingMinutes = 0;
        bool loading = false;
        bool buying = false;
        bool pending = false;
        QString errorMessage;
        std::function<void()> onClose;
        std::function<void()> onBuy; // none while buying is not possible
    };
    explicit CirclePromotionDialogContent(Params params, QWidget *parent = nullptr);

    // The body's lines as shown, top to bottom (for a reader and for checks).
    QStringList bodyTexts() const;
    QString primaryLabel() const;
    bool primaryEnabled() const { return bool(m_params.onBuy); }

private:
    QWidget *_body();
    Params m_params;
    QStringList m_texts;
};

class CirclePromotionPanel : public QWidget {
public:
    CirclePromotionPanel(qint64 postId, QString dialogTag, QWidget *parent = nullptr);
    ~CirclePromotionPanel() override;

    // Whole minutes left of the active order by the service's clock, 0 … 1440.
    static int remainingMinutes(const std::optional<CirclePromotionOfferEntity> &offer);

    CirclePromotionDialogContent *content() const { return m_content; }
    bool isLoading() const { return m_loading; }
    bool isBuying() const { return m_buying; }
    bool isPending() const { return m_pending; }

    QCoro::Task<> _load();
    QCoro::Task<> _buy();

private:
    void redraw();
    void close();

    qint64 m_postId;
    QString m_tag;
    AccountRequestGuard m_requestGuard;
    std::optional<CirclePromotionOfferEntity> m_offer;
    bool m_loading = true;
    bool m_buying = false;
    bool m_pending = false;
    QString m_errorMessage;
    std::unique_ptr<EventSubscription> m_sessionSubscription;
    QVBoxLayout *m_layout = nullptr;
    CirclePromotionDialogContent *m_content = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
