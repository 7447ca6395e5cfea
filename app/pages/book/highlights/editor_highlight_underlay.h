#pragma once

// What an editor pane paints behind its body text: the current-line band and the grid
// lines of ruled paper. The body field calls `paint` before it draws the text.
//
// The band is measured from the field's layout after the next frame in which anything
// relevant changed (text, selection, field focus, width, settings); many changes in one
// frame measure once, and the field repaints only when an edge moved by 0.01 or more.
// It is kept in text coordinates, so scrolling moves it with its line without measuring.
//
// Grid rows are the field's fixed line height apart. Their offset is the row's bottom,
// or the ink bottom of the text's first non-blank character (the sample "行高" plus 3
// while the text has none).

#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/highlights/editor_highlight_colors.h"
#include "pages/book/highlights/grid_line_painter.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class EditorConfigLogic;
class EditorTextField;
class QObject;
class QPainter;

struct EditorDecorationSettings {
    EditorLineHighlightMode lineMode = EditorLineHighlightMode::off;
    QColor lineColor;
    bool gridEnabled = false;
    GridLinePattern gridPattern = GridLinePattern::shortDash;
    GridLineAlignment gridAlignment = GridLineAlignment::rowBottom;
    QColor gridColor;
    qreal gridStrokeWidth = 1.0;
    bool operator==(const EditorDecorationSettings &) const = default;

    static EditorDecorationSettings fromConfig(const EditorConfigLogic &config);
};

class EditorHighlightUnderlay {
public:
    static constexpr qreal kBandTolerance = 0.01;
    static constexpr qreal kGridTolerance = 0.001;
    static constexpr qreal kMinTextLineBandWidth = 2;
    static constexpr int kGridSampleCodePoints = 128;
    static constexpr qreal kGridFallbackGap = 3;

    // `titleHasFocus` tells whether the pane's title field holds the focus.
    EditorHighlightUnderlay(EditorTextField *field, std::function<bool()> titleHasFocus);
    ~EditorHighlightUnderlay();
    EditorHighlightUnderlay(const EditorHighlightUnderlay &) = delete;
    EditorHighlightUnderlay &operator=(const EditorHighlightUnderlay &) = delete;

    // Takes the settings from the registered editor configuration now and after each of
    // its changes and each theme change.
    void followConfiguration();
    void setSettings(const EditorDecorationSettings &settings);
    const EditorDecorationSettings &settings() const { return m_settings; }

    // A measurement after the next frame (nothing more while one is pending).
    void scheduleMeasurement();
    bool isMeasurementPending() const { return m_pending; }
    // The field's viewport was resized: measures again when its width changed, and
    // tells `onWidthChanged` (the focus mode's visual line moves with the wrap).
    void viewportResized();
    void setWidthCallback(std::function<void()> callback) { m_widthChanged = std::move(callback); }

    // The band in the viewport's coordinates now, or none.
    std::optional<QRectF> band() const;
    // The grid rows as painted now (line offset from the top of the text), and the
    // surface they are painted on (the text column, from the text's top to the bottom
    // of the view), in viewport coordinates.
    GridLineRows gridRows() const;
    QRectF surface() const;
    // How many measurements changed what is painted.
    int repaintsFromMeasurement() const { return m_measuredRepaints; }

    void paint(QPainter &painter, const QRectF &exposed);

private:
    void measure();
    std::optional<QRectF> measureBand() const;
    std::optional<qreal> measureTextBottom() const;
    qreal fallbackTextBottom() const;
    static bool bandEquals(const std::optional<QRectF> &a, const std::optional<QRectF> &b);
    void bindController();

    QPointer<EditorTextField> m_field;
    std::function<bool()> m_titleHasFocus;
    std::function<void()> m_widthChanged;
    EditorDecorationSettings m_settings;
    std::unique_ptr<QObject> m_context;
    EditorChangeNotifier::Subscription m_controllerSubscription;
    bool m_pending = false;
    std::optional<int> m_lastWidth;
    std::optional<QRectF> m_band; // x in viewport coordinates, y from the text's top
    std::optional<qreal> m_textBottom; // measured offset of the glyph bottom in a row
    // The ink bottom of the last sample measured: shaping a glyph for every frame's
    // measurement would cost more than the rest of it.
    struct InkCache {
        QString sample;
        QFont font;
        qreal boxOffset = 0;
        qreal ascent = 0;
        qreal bottom = 0;
    };
    mutable std::optional<InkCache> m_inkCache;
    mutable std::optional<InkCache> m_fallbackInkCache;
    qreal inkBottom(const QString &sample, std::optional<InkCache> &cache) const;
    int m_measuredRepaints = 0;
    GridLinePainter m_gridPainter;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
