#pragma once

// One right of the user and, only when asked for, its one-time credential (a QR code
// and an eight-character backup code). The credential lives in this dialog's memory
// alone and is thrown away as soon as the window loses focus, the application leaves
// the foreground, the user logs out or hides it, or the dialog closes; a fetch that
// answers after any of those is dropped unseen.

#include "entity/youth_home/youth_credential_entity.h"
#include "entity/youth_home/youth_right_detail_entity.h"
#include "pages/youth/kit/youth_dialog_body.h"
#include "pages/youth/kit/youth_kit_fwd.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class YouthBackupCode;
class YouthQrCode;

struct YouthRightDetailDialog {
    static constexpr const char *kTag = "youth_home_right_detail_dialog";
    static constexpr int kWidth = 820;

    qint64 rightId = 0;
    std::function<void(qint64 contentId)> onOpenContent{};
    std::function<void(qint64 venueId)> onOpenVenue{};

    DialogHandle show() const;
};

class YouthRightDetailContent : public YouthDetailBody {
    Q_OBJECT
public:
    static constexpr const char *kHiddenNotice =
        "为保护权益安全，凭证默认隐藏。仅在现场核销时显示，窗口失焦、退出登录或关闭弹窗后会立即清除。";
    // In place of a reason the service did not give for a right without a credential.
    static constexpr const char *kNoCredentialNotice = "当前权益暂无可出示的核销凭证";

    YouthRightDetailContent(qint64 rightId, std::function<void(qint64)> onOpenContent,
                            std::function<void(qint64)> onOpenVenue, QWidget *parent = nullptr);
    ~YouthRightDetailContent() override;

    // The frame's title follows the detail.
    void attachTitle(QLabel *title);
    // The title for `detail`: "<contentTypeText>凭证", or "权益详情".
    static QString titleFor(const std::optional<YouthRightDetailEntity> &detail);

    void load(bool silent = false);
    void loadCredential();
    void clearCredential(bool notify = true);
    // The frame's close control: forgets the credential, then closes.
    void close();

    // ---- State ----
    const std::optional<YouthRightDetailEntity> &detail() const { return m_detail; }
    bool hasCredential() const { return m_credential.has_value(); }
    bool credentialLoading() const { return m_credentialLoading; }
    const std::optional<QString> &credentialError() const { return m_credentialError; }

    // ---- Views (null when not shown) ----
    YouthQrCode *qrCode() const { return m_qr; }
    YouthBackupCode *backupCode() const { return m_code; }
    YouthPrimaryButton *credentialButton() const { return m_credentialButton; }
    YouthTextAction *hideAction() const { return m_hide; }
    QLabel *credentialNotice() const { return m_notice; }
    YouthInfoSection *infoSection() const { return m_info; }
    YouthInfoSection *descriptionSection() const { return m_description; }
    YouthTextAction *openContentAction() const { return m_openContent; }

private:
    friend struct YouthRightDetailRuns;
    void handleLogout() override;
    void windowStateChanged();
    void rebuild() override;
    QWidget *credentialPanel(QWidget *parent);

    qint64 m_rightId;
    std::function<void(qint64)> m_onOpenContent;
    std::function<void(qint64)> m_onOpenVenue;
    std::optional<YouthRightDetailEntity> m_detail;
    std::optional<YouthCredentialEntity> m_credential;
    bool m_credentialLoading = false;
    std::optional<QString> m_credentialError;
    int m_credentialGeneration = 0;
    bool m_resumed = true;

    QPointer<QLabel> m_title;
    YouthQrCode *m_qr = nullptr;
    YouthBackupCode *m_code = nullptr;
    YouthPrimaryButton *m_credentialButton = nullptr;
    YouthTextAction *m_hide = nullptr;
    QLabel *m_notice = nullptr;
    YouthInfoSection *m_info = nullptr;
    YouthInfoSection *m_description = nullptr;
    YouthTextAction *m_openContent = nullptr;
};
