#include "pages/memo/memo_editor_components.h"

#include "core/async.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/writer_session.h"
#include "data/memo/memo_image_reference_util.h"
#include "data/memo/memo_image_util.h"
#include "pages/memo/memo_editor_settings.h"
#include "utils/file_util.h"
#include "utils/image/image_decode.h"
#include "utils/theme_util.h"

#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMemoDisplayScales[MemoEditorPreferences::kDisplayScaleCount] = {0.9, 1.0, 1.1, 1.25, 1.5};
// Index 0 keeps each slot's own line height.
constexpr double kMemoLineHeights[MemoEditorPreferences::kLineHeightCount] = {0, 1.3, 1.5, 1.8};
constexpr double kMemoBottomFactors[MemoEditorPreferences::kBottomPaddingCount] = {0.5, 1.0, 2.0};
constexpr int kMemoThumbnailDecodeEdge = 256;

double memoTableValue(const double *table, int count, int index, int fallback)
{
    return table[(index >= 0 && index < count) ? index : fallback];
}

void memoScaleBlock(std::optional<RichTextBlockStyle> &block, double scale, const std::optional<QString> &family,
                    double lineHeight)
{
    if (!block) return;
    if (block->text.size) block->text.size = *block->text.size * scale;
    if (family) block->text.family = *family;
    if (lineHeight > 0) block->text.lineHeight = lineHeight;
}

} // namespace

std::optional<Delta> memoDocumentFromDelta(const QString &contentDelta)
{
    if (contentDelta.trimmed().isEmpty()) return std::nullopt;
    return Delta::parse(contentDelta);
}

// ---- MemoRichEditor ----------------------------------------------------------------

MemoRichEditor::MemoRichEditor(RichTextController *controller, std::shared_ptr<MemoEditorSettings> settings,
                               QWidget *parent)
    : RichTextEditor(controller, parent),
      m_settings(settings ? std::move(settings) : MemoEditorSettings::instancePtr())
{
    QPointer<MemoRichEditor> self(this);
    m_subscription = m_settings->listen([self] {
        if (self) self->applyAppearance();
    });
    controller->restyle(stylesFor(m_settings->preferences(), m_settings->resolvedFontFamily()));
    applyInsets();
}

void MemoRichEditor::setAppearanceFollower(
    std::function<void(const std::optional<QString> &family, double sideInset)> follower)
{
    m_follower = std::move(follower);
    applyInsets();
}

void MemoRichEditor::applyInsets()
{
    const QMarginsF insets = insetsFor(m_settings->preferences());
    setPadding(insets);
    if (m_follower) m_follower(m_settings->resolvedFontFamily(), insets.left());
}

RichTextStyleSet MemoRichEditor::stylesFor(const MemoEditorPreferences &preferences,
                                           const std::optional<QString> &fontFamily)
{
    RichTextStyleSet styles = RichTextStyleSet::defaults();
    const double scale = memoTableValue(kMemoDisplayScales, MemoEditorPreferences::kDisplayScaleCount,
                                        preferences.displayScaleIndex, 1);
    const double lineHeight = memoTableValue(kMemoLineHeights, MemoEditorPreferences::kLineHeightCount,
                                             preferences.lineHeightIndex, 0);
    for (std::optional<RichTextBlockStyle> &header : styles.headers) memoScaleBlock(header, scale, fontFamily, 0);
    memoScaleBlock(styles.paragraph, scale, fontFamily, lineHeight);
    memoScaleBlock(styles.lists, scale, fontFamily, lineHeight);
    memoScaleBlock(styles.quote, scale, fontFamily, lineHeight);
    memoScaleBlock(styles.placeholder, scale, fontFamily, 0);
    return styles;
}

QMarginsF MemoRichEditor::insetsFor(const MemoEditorPreferences &preferences) const
{
    const double width = viewport() ? viewport()->width() + 0.0 : 0.0;
    // Before the first layout the width is unknown: the base inset until then.
    const double side = width > 0 ? preferences.horizontalPadding(kBaseInset, width) : kBaseInset;
    const double bottom = kBaseInset * memoTableValue(kMemoBottomFactors, MemoEditorPreferences::kBottomPaddingCount,
                                                      preferences.bottomPaddingIndex, 1);
    return QMarginsF(side, kTopInset, side, bottom);
}

