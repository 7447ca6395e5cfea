#pragma once

// One youth content item in full (a service, a voucher or an activity) with its single
// action: claim a service or voucher exactly once, or open the registration form of an
// activity. A claim's request number is on disk before the request leaves and is reused
// until the server has answered; after a success `YouthContentChangedEvent` is fired
// and the new right opens.

#include "entity/youth_home/youth_content_detail_entity.h"
#include "pages/youth/data/youth_pending_operation_store.h"
#include "pages/youth/kit/youth_dialog_body.h"
#include "pages/youth/kit/youth_kit_fwd.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

struct YouthContentDetailDialog {
    static constexpr const char *kTag = "youth_home_content_detail_dialog";
    static constexpr int kWidth = 900;

    qint64 contentId = 0;
    // Open a venue's detail (the caller decides whether to close this dialog first).
    std::function<void(qint64 venueId)> onOpenVenue{};
    // Leave the detail flow and show the rights list.
    std::function<void()> onOpenRights{};

    DialogHandle show() const;

    // The same, built and shown in one call.
    static DialogHandle open(qint64 contentId, std::function<void(qint64 venueId)> onOpenVenue,
                             std::function<void()> onOpenRights)
    {
        return YouthContentDetailDialog{contentId, std::move(onOpenVenue), std::move(onOpenRights)}.show();
    }
};

class YouthContentDetailContent : public YouthDetailBody {
    Q_OBJECT
public:
    YouthContentDetailContent(qint64 contentId, std::function<void(qint64)> onOpenVenue, std::function<void()> onOpenRights,
                              QWidget *parent = nullptr);

    void attachTitle(QLabel *title);
    QWidget *footer() const { return m_footer; }
    static QString titleFor(const std::optional<YouthContentDetailEntity> &item);

    void load();
    void handleAction();

    // The footer's label and whether it can be pressed (the first matching row).
    QString actionLabel() const;
    bool actionEnabled() const;

    // ---- State ----
    const std::optional<YouthContentDetailEntity> &item() const { return m_item; }
    const std::optional<YouthPendingOperation> &pendingClaim() const { return m_pending; }
    bool claiming() const { return m_claiming; }

    // ---- Views (null when not shown) ----
    YouthMediaGallery *gallery() const { return m_gallery; }
    YouthTagWrap *tags() const { return m_tags; }
    QList<YouthInfoSection *> sections() const { return m_sections; }
    YouthRichText *richText() const { return m_richText; }
    YouthPrimaryButton *actionButton() const { return m_button; }

private:
    friend struct YouthContentDetailRuns;
    void rebuild() override;
    void applyFooter();
    void handleLogout() override;
    void openRight(qint64 rightId);
    void notifyContentChanged();
    qint64 balance() const;

    qint64 m_contentId;
    std::function<void(qint64)> m_onOpenVenue;
    std::function<void()> m_onOpenRights;
    std::optional<YouthContentDetailEntity> m_item;
    std::optional<YouthPendingOperation> m_pending;
    bool m_claiming = false;

    QPointer<QLabel> m_title;
    YouthMediaGallery *m_gallery = nullptr;
    YouthTagWrap *m_tags = nullptr;
    QList<YouthInfoSection *> m_sections;
    YouthRichText *m_richText = nullptr;
    QWidget *m_footer = nullptr;
    QLabel *m_hint = nullptr;
    YouthPrimaryButton *m_button = nullptr;
};
