/*
 * Opens the picture markup editor as a dialog and returns the path of the finished picture, or
 * nothing if it was cancelled. show() waits on a completer that is answered by the view's
 * callbacks or by the dialog layer's dismissal. The controls write their changes to a shared
 * ImageMarkupDocument, and refresh() copies the document's state back into the title bar, toolbar
 * and canvas. Loading, rotating, undoing and exporting run as detached coroutines that may outlive
 * the view, so they hold the document by shared pointer or reach the view through a QPointer.
 * close() and finish() share one flag, so the view reports a single outcome.
 */
#include "pages/circle/image_markup/circle_image_markup_editor_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "pages/circle/image_markup/image_markup_canvas_widget.h"
#include "pages/circle/image_markup/image_markup_controls.h"
#include "pages/circle/image_markup/image_markup_document.h"
#include "pages/circle/image_markup/image_markup_text_input_dialog.h"
#include "utils/theme_util.h"
#include "widget/dialog_layer/app_hud.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/image/effect_control_slider.h"
#include "widget/svg_asset_widget.h"
#include "pages/circle/kit/circle_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr const char *kAdjustIcon = "assets/svgs/image_markup_adjust.svg";

struct ToolSpec {
    ImageMarkupEditTool tool;
    const char *label;
    const char *icon;
};

// The order is binding: buildToolbar() fills m_tools by walking this table, and toolButton() and
// refresh() then use one index for both. Rotate and undo are actions, not selectable tools, and so
// stay out of both lists.
const ToolSpec kTools[] = {
    {ImageMarkupEditTool::draw, "涂鸦", "assets/svgs/image_markup_brush.svg"},
    {ImageMarkupEditTool::mosaic, "马赛克", "assets/svgs/image_markup_blur.svg"},
    {ImageMarkupEditTool::text, "文字", "assets/svgs/image_markup_title.svg"},
    {ImageMarkupEditTool::crop, "裁剪", "assets/svgs/image_markup_crop.svg"},
};

QFont uiFont(int px, bool bold = false)
{
    QFont f(ThemeUtil::uiFontFamily());
    f.setPixelSize(px);
    f.setWeight(bold ? QFont::DemiBold : QFont::Normal);
    return f;
}

QLabel *whiteLabel(const QString &text, int px, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text switches off QLabel's automatic detection of rich text, so markup characters
    // would be shown literally.
    label->setTextFormat(Qt::PlainText);
    label->setFont(uiFont(px, bold));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(pal);
    return label;
}

// A failed load closes the editor as a cancel (the document has shown its toast).
QCoro::Task<> runLoad(std::shared_ptr<ImageMarkupDocument> document, QPointer<CircleImageMarkupEditorView> view,
                      std::optional<QString> file, QString imageKey)
{
    // The shared pointer in this coroutine's frame keeps the document alive until loading ends,
    // even if the view goes first.
    auto task = document->loadImage(file, imageKey);
    const bool loaded = co_await std::move(task);
    if (!loaded && view) view->close();
}

} // namespace

QCoro::Task<std::optional<QString>> CircleImageMarkupEditorDialog::show(std::optional<QString> file, QString imageKey)
{
    // Only one editor can be open at a time; a second call returns at once with the same empty
    // result as a cancel.
    if (DialogLayer::isShowing(QString::fromLatin1(kTag))) co_return std::nullopt;
    // The lambdas below take copies of this completer, and the wait at the end relies on all
    // copies sharing one result.
    core::Completer<std::optional<QString>> answer;
    // The view does not exist until the builder runs, yet the back handler needs it. Both lambdas
    // therefore share this slot; the QPointer inside is null before the view is built and after it
    // is destroyed.
    auto view = std::make_shared<QPointer<CircleImageMarkupEditorView>>();
    DialogOptions options;
    options.builder = [file, imageKey, answer, view](const DialogHandle &) -> QWidget * {
        CircleImageMarkupEditorView::Params params;
        params.file = file;
        params.imageKey = imageKey;
        params.onComplete = [answer](const QString &path) mutable { answer.complete(std::optional<QString>(path)); };
        params.onCancel = [answer]() mutable { answer.complete(std::optional<QString>()); };
        auto *w = new CircleImageMarkupEditorView(std::move(params));
        *view = w;
        return w;
    };
    options.maskColor = QColor(0, 0, 0, 138);
    options.tag = QString::fromLatin1(kTag);
    // A click beside the editor must not throw away the markup, so leaving goes through the
    // buttons or a back request.
    options.clickMaskDismiss = false;
    // Escape asks the editor to close, which it refuses while it works.
    options.onBackRequest = [view] {
        if (*view) (*view)->close();
    };
    // Covers a dismissal that went through neither close() nor finish(), which would otherwise
    // leave the caller waiting. Those two report their answer before they dismiss, so an empty
    // result from here comes after theirs.
    options.onDismiss = [answer]() mutable { answer.complete(std::optional<QString>()); };
    DialogLayer::show(std::move(options));
    const core::Completer<std::optional<QString>> waiting = answer;
    std::optional<QString> result = co_await waiting;
    co_return result;
}

