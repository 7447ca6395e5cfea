#pragma once

// The home's banners as slides 80:27 that move on by themselves every 4 s (only with two
// or more), hold still while the pointer rests on them or while they are off screen, and
// report a click on a slide. Marks at the bottom right tell where the carousel stands.
// There are no arrows. A list of another length starts the count again at the first
// slide and restarts the period without moving the slides.

#include "core/clock.h"
#include "entity/learning/learning_entities.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class CachedImage;
class UiAnimation;

class LearningBannerCarousel : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kAdvanceMs = 4000;
    static constexpr int kSlideMs = 320;
    static constexpr int kMarkMs = 220;
    static constexpr double kAspect = 80.0 / 27.0;
    static constexpr int kMarkHeight = 6;
    static constexpr int kMarkWide = 16;
    static constexpr int kMarkNarrow = 6;

    LearningBannerCarousel(QList<LearningBannerEntity> banners, std::function<void(const LearningBannerEntity &)> onTap,
                           QWidget *parent = nullptr);
    ~LearningBannerCarousel() override;

    void setBanners(QList<LearningBannerEntity> banners);
    const QList<LearningBannerEntity> &banners() const { return m_banners; }

    int currentIndex() const { return m_currentIndex; }
    bool isTimerArmed() const { return m_timer.isActive(); }
    bool isHovering() const { return m_hovering; }
    // Where the slides stand, in slides (fractions while moving).
    double position() const { return m_position; }
    bool showsMarks() const { return m_banners.size() > 1; }
    // The box of mark `index` as drawn now.
    QRectF markRect(int index) const;
    QList<CachedImage *> images() const;
    // What a click at the slide under `index` runs (for tests and assistive technology).
    void tapSlide(int index);

    bool hasHeightForWidth() const override { return !m_banners.isEmpty(); }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    class Slide;
    void rebuildSlides();
    void layoutSlides();
    void startTimer();
    void tick();
    void setPosition(double position);
    bool onScreen() const;

    QList<LearningBannerEntity> m_banners;
    std::function<void(const LearningBannerEntity &)> m_onTap;
    QList<Slide *> m_slides;
    QWidget *m_marks = nullptr;
    int m_currentIndex = 0;
    int m_previousMark = 0;
    double m_position = 0;
    double m_from = 0;
    double m_to = 0;
    bool m_hovering = false;
    core::TimerHandle m_timer;
    std::unique_ptr<UiAnimation> m_slide;
    std::unique_ptr<UiAnimation> m_mark;
};
