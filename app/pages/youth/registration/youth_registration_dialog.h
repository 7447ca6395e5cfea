#pragma once

// The form with which a logged-in user registers for a youth activity, exactly once:
// the request number and the answers are on disk before the request leaves, and a
// registration whose outcome is still open is locked and can only be confirmed again
// with the same number and answers. After a success it closes and opens the
// registration's progress.

#include "core/json/json.h"
#include "entity/youth_home/youth_activity_field_entity.h"
#include "entity/youth_home/youth_content_detail_entity.h"
#include "pages/youth/data/youth_pending_operation_store.h"
#include "pages/youth/kit/youth_dialog_body.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class UiAnimation;
class YouthActivityFieldInput;
class YouthPrimaryButton;

struct YouthRegistrationDialog {
    static constexpr const char *kTag = "youth_home_registration_dialog";
    static constexpr const char *kConfirmTag = "youth_home_registration_confirm_dialog";
    static constexpr const char *kRetryTag = "youth_home_registration_retry_dialog";
    static constexpr const char *kDiscardTag = "youth_home_registration_discard_dialog";
    static constexpr int kWidth = 720;

    qint64 contentId = 0;
    std::function<void(qint64 rightId)> onOpenRight{};
    std::function<void()> onOpenRights{};
    // After a successful registration.
    std::function<void()> onContentChanged{};

    DialogHandle show() const;
};

class YouthRegistrationContent : public YouthDetailBody {
    Q_OBJECT
public:
    static constexpr int kScrollMs = 180;
    static constexpr double kScrollAnchor = 0.22;

    YouthRegistrationContent(YouthRegistrationDialog inputs, QWidget *parent = nullptr);
    ~YouthRegistrationContent() override;

    void attachTitle(QLabel *title);
    QWidget *footer() const { return m_footer; }

    void load();
    void validateAndConfirm();
    void requestClose();
    void updateAnswer(const QString &fieldId, const QVariant &value);

    // ---- State ----
    const std::optional<YouthContentDetailEntity> &activity() const { return m_activity; }
    const QList<YouthActivityFieldEntity> &fields() const { return m_fields; }
    const core::Json &answers() const { return m_answers; }
    const std::optional<YouthPendingOperation> &pending() const { return m_pending; }
    bool submitting() const { return m_submitting; }
    bool dirty() const { return m_dirty; }
    // The footer's label for the current state.
    QString actionLabel() const;
    bool actionEnabled() const;

    // ---- Views (null when not shown) ----
    QScrollArea *scrollArea() const { return m_scroll; }
    QLabel *lockWarning() const { return m_warning; }
    QLabel *emptyFormNote() const { return m_emptyNote; }
    YouthPrimaryButton *actionButton() const { return m_button; }
    YouthActivityFieldInput *input(const QString &fieldId) const;

private:
    friend struct YouthRegistrationRuns;
    void handleLogout() override;
    void rebuild() override;
    void buildForm();
    void applyFormState();
    void applyFooter();
    void scrollTo(QWidget *control);
    qint64 balance() const;
    qint64 pointsCost() const;

    YouthRegistrationDialog m_inputs;
    std::optional<YouthContentDetailEntity> m_activity;
    QList<YouthActivityFieldEntity> m_fields;
    core::Json m_answers = core::Json::object();
    std::optional<YouthPendingOperation> m_pending;
    bool m_submitting = false;
    bool m_dirty = false;
    std::optional<qint64> m_loadedUserId;
    int m_formRevision = 0;
    int m_builtRevision = -1;

    QPointer<QLabel> m_title;
    QLabel *m_warning = nullptr;
    QLabel *m_emptyNote = nullptr;
    QHash<QString, QPointer<YouthActivityFieldInput>> m_fieldInputs;
    QWidget *m_footer = nullptr;
    QLabel *m_footerHint = nullptr;
    YouthPrimaryButton *m_button = nullptr;
    std::unique_ptr<UiAnimation> m_scrollAnimation;
    int m_scrollFrom = 0;
    int m_scrollTo = 0;
};