// The document has to be created first, because the canvas and the toolbar take it or read its
// state while they are built.
CircleImageMarkupEditorView::CircleImageMarkupEditorView(Params params, QWidget *parent)
    : QWidget(parent), m_params(std::move(params))
{
    setObjectName(QStringLiteral("circleImageMarkupEditor"));
    // Running tasks can keep the document alive after the view is gone, so the hook checks this
    // pointer before it calls back.
    QPointer<CircleImageMarkupEditorView> self(this);
    ImageMarkupDocument::Hooks hooks;
    hooks.changed = [self] {
        if (self) self->refresh();
    };
    hooks.askText = [] { return ImageMarkupTextInputDialog::show(); };
    m_document = ImageMarkupDocument::create(std::move(hooks));

    QVBoxLayout *column = circleColumn(this, QMargins(0, 0, 0, 0), 0);
    column->addWidget(buildTitleBar());
    m_canvas = new ImageMarkupCanvasWidget(m_document, this);
    column->addWidget(m_canvas, 1);
    column->addWidget(buildToolbar());
    // refresh() uses controls from both bars as well as the canvas without null checks, so it can
    // run only once all three are built.
    refresh();

    // Loading starts once the dialog is on the layer: a picture that fails at once must
    // find a dialog to close.
    core::Scheduler::instance().post(
        [self, document = m_document, file = m_params.file, key = m_params.imageKey] {
            core::spawnDetached(runLoad(document, self, file, key), QStringLiteral("CircleImageMarkupEditor.load"));
        },
        this);
}

CircleImageMarkupEditorView::~CircleImageMarkupEditorView()
{
    // Dropping the view's pointer may not destroy the document, since a running load or export can
    // hold another. It is therefore told explicitly that its view is gone.
    m_document->dispose();
}

// Takes 92 % of the window's width and 90 % of its height, rounded down and capped at kWidth and
// kHeight. A window of 1000 x 700 allows at most 920 x 630. The lower bound turns an invalid size
// of -1 x -1 into 0 x 0.
QSize CircleImageMarkupEditorView::panelSize(QSize window)
{
    const int w = std::min(kWidth, int(std::floor(window.width() * 0.92)));
    const int h = std::min(kHeight, int(std::floor(window.height() * 0.90)));
    return {std::max(w, 0), std::max(h, 0)};
}

QSize CircleImageMarkupEditorView::sizeHint() const
{
    // The window the dialog layer covers (the layer's own frames size themselves after
    // this hint, so they cannot be the measure).
    const QWidget *top = window();
    // A view that is its own window has not been placed in the layer yet, so the layer's host is
    // measured instead; without a host the full size is the answer.
    if (top == this) {
        const QWidget *host = DialogLayer::host();
        return host ? panelSize(host->size()) : QSize(kWidth, kHeight);
    }
    return panelSize(top->size());
}

QWidget *CircleImageMarkupEditorView::exportSpinner() const
{
    return m_exportSpinner;
}

QWidget *CircleImageMarkupEditorView::buildTitleBar()
{
    auto *bar = new QWidget(this);
    bar->setFixedHeight(56);
    QHBoxLayout *row = circleRow(bar, QMargins(18, 0, 14, 0), 10);
    auto *icon = new QLabel(bar);
    // Rendered once for the pixel ratio at construction; refresh() does not redraw it.
    icon->setPixmap(SvgAssetWidget::render(QString::fromLatin1(kAdjustIcon), 20, Qt::white, devicePixelRatioF()));
    row->addWidget(icon);
    row->addWidget(whiteLabel(QStringLiteral("编辑图片"), 15, true, bar));
    row->addStretch(1);
    auto *spinner = new AppHudSpinner(bar);
    spinner->setFixedSize(18, 18);
    spinner->setObjectName(QStringLiteral("imageMarkupExportSpinner"));
    // The visibility of the spinner is set in refresh(), which shows it during an export.
    m_exportSpinner = spinner;
    row->addWidget(spinner);
    m_cancel = new ImageMarkupButton(ImageMarkupButton::Kind::plain, QStringLiteral("取消"), bar);
    m_cancel->setObjectName(QStringLiteral("imageMarkupCancel"));
    // Shares its path with Escape and a failed load, so the same refusal while busy applies to all
    // three.
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { close(); });
    row->addWidget(m_cancel);
    m_done = new ImageMarkupButton(ImageMarkupButton::Kind::prominent, QStringLiteral("完成"), bar);
    m_done->setObjectName(QStringLiteral("imageMarkupDone"));
    // The label switches between "完成" and "处理中" during an export; the minimum keeps the shorter
    // one from shrinking the button below 72.
    m_done->setMinimumWidth(72);
    connect(m_done, &QAbstractButton::clicked, this, [this] { complete(); });
    row->addWidget(m_done);
    return bar;
}