void MemoRichEditor::applyAppearance()
{
    const qint64 generation = ++m_appearanceGeneration;
    RichTextController *text = controller();
    std::optional<int> anchor;
    double anchorTop = 0;
    // The first visible text: 2 px right of the left inset, 1 px below the top.
    if (isVisible() && viewport()->width() > 0 && viewport()->height() > 0) {
        anchor = text->positionAt(QPoint(int(std::ceil(padding().left())) + 2, 1));
        anchorTop = text->caretRect(*anchor).top();
    }
    text->restyle(stylesFor(m_settings->preferences(), m_settings->resolvedFontFamily()));
    applyInsets();
    if (!anchor) return;
    QPointer<MemoRichEditor> self(this);
    QTimer::singleShot(0, this, [self, generation, anchor, anchorTop] {
        if (!self || !self->isVisible() || generation != self->m_appearanceGeneration) return;
        RichTextController *text = self->controller();
        const int offset = std::clamp(*anchor, 0, std::max(0, text->length() - 1));
        const double newTop = text->caretRect(offset).top();
        QScrollBar *bar = self->verticalScrollBar();
        const double target =
            std::clamp(bar->value() + newTop - anchorTop, double(bar->minimum()), double(bar->maximum()));
        if (std::abs(target - bar->value()) > 0.5) bar->setValue(int(std::lround(target)));
    });
}

void MemoRichEditor::resizeEvent(QResizeEvent *event)
{
    RichTextEditor::resizeEvent(event);
    applyInsets();
}

// ---- MemoReadonlyViewer ------------------------------------------------------------

MemoReadonlyViewer::MemoReadonlyViewer(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
}

void MemoReadonlyViewer::setNote(const MemoNoteEntity &note, const QList<MemoAssetEntity> &assets)
{
    m_assets = assets;
    if (m_hasNote && note.id == m_noteId && note.contentDelta == m_body) return;
    m_hasNote = true;
    m_noteId = note.id;
    m_body = note.contentDelta;
    // From scratch: a new document at the top.
    ++m_rebuilds;
    delete m_viewer;
    delete m_controller;
    m_controller = new RichTextController(this);
    m_controller->setDelta(memoDocumentFromDelta(m_body).value_or(Delta()));
    m_controller->setReadOnly(true);
    m_viewer = new RichTextViewer(m_controller, this);
    m_viewer->setFrameShape(QFrame::NoFrame);
    m_viewer->setPadding(m_padding);
    layout()->addWidget(m_viewer);
    m_viewer->verticalScrollBar()->setValue(0);
}

void MemoReadonlyViewer::setSpacing(const QMarginsF &padding)
{
    m_padding = padding;
    if (m_viewer) m_viewer->setPadding(padding);
}

// ---- MemoThumbnail -----------------------------------------------------------------

MemoThumbnail::MemoThumbnail(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(48, 48);
}

std::optional<MemoThumbnailSource> MemoThumbnail::sourceFor(const QString &contentDelta,
                                                            const QList<MemoAssetEntity> &assets)
{
    QSet<QString> ids;
    for (const MemoAssetEntity &asset : assets) {
        if (asset.expunged != 1) ids.insert(asset.id);
    }
    const std::optional<QString> value = MemoImageReferenceUtil::firstRenderableImageValue(contentDelta, ids);
    if (!value) return std::nullopt;
    const std::optional<QString> assetId = MemoImageReferenceUtil::assetIdFromValue(*value);
    if (!assetId) return MemoThumbnailSource(*value);
    for (const MemoAssetEntity &asset : assets) {
        if (asset.id == *assetId) return MemoThumbnailSource(asset);
    }
    return std::nullopt;
}

void MemoThumbnail::setNote(const QString &noteId, const QString &contentDelta, qint64 refreshToken)
{
    if (m_hasNote && noteId == m_noteId && contentDelta == m_body && refreshToken == m_refreshToken) return;
    m_hasNote = true;
    m_noteId = noteId;
    m_body = contentDelta;
    m_refreshToken = refreshToken;
    core::spawnDetached(lookUp(++m_generation), QStringLiteral("MemoThumbnail.lookUp"));
}

