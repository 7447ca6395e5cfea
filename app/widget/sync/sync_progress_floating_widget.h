#pragma once

// The floating sync card over the application. One card lives as long as the program
// and follows the sync engine's state events: the stage and how far a run has got, the
// result, and a failure with its action ("处理" for a full cloud storage, "详情"
// otherwise); it hides itself 1 second after a finished run and 5 seconds after a
// failure. A card given a local-data progress (a guest-data merge, a diagnostics
// snapshot) shows that progress instead and follows nothing.
//
// The card is a 60-pixel pill with the title and detail on the left and a 36-pixel
// progress ring (or the failure action) on the right. It fades in over 180 ms and
// slides down from 16 % of its height over 220 ms (both at once, and the ring stands
// still, while motion is to be reduced); while hidden it lets the pointer
// through and is left out of accessibility, while shown it announces "title，detail".

#include "data/local/local_data_progress.h"
#include "event/event_bus.h"
#include "widget/ui_animation.h"

#include "core/clock.h"

#include <QWidget>

#include <optional>
#include <vector>

class QAbstractButton;
struct SyncStateUpdateEvent;

class SyncProgressFloatingWidget : public QWidget {
public:
    // The widget: the pill and the reach of its shadow above and below.
    static constexpr int kHeight = 68;
    static constexpr int kPillHeight = 60;
    static constexpr int kRingSize = 36;
    static constexpr int kRingStroke = 4;
    static constexpr QRgb kRingTrackColor = 0xFFEFF4F8;
    static constexpr QRgb kRingColor = 0xFF1296F3;
    static constexpr QRgb kFailureDetailColor = 0xFFFF5A6A;
    static constexpr int kFadeMs = 180;
    static constexpr int kSlideMs = 220;
    static constexpr qint64 kFinishedHideMs = 1000;
    static constexpr qint64 kErrorHideMs = 5000;
    static constexpr const char *kCriticalErrorTag = "syncCriticalError";
    static constexpr const char *kDefaultTitle = "云同步中";
    static constexpr const char *kPreparingText = "正在准备数据";
    static constexpr const char *kEmptyErrorText = "云同步未完成，请稍后重试";

    explicit SyncProgressFloatingWidget(LocalDataProgress::Ptr progress = nullptr, QWidget *parent = nullptr);
    ~SyncProgressFloatingWidget() override;

    LocalDataProgress::Ptr progress() const { return m_progress; }
    void setProgress(LocalDataProgress::Ptr progress);
    // Whether the card is meant to be seen (a local-data progress always is).
    bool hasContent() const { return m_progress != nullptr || m_visible; }

    // What the card shows now.
    QString titleText() const;
    QString detailText() const;
    // The ring's value 0..1; none while it turns without a value (or a failure shows).
    std::optional<double> progressValue() const;
    bool showsError() const { return m_progress == nullptr && m_error; }
    bool showsFinished() const { return m_finished; }
    bool isStorageError() const { return m_storageError; }
    bool storageNoticeShown() const { return m_storageNoticeShown; }
    qint64 current() const { return m_current; }
    qint64 total() const { return m_total; }
    bool isHideScheduled() const { return m_hideTimer.isActive(); }
    // The failure action while one shows, else null.
    QAbstractButton *errorAction() const;
    // Whether the ring without a value is turning now.
    bool isRingTurning() const { return m_spinTimer.isActive(); }
    // The opacity drawn now (0 while hidden).
    double shownOpacity() const { return m_fade.value(); }

    // The event handling, as the bus delivers it.
    void handleSyncStateUpdate(const SyncStateUpdateEvent &event);

    QSize sizeHint() const override { return {360, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString progressText() const;
    void scheduleHide(qint64 ms);
    void onAccountChanged();
    void rebuild();
    void applyShown();
    // Fades and slides towards the shown state, or jumps there while motion is reduced.
    void moveToShown();
    void onMotionChanged();
    static bool reducedMotion();
    void placeAction();
    QRectF pillRect() const;

    LocalDataProgress::Ptr m_progress;

    EventSubscription m_syncSubscription;
    core::TimerHandle m_hideTimer;
    EventSubscription m_accountSubscription;
    bool m_storageError = false;
    bool m_storageNoticeShown = false;
    bool m_visible = false;
    bool m_error = false;
    bool m_finished = false;
    qint64 m_current = 0;
    qint64 m_total = 0;
    QString m_title;
    QString m_detail;

    bool m_shownTarget = false;
    UiAnimation m_fade;
    UiAnimation m_slide;
    QAbstractButton *m_action = nullptr;
    core::TimerHandle m_spinTimer;
    int m_spinPhase = 0;
    quint64 m_motionListener = 0;
};
