#pragma once

// Up to three recommended banners in a 16:7 box that slides on by itself every 6 s.
// It holds still while the pointer is over it, while the window is not in the
// foreground, while it is not on screen and whenever the platform asks for reduced
// motion (then the arrows jump instead of sliding). A new list of banners (other
// recommendation ids) starts again at the first slide.

#include "core/clock.h"
#include "entity/youth_home/youth_home_banner_entity.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class UiAnimation;
class YouthDesktopAction;

class YouthBannerCarousel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxSlides = 3;
    static constexpr qint64 kAdvanceMs = 6000;
    static constexpr int kSlideMs = 220;
    static constexpr double kAspect = 16.0 / 7.0;

    struct Params {
        QList<YouthHomeBannerEntity> banners;
        std::function<void(const YouthHomeBannerEntity &)> onOpen{};
    };

    explicit YouthBannerCarousel(Params params, QWidget *parent = nullptr);
    ~YouthBannerCarousel() override;

    // New banners: other recommendation ids go back to the first slide, unanimated.
    void setParams(Params params);

    int currentIndex() const { return m_index; }
    int slideCount() const { return int(m_slides.size()); }
    bool isTimerArmed() const { return m_timer.isActive(); }
    bool isHovered() const { return m_hovered; }
    // Where the strip stands, in slides (fractions while sliding).
    double position() const { return m_position; }
    QList<YouthDesktopAction *> slides() const { return m_slides; }
    YouthDesktopAction *previousArrow() const { return m_previous; }
    YouthDesktopAction *nextArrow() const { return m_next; }
    // The position text of slide `index` ("2/3"), empty with one slide.
    QString positionText(int index) const;

    // Steps by `step` slides, wrapping around.
    void move(int step);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void rebuild();
    void layoutSlides();
    void restart();
    void readWindowState();
    bool reduceMotion() const;
    static QString idsOf(const QList<YouthHomeBannerEntity> &banners);

    Params m_params;
    QList<YouthHomeBannerEntity> m_shown;
    QList<YouthDesktopAction *> m_slides;
    YouthDesktopAction *m_previous = nullptr;
    YouthDesktopAction *m_next = nullptr;
    int m_index = 0;
    double m_position = 0;
    double m_from = 0;
    double m_to = 0;
    bool m_hovered = false;
    bool m_active = true;
    core::TimerHandle m_timer;
    std::unique_ptr<UiAnimation> m_slide;
    quint64 m_motionListener = 0;
};
