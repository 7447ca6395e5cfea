/*
 * Draws a user's avatar as a square picture masked to a circle, with an optional frame picture
 * stacked over it in a larger square. The constructor and setParams() both end in build(), which
 * reuses the child widgets where it can, fixes the outer size and leaves the layout to place().
 * The frame is a DecorationAssetImage, a thin wrapper that gives a CachedImage blank placeholders.
 */
#include "widget/avatar_with_frame.h"

#include "widget/cached_image.h"

#include <QRegion>

#include <cmath>

namespace {

// Makes a new widget on each call because CachedImage deletes its placeholder at the next change
// of state; CachedImage also gives the widget its parent.
QWidget *emptyDecorationPlaceholder()
{
    auto *blank = new QWidget;
    blank->setAttribute(Qt::WA_TransparentForMouseEvents);
    return blank;
}

CachedImage::Params decorationImageParams(const QString &url, std::optional<double> width,
                                          std::optional<double> height, std::function<QWidget *()> fallback)
{
    CachedImage::Params p;
    p.url = url;
    p.width = width;
    p.height = height;
    p.fit = ImageFit::contain;
    p.alignment = Qt::AlignCenter;
    // Nothing while the picture loads, for an empty address, or (without a fallback) on
    // failure: a decoration is an ornament, never a grey box.
    p.placeholder = emptyDecorationPlaceholder;
    // CachedImage uses this builder for a refused access as well as for other failures, so a
    // fallback covers both.
    p.errorPlaceholder = fallback ? std::move(fallback) : std::function<QWidget *()>(emptyDecorationPlaceholder);
    return p;
}

} // namespace

DecorationAssetImage::DecorationAssetImage(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_image = new CachedImage(decorationImageParams(m_params.url, m_params.width, m_params.height, m_params.fallback), this);
    if (m_params.width && m_params.height) setFixedSize(int(std::lround(*m_params.width)), int(std::lround(*m_params.height)));
}

// A missing side takes the other's value: width 30 alone gives 30×30, and neither gives 24×24.
QSize DecorationAssetImage::sizeHint() const
{
    const int w = int(std::lround(m_params.width.value_or(m_params.height.value_or(24))));
    const int h = int(std::lround(m_params.height.value_or(m_params.width.value_or(24))));
    return {w, h};
}

void DecorationAssetImage::resizeEvent(QResizeEvent *)
{
    m_image->setGeometry(rect());
}

AvatarWithFrame::AvatarWithFrame(Params params, QWidget *parent) : QWidget(parent), m_params(std::move(params))
{
    setAttribute(Qt::WA_TranslucentBackground);
    build();
}

void AvatarWithFrame::setParams(Params params)
{
    m_params = std::move(params);
    build();
}

int AvatarWithFrame::outerSide() const
{
    return int(std::lround(m_params.size * m_params.frameScale));
}

QSize AvatarWithFrame::sizeHint() const
{
    return {outerSide(), outerSide()};
}

void AvatarWithFrame::build()
{
    CachedImage::Params a;
    a.url = m_params.avatarUrl;
    a.width = m_params.size;
    a.height = m_params.size;
    a.fit = ImageFit::cover;
    a.canDisplay = m_params.avatarAvailable;
    a.unavailableText = QStringLiteral("头像不可显示");
    a.emptyText = QStringLiteral("暂无头像");
    a.errorText = QStringLiteral("头像无法访问");
    a.accessDeniedText = QStringLiteral("头像不可访问");
    a.unavailableIcon = QStringLiteral("assets/svgs/person_off.svg");
    a.emptyIcon = QStringLiteral("assets/svgs/person.svg");
    a.loadingIcon = QStringLiteral("assets/svgs/person.svg");
    a.errorIcon = QStringLiteral("assets/svgs/person_off.svg");
    a.accessDeniedIcon = QStringLiteral("assets/svgs/person_off.svg");
    if (m_avatar) m_avatar->setParams(std::move(a));
    else m_avatar = new CachedImage(std::move(a), this);

    const QString frameUrl = m_params.avatarFrame ? m_params.avatarFrame->displayUrl() : QString();
    const bool sameFrame = m_frame && m_frame->image() && m_frame->image()->params().url == frameUrl;
    if (!sameFrame) {
        delete m_frame;
        m_frame = nullptr;
        if (!frameUrl.isEmpty()) {
            const double side = m_params.size * m_params.frameScale;
            m_frame = new DecorationAssetImage({.url = frameUrl, .width = side, .height = side}, this);
            // A child created after its parent is already visible stays hidden until it is shown
            // explicitly.
            m_frame->show();
        }
    }
    // Needs m_avatar to exist, since a resize reaches place(). An unchanged size brings no resize
    // event, so place() is also called directly below.
    setFixedSize(outerSide(), outerSide());
    place();
    updateGeometry();
}

void AvatarWithFrame::place()
{
    const int side = int(std::lround(m_params.size));
    // With size 40 and frameScale 1.18 the outer side is 47.2, rounded to 47, so integer division
    // puts the avatar at 3 and leaves 4 pixels on the right and bottom.
    const QRect avatarRect((width() - side) / 2, (height() - side) / 2, side, side);
    m_avatar->setGeometry(avatarRect);
    m_avatar->setMask(QRegion(0, 0, side, side, QRegion::Ellipse));
    if (m_frame) {
        m_frame->setGeometry(rect());
        m_frame->raise();
    }
}

void AvatarWithFrame::resizeEvent(QResizeEvent *)
{
    place();
}
