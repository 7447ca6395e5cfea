#pragma once

// An SVG of the application's assets ("assets/svgs/close.svg"), drawn `width` wide,
// tinted with one colour (source-in) and centred in its space.

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <optional>

class SvgAssetWidget : public QWidget {
public:
    struct Params {
        QString assetPath;
        std::optional<double> width{};
        // Invalid: the drawing's own colours.
        QColor color{};
    };

    explicit SvgAssetWidget(Params params, QWidget *parent = nullptr);

    const Params &params() const { return m_params; }
    void setColor(const QColor &color);
    void setAssetPath(const QString &path);

    QSize sizeHint() const override;

    // The resource path of an asset path (":/assets/svgs/close.svg").
    static QString resourcePath(const QString &assetPath);
    // Whether the asset exists and is a valid SVG.
    static bool isValidAsset(const QString &assetPath);
    // The asset's size at `width` (its own size when no width is given).
    static QSizeF sizeAt(const QString &assetPath, std::optional<double> width);
    // The asset rendered at `width` and tinted, for `devicePixelRatio`.
    static QPixmap render(const QString &assetPath, std::optional<double> width, const QColor &color,
                          double devicePixelRatio = 1.0);
    // Paints the tinted asset centred in `box`.
    static void paint(QPainter &p, const QRectF &box, const QString &assetPath, std::optional<double> width,
                      const QColor &color);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Params m_params;
};
