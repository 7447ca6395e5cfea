#pragma once

// A network picture on screen. The stored address is resolved to a full URL and the
// picture comes from the shared image cache, decoded at `cacheWidth` × `cacheHeight`
// when given. Until it is there a loading placeholder shows; a failure shows an error
// placeholder that tells a refused access ("图片不可访问", lock icon) from any other
// failure ("图片无法访问"); an empty address shows "暂无图片"; a picture the service
// marked as not displayable shows "图片不可显示" and its cached copy is removed (once,
// however often the element is rebuilt while that runs).

#include "data/http/image_cache_util.h"

#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

enum class ImageFit { none, cover, contain, fill, fitWidth, fitHeight, scaleDown };
enum class ImageResizePolicy { exact, fit };

// Where a picture of `imageSize` lands in `box` with `fit` and `alignment`: the part of
// the picture to draw (in picture pixels) and where (in box coordinates).
struct ImagePlacement {
    QRectF source;
    QRectF target;
};
ImagePlacement placeImage(QSizeF imageSize, const QRectF &box, ImageFit fit, Qt::Alignment alignment);

// The built-in placeholder: the image placeholder colour, an icon and, when there is
// room, a text under it.
class ImageStatePlaceholder {
public:
    struct Metrics {
        double iconSize = 22;
        bool showText = false;
    };
    // `width`/`height`: the box's own sides when given; `maxWidth`/`maxHeight`: the room
    // the parent allows (unset: unbounded).
    static Metrics metrics(std::optional<double> width, std::optional<double> height, std::optional<double> maxWidth,
                           std::optional<double> maxHeight, const QString &text);
    static void paint(QPainter &p, const QRectF &box, const QString &iconAsset, const QString &text,
                      const Metrics &metrics);
};

class CachedImage : public QWidget {
public:
    enum class State { loading, empty, unavailable, error, accessDenied, loaded };

    struct Params {
        QString url;
        std::optional<double> width{};
        std::optional<double> height{};
        ImageFit fit = ImageFit::none;
        Qt::Alignment alignment = Qt::AlignCenter;
        // A rectangle in picture pixels for nine-slice stretching.
        std::optional<QRect> centerSlice{};
        double scale = 1.0;
        std::optional<int> cacheWidth{};
        std::optional<int> cacheHeight{};
        ImageResizePolicy resizePolicy = ImageResizePolicy::exact;
        bool canDisplay = true;
        QString unavailableText = QStringLiteral("图片不可显示");
        QString emptyText = QStringLiteral("暂无图片");
        QString errorText = QStringLiteral("图片无法访问");
        QString accessDeniedText = QStringLiteral("图片不可访问");
        QString unavailableIcon = QStringLiteral("assets/svgs/hide_image.svg");
        QString emptyIcon = QStringLiteral("assets/svgs/image_not_supported.svg");
        QString loadingIcon = QStringLiteral("assets/svgs/image.svg");
        QString errorIcon = QStringLiteral("assets/svgs/broken_image.svg");
        QString accessDeniedIcon = QStringLiteral("assets/svgs/lock_outline.svg");
        // Shown while loading and for an empty address / on failure instead of the
        // built-in placeholder.
        std::function<QWidget *()> placeholder{};
        std::function<QWidget *()> errorPlaceholder{};
        // Called after every change of state (a picture arrived, a failure …).
        std::function<void(CachedImage *)> onChanged{};
    };

    explicit CachedImage(Params params, QWidget *parent = nullptr);
    ~CachedImage() override;

    const Params &params() const { return m_params; }
    // Builds again with new parameters (same address: the loaded picture stays).
    void setParams(Params params);

    State state() const { return m_state; }
    const QImage &image() const { return m_image; }
    // The icon and text the built-in placeholder shows now (empty when a picture or a
    // caller's placeholder shows).
    QString shownIcon() const;
    QString shownText() const;
    QWidget *customPlaceholder() const { return m_custom; }

    // Evictions of not-displayable pictures running now (for checks).
    static bool isEvictionRunning(const QString &address);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void build(bool addressChanged);
    void setState(State state);
    void showCustom(const std::function<QWidget *()> &builder);
    void startLoad(const QString &url);
    static void startEviction(const QString &address);

    Params m_params;
    State m_state = State::empty;
    QImage m_image;
    QString m_loadedUrl;
    std::unique_ptr<ImageLoad> m_load;
    QPointer<QWidget> m_custom;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
