/*
 * Draws the current-line band and the grid lines behind the editor's text. Changes of the
 * controller's value, the settings, the theme or the viewport width request a measurement, and
 * requests made before the next frame share one. `measure` stores the band and the glyph bottom
 * and asks for a repaint when either has moved noticeably; `paint` works from these stored values.
 * The band is stored relative to the top of the text, without the scroll offset, and moved into
 * viewport coordinates when it is used, so scrolling alone needs no new measurement.
 */
#include "pages/book/highlights/editor_highlight_underlay.h"

#include "core/clock.h"
#include "core/locator.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/editor/editor_text_field.h"
#include "utils/theme_util.h"

#include <QFontMetricsF>
#include <QObject>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace {

std::shared_ptr<EditorConfigLogic> underlayConfig()
{
    if (!Get::isRegistered<EditorConfigLogic>()) return nullptr;
    return Get::find<EditorConfigLogic>();
}

} // namespace

// Copies the settings into a plain value, which lets `setSettings` compare old and new and skip
// the work when nothing the underlay draws has changed.
EditorDecorationSettings EditorDecorationSettings::fromConfig(const EditorConfigLogic &config)
{
    EditorDecorationSettings s;
    s.lineMode = config.editorLineHighlightMode();
    s.lineColor = config.currentEditorLineHighlightColor();
    s.gridEnabled = config.gridLineEnabled();
    s.gridPattern = config.gridLinePattern();
    s.gridAlignment = config.gridLineAlignment();
    s.gridColor = config.currentGridLineColor();
    s.gridStrokeWidth = config.gridLineWidth();
    return s;
}

EditorHighlightUnderlay::EditorHighlightUnderlay(EditorTextField *field, std::function<bool()> titleHasFocus)
    : m_field(field), m_titleHasFocus(std::move(titleHasFocus))
{
    bindController();
    // The first measurement also waits for the next frame, so until then there is no band and the
    // grid uses its fallback offset.
    scheduleMeasurement();
}

EditorHighlightUnderlay::~EditorHighlightUnderlay()
{
    *m_alive = false;
}

// Follows the controller the field has at this moment. After the field is given another one this
// must run again, or measurements keep following the old one.
void EditorHighlightUnderlay::bindController()
{
    m_controllerSubscription.cancel();
    if (!m_field || !m_field->controller()) return;
    m_controllerSubscription = m_field->controller()->listeners().listen([this] { scheduleMeasurement(); });
}

void EditorHighlightUnderlay::followConfiguration()
{
    // Replacing the context drops the connections of an earlier call, so calling this twice does
    // not apply each change twice.
    m_context = std::make_unique<QObject>();
    auto apply = [this] {
        if (auto config = underlayConfig()) setSettings(EditorDecorationSettings::fromConfig(*config));
        // Any setting may have moved the text (font, size, spacing, margins): measure the
        // band and the glyph bottom again once the field has laid it out.
        scheduleMeasurement();
    };
    if (auto config = underlayConfig()) QObject::connect(config.get(), &EditorConfigLogic::changed, m_context.get(), apply);
    // The automatic colours derive from the theme's font colour.
    QObject::connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, m_context.get(), apply);
    // Signals report later changes only, so the present configuration is applied by hand.
    apply();
}

void EditorHighlightUnderlay::setSettings(const EditorDecorationSettings &settings)
{
    if (settings == m_settings) return;
    const bool geometry = settings.lineMode != m_settings.lineMode || settings.gridEnabled != m_settings.gridEnabled
                          || settings.gridAlignment != m_settings.gridAlignment;
    m_settings = settings;
    if (m_field) m_field->viewport()->update();
    // A colour, pattern or stroke alone only repaints; the rest changes what is measured.
    if (geometry) scheduleMeasurement();
}

void EditorHighlightUnderlay::scheduleMeasurement()
{
    if (m_pending) return;
    m_pending = true;
    // The callback captures a raw `this`, so it must check the shared flag before it touches a
    // member: the destructor sets the flag to false, and the lock fails once the flag itself is
    // gone.
    std::weak_ptr<bool> alive = m_alive;
    core::Scheduler::instance().nextFrame([this, alive] {
        const auto live = alive.lock();
        if (!live || !*live) return;
        // Cleared before measuring, so a change that arrives during `measure` can request another
        // frame.
        m_pending = false;
        measure();
    });
}

void EditorHighlightUnderlay::viewportResized()
{
    if (!m_field) return;
    const int width = m_field->viewport()->width();
    // The width decides where lines wrap and how wide the column is; a change of height alone
    // moves neither, so it is ignored.
    if (m_lastWidth == width) return;
    m_lastWidth = width;
    scheduleMeasurement();
    if (m_widthChanged) m_widthChanged();
}