QCoro::Task<> MemoThumbnail::lookUp(qint64 generation)
{
    QPointer<MemoThumbnail> self(this);
    const QString noteId = m_noteId;
    const QString body = m_body;
    std::optional<MemoThumbnailSource> found;
    QImage image;
    if (!MemoImageReferenceUtil::parse(body).imageValues.isEmpty()) {
        const TBMemoAsset table(WriterSession::capture());
        QCoro::Task<QList<MemoAssetEntity>> reading = table.findMemoAssetList(noteId, std::nullopt, false);
        const QList<MemoAssetEntity> assets = co_await reading;
        if (!self || generation != m_generation) co_return;
        found = sourceFor(body, assets);
        if (found && std::holds_alternative<MemoAssetEntity>(*found)) {
            // Only the path where this machine keeps that asset's file, inside the sandbox.
            const std::optional<QString> relative = MemoImageUtil::ownLocalPath(std::get<MemoAssetEntity>(*found));
            std::optional<QString> path;
            if (relative) {
                QCoro::Task<std::optional<QString>> locating = FileUtil::getFileFromSandBox(*relative);
                path = co_await locating;
            }
            if (path) {
                // Read and decoded off the UI thread, at thumbnail size.
                QFuture<QImage> decoding = QtConcurrent::run([file = *path] {
                    QFile in(file);
                    if (!in.open(QIODevice::ReadOnly)) return QImage();
                    return imagedecode::decodeFirstFrame(in.readAll(),
                                                         QSize(kMemoThumbnailDecodeEdge, kMemoThumbnailDecodeEdge));
                });
                image = co_await decoding;
            }
        }
    }
    if (!self || generation != m_generation) co_return;
    m_source = std::move(found);
    m_image = std::move(image);
    ++m_lookups;
    update();
}

void MemoThumbnail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, 6, 6);
    p.fillPath(clip, ThemeUtil::isDarkMode() ? QColor(0x2A, 0x2D, 0x33) : QColor(0xF2, 0xF3, 0xF5));
    if (!m_image.isNull()) {
        p.setClipPath(clip);
        const QSizeF size = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), size);
        target.moveCenter(box.center());
        p.drawImage(target, m_image);
        return;
    }
    // The placeholder (also while a stored picture has not been decoded).
    p.setPen(QPen(ThemeUtil::subtitleColor(), 1.2));
    const QRectF icon(box.center() - QPointF(10, 8), QSizeF(20, 16));
    p.drawRoundedRect(icon, 2, 2);
    p.drawEllipse(QRectF(icon.left() + 4, icon.top() + 3, 4, 4));
    p.drawLine(QPointF(icon.left() + 3, icon.bottom() - 3), QPointF(icon.center().x(), icon.center().y()));
    p.drawLine(QPointF(icon.center().x(), icon.center().y()), QPointF(icon.right() - 3, icon.bottom() - 3));
}

// ---- MemoToolbarStrip --------------------------------------------------------------

MemoToolbarStrip::MemoToolbarStrip(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const auto arrow = [this](Qt::ArrowType type, const QString &name, int direction) {
        auto *button = new QToolButton(this);
        button->setObjectName(name);
        button->setArrowType(type);
        button->setAutoRaise(true);
        button->setFixedWidth(24);
        button->hide();
        connect(button, &QToolButton::clicked, this, [this, direction] {
            QScrollBar *bar = m_scroll->horizontalScrollBar();
            bar->setValue(bar->value() + direction * std::max(40, m_scroll->viewport()->width() / 2));
        });
        return button;
    };
    m_left = arrow(Qt::LeftArrow, QStringLiteral("memoToolbarLeftArrow"), -1);
    m_right = arrow(Qt::RightArrow, QStringLiteral("memoToolbarRightArrow"), 1);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_row = new QWidget;
    m_row->setAutoFillBackground(false);
    m_items = new QHBoxLayout(m_row);
    m_items->setContentsMargins(0, 0, 0, 0);
    m_items->setSpacing(4);
    m_items->addStretch(1);
    m_scroll->setWidget(m_row);
    m_row->setAutoFillBackground(false); // the strip shows the bar it lies on
    row->addWidget(m_left);
    row->addWidget(m_scroll, 1);
    row->addWidget(m_right);
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { scheduleArrowUpdate(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { scheduleArrowUpdate(); });
    scheduleArrowUpdate();
}

void MemoToolbarStrip::addItem(QWidget *item)
{
    m_items->insertWidget(m_items->count() - 1, item);
    scheduleArrowUpdate();
}

void MemoToolbarStrip::scheduleArrowUpdate()
{
    if (m_updateScheduled) return;
    m_updateScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_updateScheduled = false;
        updateArrows();
    });
}

void MemoToolbarStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    scheduleArrowUpdate();
}

void MemoToolbarStrip::updateArrows()
{
    ++m_arrowUpdates;
    if (!isVisible()) return;
    const QScrollBar *bar = m_scroll->horizontalScrollBar();
    const bool left = bar->value() > bar->minimum() + 0.5;
    const bool right = bar->value() < bar->maximum() - 0.5;
    if (left == m_canScrollLeft && right == m_canScrollRight) return;
    m_canScrollLeft = left;
    m_canScrollRight = right;
    m_left->setVisible(left);
    m_right->setVisible(right);
}

// ---- MemoImageEmbedBuilder -----------------------------------------------------------

