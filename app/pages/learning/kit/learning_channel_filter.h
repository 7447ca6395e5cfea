#pragma once

// A section's channels as one row of chips, "全部栏目" first. When the row is wider than
// the room offered to the filter, two arrows scroll it by a share of the visible width,
// and the chosen chip is always brought into view with a small margin. Checks of the
// row's state and reveals run after the frame's layout, at most one of each per frame
// (the newest reveal wins). With reduced motion every scroll jumps.

#include "entity/learning/learning_entities.h"
#include "widget/mouse_hover.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class UiAnimation;

class LearningChannelChip : public MouseHover {
public:
    static constexpr int kHeight = 32;
    static constexpr int kMinWidth = 54;

    LearningChannelChip(QString label, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    bool m_selected = false;
};

class LearningChannelArrow : public MouseHover {
public:
    static constexpr int kSize = 30;

    LearningChannelArrow(bool back, std::function<void()> onTap, QWidget *parent = nullptr);

    bool isBack() const { return m_back; }
    void setActive(bool active);
    bool isActive() const { return m_active; }
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_back;
    bool m_active = false;
};

class LearningChannelFilter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    static constexpr int kGap = 6;
    static constexpr double kRevealMargin = 6;
    static constexpr int kScrollMs = 180;

    struct Params {
        QList<LearningChannelEntity> channels;
        std::optional<qint64> selectedChannelId{};
        std::function<void(std::optional<qint64>)> onChanged{};
    };

    explicit LearningChannelFilter(Params params, QWidget *parent = nullptr);
    ~LearningChannelFilter() override;

    // New inputs: a changed list gets fresh chips; the chosen chip is revealed when the
    // list or the choice changed (animated only for a new choice).
    void setParams(Params params);
    const Params &params() const { return m_params; }

    // The visible width × 0.45, held in 140…240.
    static double scrollStepFor(double viewportWidth);
    // 0 for "全部栏目", 1 + the position of the chosen channel, −1 when none has its id.
    int selectedIndex() const;

    bool hasOverflow() const { return m_hasOverflow; }
    bool canScrollBack() const { return m_canScrollBack; }
    bool canScrollForward() const { return m_canScrollForward; }
    double availableWidth() const { return m_availableWidth; }
    double scrollOffset() const;
    double maxScrollOffset() const;
    double viewportWidth() const;
    // How often the chips were made afresh (a changed list).
    int chipGeneration() const { return m_chipGeneration; }
    // Checks and reveals run so far (each at most once a frame).
    int stateChecks() const { return m_stateChecks; }
    int reveals() const { return m_reveals; }
    bool isScrollAnimating() const;

    const QList<LearningChannelChip *> &chips() const { return m_chips; }
    LearningChannelArrow *backArrow() const { return m_back; }
    LearningChannelArrow *forwardArrow() const { return m_forward; }
    QScrollArea *scrollArea() const { return m_scroll; }

    void scrollByViewport(int direction);
    void scheduleItemReveal(int index, bool animate);
    void scheduleScrollStateUpdate();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool channelsChanged(const QList<LearningChannelEntity> &a, const QList<LearningChannelEntity> &b);
    void buildChips();
    void updateScrollState();
    void revealItem(int index, bool animate);
    void moveTo(double target, bool animate);
    void applyFlags();
    bool rowOnScreen() const;

    Params m_params;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_row = nullptr;
    LearningChannelArrow *m_back = nullptr;
    LearningChannelArrow *m_forward = nullptr;
    QList<LearningChannelChip *> m_chips;
    double m_availableWidth = 0;
    double m_lastViewportExtent = -1;
    bool m_hasOverflow = false;
    bool m_canScrollBack = false;
    bool m_canScrollForward = false;
    bool m_scrollStateUpdateScheduled = false;
    bool m_revealScheduled = false;
    std::optional<int> m_pendingRevealIndex;
    bool m_pendingRevealAnimate = false;
    int m_chipGeneration = 0;
    int m_stateChecks = 0;
    int m_reveals = 0;
    double m_animFrom = 0;
    double m_animTo = 0;
    std::unique_ptr<UiAnimation> m_animation;
};