void EditorHighlightUnderlay::measure()
{
    // A hidden field keeps its last measurements.
    if (!m_field || !m_field->isVisible()) return;
    const std::optional<QRectF> band = measureBand();
    const std::optional<qreal> textBottom = measureTextBottom();
    const bool bandMoved = !bandEquals(band, m_band);
    // The first test settles the case where just one side has a value, so `m_textBottom` is
    // dereferenced only when both have one.
    const bool gridMoved = textBottom.has_value() != m_textBottom.has_value()
                           || (textBottom && std::abs(*textBottom - *m_textBottom) >= kGridTolerance);
    if (!bandMoved && !gridMoved) return;
    // A band that moved alone repaints where it was and where it is.
    QRegion damage;
    if (!gridMoved) {
        // Turns text coordinates into viewport coordinates, the reverse of the step in
        // `measureBand`.
        const qreal offset = m_field->textTop() - m_field->scrollY();
        for (const std::optional<QRectF> &rect : {m_band, band})
            if (rect) damage += rect->translated(0, offset).adjusted(-1, -1, 1, 1).toAlignedRect();
    }
    // Stored after the damage is computed, which needs the old band, and before the repaint is
    // requested, as painting reads the new one.
    m_band = band;
    m_textBottom = textBottom;
    ++m_measuredRepaints;
    // A new glyph bottom can shift every grid row, so the whole viewport is repainted.
    if (gridMoved) m_field->viewport()->update();
    else m_field->updateTextArea(damage);
}

// Gives the band in text coordinates, or none when the mode is off, the title has the focus, there
// is no plain caret inside the text, or the viewport has no size.
std::optional<QRectF> EditorHighlightUnderlay::measureBand() const
{
    if (m_settings.lineMode == EditorLineHighlightMode::off) return std::nullopt;
    if (m_titleHasFocus && m_titleHasFocus()) return std::nullopt;
    RichTextEditingController *controller = m_field->controller();
    if (!controller) return std::nullopt;
    const TextEditingValue &value = controller->value();
    if (value.selectionBase < 0 || value.selectionExtent < 0 || value.selectionBase != value.selectionExtent
        || value.selectionExtent > value.text.size())
        return std::nullopt;
    QWidget *viewport = m_field->viewport();
    if (viewport->width() <= 0 || viewport->height() <= 0) return std::nullopt;

    EditorTextLayout &layout = m_field->textLayout();
    const qreal h = std::max<qreal>(1, layout.lineHeight());
    const QRectF caret = m_field->caretRect();
    // Centres a full line height on the caret, whatever the caret's own height. With the caret's
    // centre at 130, a scroll of 200, the text top at 20 and a line height of 40, the top is 130 +
    // 200 - 20 - 20 = 290; `band` later moves it to 290 + 20 - 200 = 110, so it spans 110 to 150
    // around the caret.
    const qreal top = caret.center().y() + m_field->scrollY() - m_field->textTop() - h / 2;
    const qreal x0 = m_field->horizontalPadding();
    const qreal columnRight = x0 + layout.width();
    qreal left = x0;
    qreal right = columnRight;
    if (m_settings.lineMode == EditorLineHighlightMode::textLine) {
        const EditorTextLayout::Line line = m_field->caretVisualLine();
        if (line.isValid() && line.end > line.start) {
            // `spanX` counts from the column's left edge, so the padding is added to both ends.
            const auto [a, b] = layout.spanX(line, line.start, line.end);
            left = x0 + a;
            right = x0 + b;
        } else {
            // An empty line has no text to span, so the band starts at the caret and gets a
            // minimum width to stay visible.
            left = caret.left();
            right = left + std::max(caret.width(), kMinTextLineBandWidth);
        }
    }
    // Keeps the band inside the text column; if nothing of it remains, there is no band.
    left = std::max(left, x0);
    right = std::min(right, columnRight);
    if (right <= left) return std::nullopt;
    return QRectF(left, std::max<qreal>(0, top), right - left, h);
}

// Finds where glyphs end within a row by sampling one character of the text. None when the leading
// code points are all blank or there is no text; `gridRows` then uses the fallback.
std::optional<qreal> EditorHighlightUnderlay::measureTextBottom() const
{
    RichTextEditingController *controller = m_field->controller();
    if (!controller) return std::nullopt;
    const QString &text = controller->text();
    EditorTextLayout &layout = m_field->textLayout();
    const qreal h = std::max<qreal>(1, layout.lineHeight());
    // The first non-blank character among the first code points: every row shares the
    // font, so its glyph bottom is every row's.
    int units = 0;
    for (int points = 0; units < text.size() && points < kGridSampleCodePoints; ++points) {
        // A surrogate pair is taken as one sample of two units, as half of it has no glyph to
        // measure.
        const int width = text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
        const QString sample = text.mid(units, width);
        units += width;
        if (sample.trimmed().isEmpty()) continue;
        // Holds the line in the lower half of the row: with a height of 40, an ink bottom of 12
        // becomes 20 and one of 43 becomes 40.
        return std::clamp(inkBottom(sample, m_inkCache), h / 2, h);
    }
    return std::nullopt;
}