namespace {

QCoro::Task<> loadMemoEmbedPicture(std::shared_ptr<MemoImageEmbedBuilder::Picture> picture, QString relativePath,
                                   QSize decodeSize)
{
    std::optional<QString> path;
    try {
        QCoro::Task<std::optional<QString>> locating = FileUtil::getFileFromSandBox(relativePath);
        path = co_await locating;
    } catch (const std::exception &) {
        path.reset();
    }
    QImage image;
    if (path) {
        QFuture<QImage> decoding = QtConcurrent::run([file = *path, decodeSize] {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly)) return QImage();
            return imagedecode::decodeFirstFrame(in.readAll(), decodeSize);
        });
        image = co_await decoding;
    }
    picture->image = std::move(image);
    picture->failed = picture->image.isNull();
    std::vector<std::function<void()>> waiting;
    waiting.swap(picture->waiting);
    // Lines are laid out again from the event loop, never inside the paint that asked
    // (a file read at once finishes there).
    QTimer::singleShot(0, qApp, [waiting = std::move(waiting)] {
        for (const std::function<void()> &update : waiting) {
            if (update) update();
        }
    });
}

} // namespace

MemoImageEmbedBuilder::MemoImageEmbedBuilder(QList<MemoAssetEntity> assets) : m_assets(std::move(assets)) {}

std::optional<MemoAssetEntity> MemoImageEmbedBuilder::assetFor(const DeltaEmbed &embed) const
{
    const std::optional<QString> id = MemoImageReferenceUtil::assetIdFromValue(embed.valueText().trimmed());
    if (!id) return std::nullopt;
    for (const MemoAssetEntity &asset : m_assets) {
        if (asset.id == *id && asset.expunged != 1) return asset;
    }
    return std::nullopt;
}

QImage MemoImageEmbedBuilder::picture(const QString &assetId) const
{
    const auto it = m_pictures.constFind(assetId);
    return it == m_pictures.constEnd() ? QImage() : (*it)->image;
}

QSizeF MemoImageEmbedBuilder::size(const RichTextEmbedContext &context, double lineWidth) const
{
    const double width = std::max(0.0, lineWidth);
    const std::optional<MemoAssetEntity> asset = assetFor(context.embed);
    if (!asset || asset->width <= 0 || asset->height <= 0) {
        return QSizeF(std::min(kPlaceholderWidth, width), kPlaceholderHeight);
    }
    const double shown = std::min(double(asset->width), width);
    return QSizeF(shown, shown * double(asset->height) / double(asset->width));
}

void MemoImageEmbedBuilder::request(const MemoAssetEntity &asset, const std::function<void()> &update) const
{
    std::shared_ptr<Picture> &slot = m_pictures[asset.id];
    if (!slot) slot = std::make_shared<Picture>();
    if (slot->requested) {
        if (slot->image.isNull() && !slot->failed) slot->waiting.push_back(update);
        return;
    }
    slot->requested = true;
    const std::optional<QString> relative = MemoImageUtil::ownLocalPath(asset);
    if (!relative) {
        slot->failed = true;
        return;
    }
    slot->waiting.push_back(update);
    // Decoded no larger than it is shown at most (the stored size, at most 2,048 px wide).
    const int decodeWidth = int(std::clamp<qint64>(asset.width, 1, 2048));
    const int decodeHeight = int(std::max<qint64>(1, decodeWidth * asset.height / std::max<qint64>(1, asset.width)));
    core::spawnDetached(loadMemoEmbedPicture(slot, *relative, QSize(decodeWidth, decodeHeight)),
                        QStringLiteral("MemoImageEmbedBuilder.load"));
}

void MemoImageEmbedBuilder::paint(QPainter &painter, const QRectF &rect, const RichTextEmbedContext &context) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, 6, 6);
    const std::optional<MemoAssetEntity> asset = assetFor(context.embed);
    if (asset) {
        const QImage image = picture(asset->id);
        if (!image.isNull()) {
            painter.setClipPath(clip);
            painter.drawImage(rect, image);
            painter.restore();
            return;
        }
        request(*asset, context.update);
    }
    painter.fillPath(clip, ThemeUtil::imagePlaceholderColor());
    painter.setPen(QPen(ThemeUtil::subtitleColor(), 1.2));
    const QRectF icon(rect.center() - QPointF(12, 10), QSizeF(24, 20));
    painter.drawRoundedRect(icon, 2, 2);
    painter.drawEllipse(QRectF(icon.left() + 4, icon.top() + 4, 5, 5));
    painter.drawLine(QPointF(icon.left() + 3, icon.bottom() - 3), icon.center());
    painter.drawLine(icon.center(), QPointF(icon.right() - 3, icon.bottom() - 3));
    painter.restore();
}