// Builds the rows for all tools at once; refresh() then shows those that fit the selected tool.
// The first slider values are read from the document here.
QWidget *CircleImageMarkupEditorView::buildToolbar()
{
    auto *bar = new QWidget(this);
    QVBoxLayout *column = circleColumn(bar, QMargins(18, 10, 18, 14), 8);

    m_colorRow = new QWidget(bar);
    m_colorRow->setObjectName(QStringLiteral("imageMarkupColors"));
    QHBoxLayout *colors = circleRow(m_colorRow, QMargins(0, 0, 0, 0), 10);
    colors->addStretch(1);
    for (const QColor &color : imageMarkupPenColors()) {
        auto *swatch = new ImageMarkupButton(ImageMarkupButton::Kind::swatch, color.name(), m_colorRow);
        swatch->setColor(color);
        connect(swatch, &QAbstractButton::clicked, this, [this, color] {
            // The colour is written straight into the state, and the refresh() after it moves the
            // active mark to this swatch.
            m_document->editState().color = color;
            refresh();
        });
        colors->addWidget(swatch);
        m_swatches << swatch;
    }
    colors->addStretch(1);
    column->addWidget(m_colorRow);

    // Builds one labelled slider row and hands the slider back through the last parameter, since
    // refresh() needs it later. The change handler outlives this helper, so it captures "apply" by
    // value.
    const auto sliderRow = [this, bar](const QString &label, double value, double min, double max,
                                       std::function<void(double)> apply, ValueSlider **slider) {
        auto *rowWidget = new QWidget(bar);
        QHBoxLayout *row = circleRow(rowWidget, QMargins(120, 0, 120, 0), 12);
        auto *name = whiteLabel(label, 12, false, rowWidget);
        name->setFixedWidth(44);
        row->addWidget(name);
        *slider = new ValueSlider({.value = value,
                                   .minimum = min,
                                   .maximum = max,
                                   .onChanged = [this, apply](double v) {
                                       apply(v);
                                       refresh();
                                   }},
                                  rowWidget);
        row->addWidget(*slider, 1);
        return rowWidget;
    };
    // Brush and mosaic widths are separate values with their own ranges, 3 to 22 and 14 to 56, so
    // changing one tool's width leaves the other's alone.
    m_brushRow = sliderRow(QStringLiteral("画笔"), m_document->state().brushWidth, 3, 22,
                           [this](double v) { m_document->editState().brushWidth = v; }, &m_brushSlider);
    m_brushRow->setObjectName(QStringLiteral("imageMarkupBrushRow"));
    column->addWidget(m_brushRow);
    m_mosaicRow = sliderRow(QStringLiteral("马赛克"), m_document->state().mosaicWidth, 14, 56,
                            [this](double v) { m_document->editState().mosaicWidth = v; }, &m_mosaicSlider);
    m_mosaicRow->setObjectName(QStringLiteral("imageMarkupMosaicRow"));
    column->addWidget(m_mosaicRow);

    auto *buttons = new QWidget(bar);
    QHBoxLayout *row = circleRow(buttons, QMargins(0, 0, 0, 0), 8);
    for (const ToolSpec &spec : kTools) {
        auto *button = new ImageMarkupButton(ImageMarkupButton::Kind::tool, QString::fromUtf8(spec.label), buttons);
        button->setIcon(QString::fromLatin1(spec.icon));
        const ImageMarkupEditTool tool = spec.tool;
        // Nothing here calls refresh(), so the buttons follow the new tool only through the
        // document's changed hook. The same holds for rotate and undo below.
        connect(button, &QAbstractButton::clicked, this, [this, tool] { m_document->selectTool(tool); });
        row->addWidget(button, 1);
        m_tools << button;
    }
    m_rotate = new ImageMarkupButton(ImageMarkupButton::Kind::tool, QStringLiteral("旋转"), buttons);
    m_rotate->setIcon(QStringLiteral("assets/svgs/rotate_right.svg"));
    connect(m_rotate, &QAbstractButton::clicked, this, [this] {
        core::spawnDetached(m_document->rotateRight(), QStringLiteral("CircleImageMarkupEditor.rotate"));
    });
    row->addWidget(m_rotate, 1);
    m_undo = new ImageMarkupButton(ImageMarkupButton::Kind::tool, QStringLiteral("撤销"), buttons);
    m_undo->setIcon(QStringLiteral("assets/svgs/image_markup_undo.svg"));
    connect(m_undo, &QAbstractButton::clicked, this, [this] {
        core::spawnDetached(m_document->undo(), QStringLiteral("CircleImageMarkupEditor.undo"));
    });
    row->addWidget(m_undo, 1);
    column->addWidget(buttons);
    return bar;
}

