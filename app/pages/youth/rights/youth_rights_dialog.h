#pragma once

// "我的权益": the user's service credentials, vouchers and activity registrations, paged,
// filtered by tab and status. A card opens the right's detail (or, for a registration
// without a right yet, its progress) and the page is reloaded when that closes. A tab
// or status change that fails puts the filters of the list on screen back.

#include "entity/youth_home/youth_right_item_entity.h"
#include "pages/youth/kit/youth_controls.h"
#include "pages/youth/kit/youth_dialog_body.h"
#include "pages/youth/kit/youth_pager.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class YouthFilterAction;
class YouthTextAction;

class YouthRightCard : public YouthDesktopAction {
    Q_OBJECT
public:
    YouthRightCard(const YouthRightItemEntity &right, std::function<void()> onTap, QWidget *parent = nullptr);
    // `venueName` and `operatorName`, the empty ones left out, joined by " · ".
    static QString placeLine(const YouthRightItemEntity &right);
    const YouthRightItemEntity &right() const { return m_right; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    YouthRightItemEntity m_right;
};

struct YouthRightsDialog {
    static constexpr const char *kTag = "youth_home_rights_dialog";
    static constexpr int kWidth = 860;

    std::function<void(qint64 contentId)> onOpenContent{};
    std::function<void(qint64 venueId)> onOpenVenue{};

    DialogHandle show() const;
};

class YouthRightsContent : public YouthListBody<YouthRightItemEntity> {
    Q_OBJECT
public:
    // The tabs (key, text) and the status filters (key, label; none first).
    static const QList<std::pair<QString, QString>> &tabs();
    static QString statusLabel(const std::optional<QString> &status);
    // The status choices of a tab: five, seven on "activity".
    static QList<std::optional<QString>> statusChoices(const QString &contentType);

    YouthRightsContent(std::function<void(qint64)> onOpenContent, std::function<void(qint64)> onOpenVenue,
                       QWidget *parent = nullptr);

    void load(int page, bool restoreFiltersOnError = false);
    void selectTab(const QString &contentType);
    void selectStatus(std::optional<QString> status);
    void showStatus();
    void openItem(const YouthRightItemEntity &item);

    // ---- State ----
    const QString &contentType() const { return m_contentType; }
    const std::optional<QString> &status() const { return m_status; }

    // ---- Views ----
    QList<YouthDesktopAction *> tabActions() const { return m_tabs; }
    YouthFilterAction *statusFilter() const { return m_statusFilter; }
    YouthTextAction *refreshAction() const { return m_refresh; }
    QList<YouthRightCard *> cards() const { return m_cards; }

private:
    friend struct YouthRightsRuns;
    void restoreFilters();
    void rebuild() override;

    std::function<void(qint64)> m_onOpenContent;
    std::function<void(qint64)> m_onOpenVenue;
    QString m_contentType = QStringLiteral("service");
    std::optional<QString> m_status;
    QString m_appliedContentType = QStringLiteral("service");
    std::optional<QString> m_appliedStatus;

    QList<YouthDesktopAction *> m_tabs;
    YouthFilterAction *m_statusFilter = nullptr;
    YouthTextAction *m_refresh = nullptr;
    QList<YouthRightCard *> m_cards;
};
