#pragma once

// The round avatar of a user with the user's equipped frame laid over it, the one
// element every screen that shows a user draws. It holds no state of its own: its
// look follows from its parameters.
//
// Also here: DecorationAssetImage, any decoration picture (frame, badge), contained
// and centred, showing nothing while it loads or for an empty address.

#include "entity/decoration/decoration_item_entity.h"

#include <QWidget>

#include <functional>
#include <optional>

class CachedImage;

class DecorationAssetImage : public QWidget {
public:
    struct Params {
        QString url;
        std::optional<double> width{};
        std::optional<double> height{};
        // Shown when the picture fails (nothing when unset).
        std::function<QWidget *()> fallback{};
    };
    explicit DecorationAssetImage(Params params, QWidget *parent = nullptr);

    CachedImage *image() const { return m_image; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    Params m_params;
    CachedImage *m_image = nullptr;
};

class AvatarWithFrame : public QWidget {
public:
    static constexpr double kDefaultFrameScale = 1.18;

    struct Params {
        QString avatarUrl;
        bool avatarAvailable = true;
        std::optional<DecorationItemEntity> avatarFrame{};
        double size = 40;
        double frameScale = kDefaultFrameScale;
    };
    explicit AvatarWithFrame(Params params, QWidget *parent = nullptr);

    const Params &params() const { return m_params; }
    // Builds again with new parameters (the same addresses keep their pictures).
    void setParams(Params params);

    // The side of the outer square.
    int outerSide() const;
    CachedImage *avatar() const { return m_avatar; }
    // Null when no frame is drawn.
    DecorationAssetImage *frame() const { return m_frame; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void build();
    void place();

    Params m_params;
    CachedImage *m_avatar = nullptr;
    DecorationAssetImage *m_frame = nullptr;
};