// Returns null for a tool that is not in kTools, so callers have to check the result.
ImageMarkupButton *CircleImageMarkupEditorView::toolButton(ImageMarkupEditTool tool) const
{
    for (qsizetype i = 0; i < m_tools.size(); ++i) {
        if (kTools[i].tool == tool) return m_tools[i];
    }
    return nullptr;
}

// Derives every control from the document's state and keeps none of its own, so it can be called
// after any change and as often as needed.
void CircleImageMarkupEditorView::refresh()
{
    const ImageMarkupState &s = m_document->state();
    // The same condition as in close(), so the button looks usable exactly when closing would be
    // accepted, apart from an answer already given. Loading does not block it: a slow load can be
    // cancelled.
    m_cancel->setUsable(!s.exporting && !s.processing);
    m_done->setText(s.exporting ? QStringLiteral("处理中") : QStringLiteral("完成"));
    m_done->setAccessibleName(m_done->text());
    // Finishing also needs the picture, so loading blocks this button although it does not block
    // cancel.
    m_done->setUsable(!s.exporting && !s.loading && !s.processing);
    m_exportSpinner->setVisible(s.exporting);
    for (qsizetype i = 0; i < m_tools.size(); ++i) m_tools[i]->setActive(kTools[i].tool == s.tool);
    // Drawing and text both use the colour, so the swatches show for these two; the width rows
    // belong to one tool each.
    m_colorRow->setVisible(s.tool == ImageMarkupEditTool::draw || s.tool == ImageMarkupEditTool::text);
    // If the current colour is not among the pen colours, no swatch is marked.
    for (auto *swatch : m_swatches) swatch->setActive(swatch->color() == s.color);
    m_brushRow->setVisible(s.tool == ImageMarkupEditTool::draw);
    m_mosaicRow->setVisible(s.tool == ImageMarkupEditTool::mosaic);
    // A slider's own change handler leads back here, so its value is left alone while the user
    // drags it; otherwise the update would interfere with the drag.
    if (!m_brushSlider->isDragging()) m_brushSlider->setValue(s.brushWidth);
    if (!m_mosaicSlider->isDragging()) m_mosaicSlider->setValue(s.mosaicWidth);
    m_rotate->setUsable(!s.processing);
    // Undo needs at least one history entry, whereas rotate depends on the busy state alone.
    m_undo->setUsable(!s.history.isEmpty() && !s.processing);
    m_canvas->refresh();
}

void CircleImageMarkupEditorView::close()
{
    const ImageMarkupState &s = m_document->state();
    // Refused while an export or another operation runs, and after an answer was given. The caller
    // gets no signal of the refusal; the dialog simply stays.
    if (s.exporting || s.processing || m_answered) return;
    // Set before the callback and the dismissal, so a call that comes back in through either of
    // them stops at the check above.
    m_answered = true;
    if (m_params.onCancel) m_params.onCancel();
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(CircleImageMarkupEditorDialog::kTag)),
                        QStringLiteral("CircleImageMarkupEditor.close"));
}

void CircleImageMarkupEditorView::complete()
{
    const auto document = m_document;
    QPointer<CircleImageMarkupEditorView> self(this);
    // The lambda captures nothing and takes its data as parameters. Parameters are copied into the
    // coroutine frame, while captures would live in the lambda object, which is destroyed when
    // this function returns, possibly before the export ends.
    auto run = [](std::shared_ptr<ImageMarkupDocument> doc,
                  QPointer<CircleImageMarkupEditorView> view) -> QCoro::Task<> {
        auto task = doc->complete();
        const std::optional<QString> path = co_await std::move(task);
        // Without a path nothing is reported and m_answered stays false, so the editor remains
        // open and can be completed again or cancelled.
        if (path && view) view->finish(*path);
    };
    core::spawnDetached(run(document, self), QStringLiteral("CircleImageMarkupEditor.complete"));
}

// Unlike close(), this does not look at the busy flags, because it is called with the path of an
// export that has just ended.
void CircleImageMarkupEditorView::finish(const QString &path)
{
    // If the editor was already answered, the path is dropped, so the caller never gets a second
    // result from the view.
    if (m_answered) return;
    m_answered = true;
    if (m_params.onComplete) m_params.onComplete(path);
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(CircleImageMarkupEditorDialog::kTag)),
                        QStringLiteral("CircleImageMarkupEditor.finish"));
}

// Only the rounded shape is filled, which leaves the corners outside the radius of 12 unpainted by
// the view.
void CircleImageMarkupEditorView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x14, 0x14, 0x14));
    p.drawRoundedRect(QRectF(rect()), 12, 12);
}