qreal EditorHighlightUnderlay::fallbackTextBottom() const
{
    EditorTextLayout &layout = m_field->textLayout();
    const qreal h = std::max<qreal>(1, layout.lineHeight());
    // Has a cache of its own, so switching between this sample and the text's does not discard
    // either result.
    return std::min(inkBottom(QStringLiteral("行高"), m_fallbackInkCache), h) + kGridFallbackGap;
}

qreal EditorHighlightUnderlay::inkBottom(const QString &sample, std::optional<InkCache> &cache) const
{
    // The ink bottom of `sample` below the top of a line box of the field's layout.
    EditorTextLayout &layout = m_field->textLayout();
    const qreal boxOffset = layout.textBoxOffset();
    const qreal ascent = layout.ascent();
    // The result depends on these four values, so a difference in any of them measures again;
    // otherwise the font metrics are not consulted.
    if (!cache || cache->sample != sample || cache->font != layout.font() || cache->boxOffset != boxOffset
        || cache->ascent != ascent) {
        const QFontMetricsF metrics(layout.font());
        // The bounding rectangle is relative to the baseline with y pointing down. A box offset of
        // 6, an ascent of 20 and ink reaching 3 below the baseline give 29.
        cache = InkCache{sample, layout.font(), boxOffset, ascent,
                         boxOffset + ascent + metrics.tightBoundingRect(sample).bottom()};
    }
    return cache->bottom;
}

bool EditorHighlightUnderlay::bandEquals(const std::optional<QRectF> &a, const std::optional<QRectF> &b)
{
    // Two missing bands are equal; one missing and one present are not.
    if (!a || !b) return !a && !b;
    return std::abs(a->left() - b->left()) < kBandTolerance && std::abs(a->top() - b->top()) < kBandTolerance
           && std::abs(a->right() - b->right()) < kBandTolerance
           && std::abs(a->bottom() - b->bottom()) < kBandTolerance;
}

std::optional<QRectF> EditorHighlightUnderlay::band() const
{
    // The mode is checked here too, so switching it off hides the band at the next paint, before
    // any new measurement.
    if (!m_band || !m_field || m_settings.lineMode == EditorLineHighlightMode::off) return std::nullopt;
    return m_band->translated(0, m_field->textTop() - m_field->scrollY());
}

QRectF EditorHighlightUnderlay::surface() const
{
    if (!m_field) return {};
    const qreal top = m_field->textTop() - m_field->scrollY();
    const qreal x0 = m_field->horizontalPadding();
    // The surface starts at the text's top, even when that is scrolled out of view, so rows keep
    // their place in the text. With the text top at 20, a scroll of 200 and a viewport 600 high,
    // it starts at -180 and is 780 high, ending at the viewport's bottom.
    const qreal height = m_field->viewport()->height() - top;
    return QRectF(x0, top, m_field->textLayout().width(), std::max<qreal>(0, height));
}

GridLineRows EditorHighlightUnderlay::gridRows() const
{
    GridLineRows rows;
    if (!m_field) return rows;
    const qreal h = std::max<qreal>(1, m_field->textLayout().lineHeight());
    rows.enabled = m_settings.gridEnabled;
    rows.rowHeight = h;
    // Offsets count from the top of a row: the glyph bottom for this alignment, the full row
    // height for the other.
    if (m_settings.gridAlignment == GridLineAlignment::textBottom)
        rows.lineOffset = m_textBottom ? *m_textBottom : fallbackTextBottom();
    else
        rows.lineOffset = h;
    rows.color = m_settings.gridColor;
    rows.strokeWidth = m_settings.gridStrokeWidth;
    rows.pattern = m_settings.gridPattern;
    rows.devicePixelRatio = m_field->viewport()->devicePixelRatioF();
    return rows;
}

void EditorHighlightUnderlay::paint(QPainter &painter, const QRectF &exposed)
{
    if (!m_field) return;
    // The band is filled first, so the grid lines are drawn over it. A fully transparent colour
    // skips the fill.
    if (const auto rect = band(); rect && m_settings.lineColor.alpha() > 0) {
        const QRectF visible = rect->intersected(exposed);
        if (!visible.isEmpty()) painter.fillRect(visible, m_settings.lineColor);
    }
    if (m_settings.gridEnabled) m_gridPainter.paint(painter, surface(), gridRows(), exposed);
}
