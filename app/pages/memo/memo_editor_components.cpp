/*
 * Builds the widgets around a memo's text: an editor and a read-only viewer styled from shared
 * settings, a list thumbnail, a scrolling toolbar strip and the painter of images embedded in a
 * note. Settings changes, timers and loads report back later, so their callbacks hold guarded or
 * weak pointers, and a generation number drops results that a newer request has overtaken. A
 * stored image comes from its local file if that can be read, else from the network, else a
 * placeholder stands in. Embedded images are driven by painting: paint() asks for a picture, the
 * load fills a shared Picture, and the waiting update callbacks then run from the event loop.
 */
#include "pages/memo/memo_editor_components.h"

#include "core/async.h"
#include "core/later_turn.h"
#include "core/worker_task.h"
#include "data/local/mapper/tb_memo_asset.h"
#include "data/local/writer_session.h"
#include "data/memo/memo_image_reference_util.h"
#include "data/memo/memo_image_util.h"
#include "pages/memo/memo_editor_settings.h"
#include "pages/memo/memo_editor_styles.h"
#include "utils/file_util.h"
#include "widget/cached_image.h"
#include "widget/svg_asset_widget.h"
#include "widget/image/desktop_image_preview_dialog.h"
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
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>


#include <algorithm>
#include <cmath>

namespace {

// Bounds both sources of a thumbnail, the local file and the network copy, in pixels per side.
constexpr int kMemoThumbnailDecodeEdge = 256;

// What the images of a note show from: a change of any of it redraws them.
bool memoAssetsLookAlike(const QList<MemoAssetEntity> &a, const QList<MemoAssetEntity> &b)
{
    // Assets are compared by position, so the same assets in another order count as a change; that
    // costs one redraw and nothing more.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const MemoAssetEntity &x = a[i];
        const MemoAssetEntity &y = b[i];
        // Width and height are compared because MemoImageEmbedBuilder::size() measures lines from
        // them, and expunged because assetFor() refuses such an asset.
        if (x.id != y.id || x.localPath != y.localPath || x.qiniuKey != y.qiniuKey || x.width != y.width
            || x.height != y.height || x.expunged != y.expunged)
            return false;
    }
    return true;
}

} // namespace

std::optional<Delta> memoDocumentFromDelta(const QString &contentDelta)
{
    if (contentDelta.trimmed().isEmpty()) return std::nullopt;
    return Delta::parse(contentDelta);
}

QString memoUnreadableText(const MemoNoteEntity &note)
{
    // Trimming only decides the choice: the text returned keeps its outer whitespace. A note whose
    // plain text is blank gives its raw Delta source instead.
    return note.plainText.trimmed().isEmpty() ? note.contentDelta : note.plainText;
}

// ---- MemoRichEditor ----------------------------------------------------------------

MemoRichEditor::MemoRichEditor(RichTextController *controller, std::shared_ptr<MemoEditorSettings> settings,
                               QWidget *parent)
    : RichTextEditor(controller, parent),
      m_settings(settings ? std::move(settings) : MemoEditorSettings::instancePtr())
{
    // The settings are shared and may outlive this editor, so the listener holds a guarded pointer
    // instead of a bare this.
    QPointer<MemoRichEditor> self(this);
    m_subscription = m_settings->listen([self] {
        if (self) self->applyAppearance();
    });
    // The first styling goes straight to the controller: there is no follower to tell yet and no
    // reading position to keep, which is what applyAppearance() adds.
    controller->restyle(stylesFor(m_settings->preferences(), m_settings->resolvedFontFamily()), currentInsets());
}

void MemoRichEditor::setAppearanceFollower(
    std::function<void(const std::optional<QString> &family, double sideInset)> follower)
{
    m_follower = std::move(follower);
    // Reports to the new follower at once, so it need not wait for a resize or a settings change
    // to learn the family and inset.
    applyInsets();
}

void MemoRichEditor::setBaseInsets(const QMarginsF &insets)
{
    m_baseInsets = insets;
    applyInsets();
}

void MemoRichEditor::setLayoutPreferencesApplied(bool applied)
{
    // When false, insetsFor() returns the base insets as they are; fonts and other styles still
    // follow the preferences.
    m_applyLayout = applied;
    applyInsets();
}

QMarginsF MemoRichEditor::currentInsets() const
{
    // Measures the viewport, not the whole widget, so that space taken by a scroll bar is not
    // counted as text width.
    return insetsFor(m_settings->preferences(), viewport() ? viewport()->width() + 0.0 : 0.0);
}

void MemoRichEditor::applyInsets()
{
    const QMarginsF insets = currentInsets();
    setPadding(insets);
    // The follower gets the left inset as the side inset, even where the right one differs.
    if (m_follower) m_follower(m_settings->resolvedFontFamily(), insets.left());
}

RichTextStyleSet MemoRichEditor::stylesFor(const MemoEditorPreferences &preferences,
                                           const std::optional<QString> &fontFamily)
{
    // Needs no editor instance: MemoReadonlyViewer calls it too, so a note looks the same when
    // read as when edited.
    return MemoEditorStyles(preferences, fontFamily).resolve(RichTextStyleSet::defaults());
}

QMarginsF MemoRichEditor::insetsFor(const MemoEditorPreferences &preferences, double width) const
{
    if (!m_applyLayout) return m_baseInsets;
    // Before the first layout the width is unknown: the configured sides until then.
    const bool known = std::isfinite(width) && width > 0;
    // Left and right are worked out separately because their base insets may differ. The top inset
    // is never scaled.
    const double left = known ? preferences.horizontalPadding(m_baseInsets.left(), width) : m_baseInsets.left();
    const double right = known ? preferences.horizontalPadding(m_baseInsets.right(), width) : m_baseInsets.right();
    // The bottom inset is scaled by a factor from the styles: a base of 40 with a factor of 1.5
    // gives 60. It does not depend on the width, so it applies before the first layout too.
    const double bottom = m_baseInsets.bottom() * MemoEditorStyles(preferences, std::nullopt).bottomPaddingFactor();
    return QMarginsF(left, m_baseInsets.top(), right, bottom);
}

// Restyling changes line heights and would move the text under the reader. The position of the
// first visible text and its top edge are noted before the rebuild, and the scroll bar is then
// moved by the difference. If that text stood at 3 before and at 43 after, with the bar at 200,
// the bar goes to 240.
void MemoRichEditor::applyAppearance()
{
    // Each call takes a new number, so when several settings change in quick succession only the
    // last call's timer still scrolls.
    const qint64 generation = ++m_appearanceGeneration;
    RichTextController *text = controller();
    std::optional<int> anchor;
    double anchorTop = 0;
    // The first visible text: 2 px right of the left inset, 1 px below the top.
    if (isVisible() && viewport()->width() > 0 && viewport()->height() > 0) {
        anchor = text->positionAt(QPoint(int(std::ceil(padding().left())) + 2, 1));
        anchorTop = text->caretRect(*anchor).top();
    }
    // Styles and insets in one build of the document.
    const QMarginsF insets = currentInsets();
    text->restyle(stylesFor(m_settings->preferences(), m_settings->resolvedFontFamily()), insets);
    // The follower is told here because applyInsets(), which does so elsewhere, is not used on
    // this path.
    if (m_follower) m_follower(m_settings->resolvedFontFamily(), insets.left());
    if (!anchor) return;
    QPointer<MemoRichEditor> self(this);
    // Measures again one event-loop turn later. By then the editor may be gone, hidden or restyled
    // once more, so all three are checked first.
    QTimer::singleShot(0, this, [self, generation, anchor, anchorTop] {
        if (!self || !self->isVisible() || generation != self->m_appearanceGeneration) return;
        RichTextController *text = self->controller();
        // The text may have become shorter in the meantime. With a length of 0 the upper bound is
        // held at 0, which keeps the clamp's range valid.
        const int offset = std::clamp(*anchor, 0, std::max(0, text->length() - 1));
        const double newTop = text->caretRect(offset).top();
        QScrollBar *bar = self->verticalScrollBar();
        const double target =
            std::clamp(bar->value() + newTop - anchorTop, double(bar->minimum()), double(bar->maximum()));
        // Differences of half a pixel or less are left alone, so rounding does not cause a
        // needless scroll.
        if (std::abs(target - bar->value()) > 0.5) bar->setValue(int(std::lround(target)));
    });
}

void MemoRichEditor::resizeEvent(QResizeEvent *event)
{
    RichTextEditor::resizeEvent(event);
    // The side insets depend on the viewport's width, so they are worked out again after every
    // resize.
    applyInsets();
}

// ---- MemoTitleAppearance -----------------------------------------------------------

MemoTitleAppearance::MemoTitleAppearance(QWidget *sized, double baseMargin, Builder builder,
                                         std::shared_ptr<MemoEditorSettings> settings)
    : QObject(sized), m_sized(sized), m_baseMargin(baseMargin), m_builder(std::move(builder)),
      m_settings(settings ? std::move(settings) : MemoEditorSettings::instancePtr())
{
    QPointer<MemoTitleAppearance> self(this);
    m_subscription = m_settings->listen([self] {
        if (self) self->refresh();
    });
    // Watching the widget's events lets this object follow its width without a subclass. As a
    // child of that widget, it goes when the widget goes.
    if (sized) sized->installEventFilter(this);
    // The builder already runs during construction, so whatever it captures must be ready before
    // this object is made.
    refresh();
}

double MemoTitleAppearance::horizontalMargin() const
{
    const double width = m_sized ? m_sized->width() + 0.0 : 0.0;
    // Not laid out yet: the base margin until the width is known.
    if (!(width > 0)) return m_baseMargin;
    // Uses the same padding rule as the editor's sides, so title and text line up when their base
    // margins and widths are equal.
    return m_settings->preferences().horizontalPadding(m_baseMargin, width);
}

void MemoTitleAppearance::refresh()
{
    if (m_builder) m_builder(m_settings->resolvedFontFamily(), horizontalMargin());
}

bool MemoTitleAppearance::eventFilter(QObject *watched, QEvent *event)
{
    // The widget already has its new size when the resize event arrives, so refresh() reads the
    // right width. The event is only observed and still reaches the widget.
    if (watched == m_sized && event->type() == QEvent::Resize) refresh();
    return QObject::eventFilter(watched, event);
}

// ---- MemoReadonlyViewer ------------------------------------------------------------

MemoReadonlyViewer::MemoReadonlyViewer(QWidget *parent) : MemoReadonlyViewer(nullptr, parent) {}

// Null settings mean the shared instance, which is what the shorter constructor relies on. The
// layout stays empty until setNote() creates a viewer.
MemoReadonlyViewer::MemoReadonlyViewer(std::shared_ptr<MemoEditorSettings> settings, QWidget *parent)
    : QWidget(parent), m_settings(settings ? std::move(settings) : MemoEditorSettings::instancePtr())
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<MemoReadonlyViewer> self(this);
    m_subscription = m_settings->listen([self] {
        if (self) self->applyAppearance();
    });
}

// Does nothing before the first setNote(), which reads the current settings itself when it builds
// the document.
void MemoReadonlyViewer::applyAppearance()
{
    // The same note in a new look: the scroll position stays.
    if (m_controller)
        m_controller->restyle(MemoRichEditor::stylesFor(m_settings->preferences(), m_settings->resolvedFontFamily()));
}

// Tells a repeat of the shown note from a new one by id and body. A repeat at most swaps the image
// builder and keeps the scroll position; anything else rebuilds controller and viewer.
void MemoReadonlyViewer::setNote(const MemoNoteEntity &note, const QList<MemoAssetEntity> &assets)
{
    // Without m_hasNote, a first note with an empty id and body could match the members' initial
    // values and never be built.
    const bool sameNote = m_hasNote && note.id == m_noteId && note.contentDelta == m_body;
    if (sameNote) {
        // Images loaded later (or changed) are drawn without moving the reader.
        if (!memoAssetsLookAlike(assets, m_assets)) {
            // An embed builder keeps its own copy of the assets, so a change needs a new builder.
            // That one starts with no pictures and loads them again when it is painted.
            m_assets = assets;
            if (m_controller) m_controller->setEmbedBuilders({std::make_shared<MemoImageEmbedBuilder>(m_assets)});
        }
        return;
    }
    m_assets = assets;
    m_hasNote = true;
    m_noteId = note.id;
    m_body = note.contentDelta;
    // From scratch: a new document at the top.
    ++m_rebuilds;
    // The viewer goes before the controller it was built on. On the first note both deletes do
    // nothing.
    delete m_viewer;
    delete m_controller;
    m_controller = new RichTextController(this);
    // Image builders, styles and padding are set before the content, so the text is laid out with
    // them from the start.
    m_controller->setEmbedBuilders({std::make_shared<MemoImageEmbedBuilder>(m_assets)});
    m_controller->restyle(MemoRichEditor::stylesFor(m_settings->preferences(), m_settings->resolvedFontFamily()),
                          m_padding);
    // A blank body gives nullopt and is shown as an empty document.
    m_controller->setDelta(memoDocumentFromDelta(m_body).value_or(Delta()));
    m_controller->setReadOnly(true);
    m_viewer = new RichTextViewer(m_controller, this);
    m_viewer->setFrameShape(QFrame::NoFrame);
    m_viewer->viewport()->setCursor(Qt::IBeamCursor);
    layout()->addWidget(m_viewer);
    m_viewer->verticalScrollBar()->setValue(0);
}

void MemoReadonlyViewer::setSpacing(const QMarginsF &padding)
{
    // Kept as well as applied, because setNote() passes it to every controller it builds later.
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
    return sourceFor(MemoImageReferenceUtil::parse(contentDelta), assets);
}

// Picks the image that stands for the note. The result is either a stored asset or, when the value
// is not an asset reference, the value itself as an address; nullopt means there is nothing to
// show.
std::optional<MemoThumbnailSource> MemoThumbnail::sourceFor(const MemoImageReferenceParseResult &parsed,
                                                            const QList<MemoAssetEntity> &assets)
{
    QSet<QString> ids;
    for (const MemoAssetEntity &asset : assets) {
        // Expunged assets are left out, so their references do not count as images that can be
        // shown.
        if (asset.expunged != 1) ids.insert(asset.id);
    }
    const std::optional<QString> value = MemoImageReferenceUtil::firstRenderableImageValue(parsed, ids);
    if (!value) return std::nullopt;
    const std::optional<QString> assetId = MemoImageReferenceUtil::assetIdFromValue(*value);
    if (!assetId) return MemoThumbnailSource(*value);
    // This search does not look at expunged again: it relies on the value having been chosen
    // against the ids gathered above.
    for (const MemoAssetEntity &asset : assets) {
        if (asset.id == *assetId) return MemoThumbnailSource(asset);
    }
    return std::nullopt;
}

void MemoThumbnail::setNote(const QString &noteId, const QString &contentDelta, qint64 refreshToken)
{
    // The token lets a caller force a new lookup for an unchanged note: the same id and body with
    // token 1 and then 2 are looked up twice, with token 1 both times only once.
    if (m_hasNote && noteId == m_noteId && contentDelta == m_body && refreshToken == m_refreshToken) return;
    m_hasNote = true;
    m_noteId = noteId;
    m_body = contentDelta;
    m_refreshToken = refreshToken;
    // Raising the generation makes a lookup or download still under way drop its result. The old
    // picture stays on screen until the new lookup finishes.
    core::spawnDetached(lookUp(++m_generation), QStringLiteral("MemoThumbnail.lookUp"));
}

QCoro::Task<> MemoThumbnail::lookUp(qint64 generation)
{
    QPointer<MemoThumbnail> self(this);
    // Id and body are copied before the first await, because setNote() may replace the members
    // while this coroutine is suspended.
    const QString noteId = m_noteId;
    const QString body = m_body;
    m_load.reset();
    std::optional<MemoThumbnailSource> found;
    QImage image;
    QString address;
    // Read off the UI thread: a long body would hold up the screen.
    MemoImageReferenceParseResult parsed;
    // Writing through a reference is sound here: parsed lives in the coroutine's frame, and that
    // stays suspended until the worker is done.
    auto work = [body, &parsed]() { parsed = MemoImageReferenceUtil::parse(body); };
    QCoro::Task<void> parsing = core::runInWorker(std::move(work));
    co_await parsing;
    // After an await the widget may be gone or showing another note, so this test comes before any
    // member is used again.
    if (!self || generation != m_generation) co_return;
    // A body without images skips the table read; source and picture are then cleared below, and
    // the placeholder is drawn.
    if (!parsed.imageValues.isEmpty()) {
        const TBMemoAsset table(WriterSession::capture());
        QCoro::Task<QList<MemoAssetEntity>> reading = table.findMemoAssetList(noteId, std::nullopt, false);
        const QList<MemoAssetEntity> assets = co_await reading;
        if (!self || generation != m_generation) co_return;
        found = sourceFor(parsed, assets);
        if (found && std::holds_alternative<QString>(*found)) address = std::get<QString>(*found);
        if (found && std::holds_alternative<MemoAssetEntity>(*found)) {
            // Refers into found, a local of this coroutine that is not changed before the end, so
            // it stays valid across the awaits that follow.
            const MemoAssetEntity &asset = std::get<MemoAssetEntity>(*found);
            // Only the path where this machine keeps that asset's file, inside the sandbox.
            const std::optional<QString> relative = MemoImageUtil::ownLocalPath(asset);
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
                image = co_await core::laterTurn(decoding);
            }
            // A missing path, a file that will not open and a failed decode all arrive here as a
            // null image, and the asset's key takes over as the address. A blank key leaves only
            // the placeholder.
            if (image.isNull()) address = asset.qiniuKey.trimmed();
        }
    }
    // Covers the awaits for path and decoding above; from here on members are written without
    // another suspension.
    if (!self || generation != m_generation) co_return;
    m_source = std::move(found);
    m_image = std::move(image);
    ++m_lookups;
    // Must come after m_image is set: a load that delivered at once would otherwise have its
    // picture overwritten by the null one.
    if (m_image.isNull() && !address.isEmpty()) fetch(address, generation);
    update();
}

void MemoThumbnail::fetch(const QString &address, qint64 generation)
{
    const QString url = ImageCacheUtil::resolveImageUrl(address);
    // An address that does not resolve to a URL is not fetched, and the placeholder stays.
    if (url.isEmpty()) return;
    QPointer<MemoThumbnail> self(this);
    const imagedecode::DecodeSize size{kMemoThumbnailDecodeEdge, kMemoThumbnailDecodeEdge, true};
    m_load = NetworkImageSource{url, 1.0}.load(
        size,
        [self, generation](QImage picture) {
            // The generation is that of the lookup that started the download, so a picture
            // arriving late cannot land on another note.
            if (!self || generation != self->m_generation) return;
            self->m_image = std::move(picture);
            self->update();
        },
        [](std::exception_ptr) {}); // the placeholder stays
}

void MemoThumbnail::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel is taken off each side: a 48 px widget gives a box from 0.5 to 47.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath clip;
    clip.addRoundedRect(box, 6, 6);
    p.fillPath(clip, ThemeUtil::containerColor());
    if (!m_image.isNull()) {
        p.setClipPath(clip);
        // Cover fills the box and cuts what sticks out: in a square box a 256×128 picture loses 64
        // of its pixels on the left and 64 on the right.
        const ImagePlacement placed = placeImage(m_image.deviceIndependentSize(), box, ImageFit::cover, Qt::AlignCenter);
        p.drawImage(placed.target, m_image, placed.source);
        return;
    }
    // The placeholder (also while a picture is on its way).
    SvgAssetWidget::paint(p, QRectF(box.center() - QPointF(14, 14), QSizeF(28, 28)), QStringLiteral("assets/svgs/memo.svg"),
                          28, ThemeUtil::subtitleColor());
}

// ---- MemoToolbarStrip --------------------------------------------------------------

MemoToolbarStrip::MemoToolbarStrip(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The marks are children of the strip but belong to no layout; placeMarks() positions them by
    // hand and updateArrows() shows them.
    const auto mark = [this](const QString &icon, const QString &name) {
        auto *button = new QToolButton(this);
        button->setObjectName(name);
        button->setIcon(QIcon(SvgAssetWidget::render(icon, kMarkIconSize, ThemeUtil::subtitleColor(),
                                                     devicePixelRatioF())));
        button->setIconSize(QSize(kMarkIconSize, kMarkIconSize));
        button->setAutoRaise(true);
        button->setFixedSize(kMarkIconSize, kMarkIconSize);
        button->setFocusPolicy(Qt::NoFocus);
        // Only a hint that more lies that way: no clicks, nothing to read out.
        button->setAttribute(Qt::WA_TransparentForMouseEvents);
        button->setAccessibleName(QString());
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        button->hide();
        return button;
    };
    m_left = mark(QStringLiteral("assets/svgs/arrow_left.svg"), QStringLiteral("memoToolbarLeftArrow"));
    m_right = mark(QStringLiteral("assets/svgs/arrow_right.svg"), QStringLiteral("memoToolbarRightArrow"));
    m_scroll = new QScrollArea(this);
    // A click on a button must leave the keys with the editor, not with the strip.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Wheel events arrive at the viewport, not at the strip, so the filter has to sit there.
    m_scroll->viewport()->installEventFilter(this);
    m_row = new QWidget;
    m_items = new QHBoxLayout(m_row);
    m_items->setContentsMargins(0, 0, 0, 0);
    m_items->setSpacing(0);
    // The row already has its layout at this point, as QScrollArea::setWidget() requires. The
    // scroll area owns the row from here on.
    m_scroll->setWidget(m_row);
    m_row->setAutoFillBackground(false); // the strip shows the bar it lies on
    // The room for the marks is reserved at both ends at all times, so showing or hiding one does
    // not change the scroll area's width and with it the scroll range.
    row->addSpacing(kMarkBoxWidth);
    row->addWidget(m_scroll, 1);
    row->addSpacing(kMarkBoxWidth);
    relayout();
    m_left->raise();
    m_right->raise();
    QScrollBar *bar = m_scroll->horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { scheduleArrowUpdate(); });
    // The range changes when items are added or removed or the strip changes width, which can make
    // a mark necessary without any scrolling.
    connect(bar, &QScrollBar::rangeChanged, this, [this] { scheduleArrowUpdate(); });
    scheduleArrowUpdate();
}

// Rebuilds the whole row from m_itemList, so changes are made to the list first and then laid out
// here.
void MemoToolbarStrip::relayout()
{
    while (QLayoutItem *item = m_items->takeAt(0)) delete item; // spacers only; widgets stay
    // Items belong to whoever made them and may have been destroyed since; their guarded pointers
    // are null by now and must not reach the layout.
    m_itemList.removeIf([](const QPointer<QWidget> &w) { return w.isNull(); });
    // The free space spread evenly around the items while they fit.
    m_items->addStretch(1);
    // One stretch more than there are items: three items with 40 px to spare get about 10 px
    // before, between and after them.
    for (const QPointer<QWidget> &item : std::as_const(m_itemList)) {
        m_items->addWidget(item);
        m_items->addStretch(1);
    }
    scheduleArrowUpdate();
}

void MemoToolbarStrip::addItem(QWidget *item)
{
    m_itemList << item;
    item->setParent(m_row);
    // Changing a widget's parent hides it, so it has to be shown again.
    item->show();
    relayout();
}

// Replaces the items in the given order. Those left out are hidden but not deleted and stay
// children of the row, so a later call can bring them back.
void MemoToolbarStrip::setItems(const QList<QWidget *> &items)
{
    for (const QPointer<QWidget> &old : std::as_const(m_itemList)) {
        if (old && !items.contains(old.data())) {
            m_items->removeWidget(old);
            old->hide();
        }
    }
    m_itemList.clear();
    for (QWidget *item : items) {
        m_itemList << item;
        // An item already in the row is not given its parent again, since that would hide it for a
        // moment.
        if (item->parentWidget() != m_row) item->setParent(m_row);
        item->show();
    }
    relayout();
}

QList<QWidget *> MemoToolbarStrip::items() const
{
    QList<QWidget *> out;
    // Items destroyed since the last relayout() are skipped, so the result holds no null pointers.
    for (const QPointer<QWidget> &item : m_itemList)
        if (item) out << item;
    return out;
}

void MemoToolbarStrip::scheduleArrowUpdate()
{
    // Several signals in one event-loop turn, such as a range and a value change together, lead to
    // a single update.
    if (m_updateScheduled) return;
    m_updateScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the update, so a change that the update itself causes can schedule
        // another one.
        m_updateScheduled = false;
        updateArrows();
    });
}

void MemoToolbarStrip::placeMarks()
{
    const int top = (height() - kMarkIconSize) / 2;
    // Centred on their boxes, a little towards the left.
    m_left->move(kMarkBoxWidth / 2 - kMarkIconSize / 2, top);
    // Only the right mark is shifted, by 5 px. With a 30 px box and a 20 px icon in a strip 300 px
    // wide, the left mark starts at 5 and the right one at 270.
    m_right->move(width() - kMarkBoxWidth / 2 - kMarkIconSize / 2 - 5, top);
}

void MemoToolbarStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeMarks();
    scheduleArrowUpdate();
}

bool MemoToolbarStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        // A vertical wheel moves the row sideways.
        const int step = std::abs(delta.y()) > std::abs(delta.x()) ? delta.y() : delta.x();
        QScrollBar *bar = m_scroll->horizontalScrollBar();
        // Turning the wheel down gives a negative delta, so a step of -120 raises the bar by 120
        // and brings items further right into view. The bar itself holds the value within its
        // range.
        bar->setValue(bar->value() - step);
        // The event is consumed even when the row is at its end, so the scroll area does not
        // handle the same turn a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MemoToolbarStrip::updateArrows()
{
    ++m_arrowUpdates;
    // While hidden, the stored flags stay as they are, so they keep matching what the marks were
    // last set to.
    if (!isVisible()) return;
    const QScrollBar *bar = m_scroll->horizontalScrollBar();
    // With a range of 0 to 100, a value of 0 shows only the right mark, 50 shows both and 100 only
    // the left one. When everything fits, minimum and maximum are equal and neither shows.
    const bool left = bar->value() > bar->minimum() + 0.5;
    const bool right = bar->value() < bar->maximum() - 0.5;
    if (left == m_canScrollLeft && right == m_canScrollRight) return;
    m_canScrollLeft = left;
    m_canScrollRight = right;
    placeMarks();
    m_left->setVisible(left);
    m_right->setVisible(right);
    m_left->raise();
    m_right->raise();
}

// ---- MemoImageEmbedBuilder -----------------------------------------------------------

namespace {

// Runs the lines waiting for a picture from the event loop, never inside the paint that
// asked (a file read at once finishes there).
void memoWakeWaiting(MemoImageEmbedBuilder::Picture &picture)
{
    std::vector<std::function<void()>> waiting;
    // Emptying the list first means each callback runs once per entry, and a line that asks again
    // while these run joins a fresh list.
    waiting.swap(picture.waiting);
    if (waiting.empty()) return;
    // The callbacks now belong to the timer and no longer depend on the Picture.
    QTimer::singleShot(0, qApp, [waiting = std::move(waiting)] {
        for (const std::function<void()> &update : waiting) {
            if (update) update();
        }
    });
}

// Takes its arguments by value and touches only the shared Picture, never the builder, so it can
// finish after the builder is gone.
QCoro::Task<> loadMemoEmbedPicture(std::shared_ptr<MemoImageEmbedBuilder::Picture> picture, QString relativePath,
                                   QSize decodeSize)
{
    std::optional<QString> path;
    try {
        QCoro::Task<std::optional<QString>> locating = FileUtil::getFileFromSandBox(relativePath);
        path = co_await locating;
    } catch (const std::exception &) {
        // An exception counts as a missing file. The picture then ends as failed; otherwise it
        // would look as if it were loading for good.
        path.reset();
    }
    QImage image;
    if (path) {
        QFuture<QImage> decoding = QtConcurrent::run([file = *path, decodeSize] {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly)) return QImage();
            return imagedecode::decodeFirstFrame(in.readAll(), decodeSize);
        });
        image = co_await core::laterTurn(decoding);
    }
    picture->image = std::move(image);
    // One null test covers a missing path, a file that will not open and data that will not
    // decode. The state is complete before the waiting lines are woken.
    picture->failed = picture->image.isNull();
    // Set only after a successful decode; previewItem() relies on that when it offers the file.
    if (!picture->failed) picture->file = *path;
    memoWakeWaiting(*picture);
}

// The inner size of a frame for a picture of `ratio` (width ÷ height) that is at most
// `natural` wide: held to the line and to the frame's greatest height.
QSizeF memoFramedSize(double ratio, double natural, double lineWidth)
{
    // An 800×1600 picture has a ratio of 0.5. On a 600 px line with a greatest height of 400, the
    // width goes from 600 down to 200 and the frame becomes 200×400.
    double width = std::min(lineWidth, natural);
    width = std::min(width, MemoImageEmbedBuilder::kMaxFrameHeight * ratio);
    width = std::max(0.0, width);
    // A ratio of 0 or less gives a height of 0 instead of a division by zero.
    return QSizeF(width, ratio > 0 ? width / ratio : 0);
}

void memoPaintPlaceholder(QPainter &painter, const QRectF &box)
{
    painter.fillRect(box, ThemeUtil::pageBgColor());
    QFont font = ThemeUtil::uiFont(13);
    painter.setFont(font);
    painter.setPen(ThemeUtil::subtitleColor());
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("图片"));
}

} // namespace

MemoImageEmbedBuilder::MemoImageEmbedBuilder(QList<MemoAssetEntity> assets) : m_assets(std::move(assets)) {}

MemoImageEmbedBuilder::~MemoImageEmbedBuilder()
{
    // Loads still running call back into their own picture only; the waiting lines go.
    for (const std::shared_ptr<Picture> &picture : std::as_const(m_network)) {
        picture->waiting.clear();
        picture->load.reset();
    }
    for (const std::shared_ptr<Picture> &picture : std::as_const(m_pictures)) picture->waiting.clear();
}

std::optional<MemoAssetEntity> MemoImageEmbedBuilder::assetFor(const DeltaEmbed &embed) const
{
    const std::optional<QString> id = MemoImageReferenceUtil::assetIdFromValue(embed.valueText().trimmed());
    if (!id) return std::nullopt;
    for (const MemoAssetEntity &asset : m_assets) {
        // An expunged asset is treated like an unknown id.
        if (asset.id == *id && asset.expunged != 1) return asset;
    }
    return std::nullopt;
}

QImage MemoImageEmbedBuilder::picture(const QString &assetId) const
{
    const auto it = m_pictures.constFind(assetId);
    // A null image can mean not asked for, still loading or failed; callers that need to tell
    // these apart must look at the Picture.
    return it == m_pictures.constEnd() ? QImage() : (*it)->image;
}

// Decides what an embed shows at this moment without starting any load. Measuring, painting and
// previewing all ask here, so they agree on the state.
MemoImageEmbedBuilder::View MemoImageEmbedBuilder::viewFor(const RichTextEmbedContext &context) const
{
    View view;
    const QString value = context.embed.valueText().trimmed();
    if (value.startsWith(QLatin1String(MemoImageReferenceUtil::kScheme))) {
        view.asset = assetFor(context.embed);
        if (!view.asset) return view; // no id, or not one of the note's images
        const QImage file = picture(view.asset->id);
        if (!file.isNull()) {
            view.shown = Shown::file;
            view.image = file;
            return view;
        }
        // The local file is still loading or has failed: the stored key serves as the network
        // address, and without a key the framed placeholder is shown.
        const QString key = view.asset->qiniuKey.trimmed();
        if (key.isEmpty()) {
            view.shown = Shown::framedPlaceholder;
            return view;
        }
        view.address = key;
    } else {
        view.address = value;
    }
    view.shown = Shown::network;
    if (view.address.isEmpty()) {
        view.stateText = QStringLiteral("暂无图片");
        return view;
    }
    const QString url = ImageCacheUtil::resolveImageUrl(view.address);
    if (url.isEmpty()) {
        // Not http(s) ("file:", "qrc:" …): nothing is fetched or read.
        view.shown = view.asset ? Shown::framedPlaceholder : Shown::placeholder;
        // With the address cleared, a later check for a non-empty address cannot take this for a
        // network image.
        view.address.clear();
        return view;
    }
    const auto it = m_network.constFind(url);
    // An entry that has neither failed nor got an image is still loading, and so is a URL that has
    // not been asked for yet.
    if (it == m_network.constEnd() || (!(*it)->failed && (*it)->image.isNull())) {
        view.stateText = QString(); // loading: the plain image icon
    } else if ((*it)->failed) {
        // paint() compares the state text with the access-denied wording to choose the lock icon,
        // so the two literals must change together.
        view.stateText = (*it)->accessDenied ? QStringLiteral("图片不可访问") : QStringLiteral("图片无法访问");
    } else {
        view.image = (*it)->image;
    }
    return view;
}

QSizeF MemoImageEmbedBuilder::size(const RichTextEmbedContext &context, double lineWidth) const
{
    const double width = std::max(0.0, lineWidth);
    const View view = viewFor(context);
    // The plain placeholder has no frame margin, because paint() fills the whole rectangle for it.
    if (view.shown == Shown::placeholder) return QSizeF(width, kPlaceholderHeight);
    QSizeF inner(width, kPlaceholderHeight);
    // Stored dimensions win over those of the loaded picture, so the line has its final height
    // before anything has loaded and the text does not jump.
    if (view.asset && view.asset->width >= 1 && view.asset->height >= 1) {
        inner = memoFramedSize(double(view.asset->width) / double(view.asset->height), double(view.asset->width),
                               width);
    } else if (!view.image.isNull()) {
        const QSizeF picture = view.image.deviceIndependentSize();
        // Without stored dimensions the line starts at the placeholder's height and takes the
        // picture's own shape once that has arrived. A non-null image has sides above zero, so the
        // division holds.
        inner = memoFramedSize(picture.width() / picture.height(), picture.width(), width);
    }
    // paint() takes the same margin off the top and bottom again to find the frame.
    return QSizeF(inner.width(), inner.height() + 2 * kFrameMargin);
}

void MemoImageEmbedBuilder::request(const MemoAssetEntity &asset, const std::function<void()> &update) const
{
    std::shared_ptr<Picture> &slot = m_pictures[asset.id];
    if (!slot) slot = std::make_shared<Picture>();
    // Each asset is loaded once per builder. Later paints only join the waiting list while the
    // load runs; a failed one is not tried again.
    if (slot->requested) {
        if (slot->image.isNull() && !slot->failed) slot->waiting.push_back(update);
        return;
    }
    slot->requested = true;
    const std::optional<QString> relative = MemoImageUtil::ownLocalPath(asset);
    if (!relative) {
        // Nobody needs waking here: paint() calls this before viewFor(), so the failure is already
        // seen in the same paint.
        slot->failed = true;
        return;
    }
    // Registered before the load starts, so that a load finishing quickly still finds the line to
    // wake.
    slot->waiting.push_back(update);
    // Decoded no larger than it is shown at most (the stored size, at most 2,048 px wide).
    const int decodeWidth = int(std::clamp<qint64>(asset.width, 1, 2048));
    // A stored size of 4000×3000 gives a width of 2048 and a height of 2048 * 3000 / 4000 = 1536.
    // The lower bounds of 1 prevent a division by zero.
    const int decodeHeight = int(std::max<qint64>(1, decodeWidth * asset.height / std::max<qint64>(1, asset.width)));
    // Without stored dimensions the clamped values would ask for a 1 px picture, so an empty size
    // is passed instead.
    const QSize decodeSize = asset.width >= 1 && asset.height >= 1 ? QSize(decodeWidth, decodeHeight) : QSize();
    core::spawnDetached(loadMemoEmbedPicture(slot, *relative, decodeSize),
                        QStringLiteral("MemoImageEmbedBuilder.load"));
}

void MemoImageEmbedBuilder::requestNetwork(const QString &url, const std::function<void()> &update) const
{
    // Keyed by the resolved URL, the key viewFor() looks up, so embeds that resolve to the same
    // URL share one download.
    std::shared_ptr<Picture> &slot = m_network[url];
    if (!slot) slot = std::make_shared<Picture>();
    if (slot->requested) {
        if (slot->image.isNull() && !slot->failed) slot->waiting.push_back(update);
        return;
    }
    slot->requested = true;
    slot->waiting.push_back(update);
    // The Picture holds the load, so callbacks holding the Picture strongly could keep both alive
    // in a circle. With a weak pointer, a result that arrives after the builder is gone is
    // dropped.
    const std::weak_ptr<Picture> weak = slot;
    const imagedecode::DecodeSize decodeSize{2048, std::nullopt, true};
    slot->load = NetworkImageSource{url, 1.0}.load(
        decodeSize,
        [weak](QImage image) {
            const std::shared_ptr<Picture> picture = weak.lock();
            if (!picture) return;
            picture->image = std::move(image);
            picture->failed = picture->image.isNull();
            memoWakeWaiting(*picture);
        },
        [weak](std::exception_ptr error) {
            const std::shared_ptr<Picture> picture = weak.lock();
            if (!picture) return;
            picture->failed = true;
            picture->accessDenied = ImageCacheUtil::isAccessRefusal(error);
            memoWakeWaiting(*picture);
        });
}

void MemoImageEmbedBuilder::paint(QPainter &painter, const QRectF &rect, const RichTextEmbedContext &context) const
{
    // A stored image's file is looked up first; the network copy only stands in meanwhile.
    if (const std::optional<MemoAssetEntity> asset = assetFor(context.embed)) request(*asset, context.update);
    // Taken after request(), so a file that turns out to have no local path is already reflected.
    const View view = viewFor(context);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (view.shown == Shown::placeholder) {
        memoPaintPlaceholder(painter, rect);
        painter.restore();
        return;
    }
    const QRectF frame = rect.adjusted(0, kFrameMargin, 0, -kFrameMargin);
    QPainterPath clip;
    clip.addRoundedRect(frame, kFrameRadius, kFrameRadius);
    painter.setClipPath(clip);
    if (view.shown == Shown::framedPlaceholder) {
        memoPaintPlaceholder(painter, frame);
    } else if (!view.image.isNull()) {
        // Contain shows the whole picture and leaves room at the sides if the shapes differ,
        // whereas the thumbnail cuts the picture to fill its box.
        const ImagePlacement placed =
            placeImage(view.image.deviceIndependentSize(), frame, ImageFit::contain, Qt::AlignCenter);
        painter.drawImage(placed.target, view.image, placed.source);
    } else {
        if (view.shown == Shown::network && !view.address.isEmpty()) {
            const QString url = ImageCacheUtil::resolveImageUrl(view.address);
            // The download starts here and not while measuring, so an image that is never painted
            // is never fetched. Once a URL has failed, the call returns without a new attempt.
            if (!url.isEmpty()) requestNetwork(url, context.update);
        }
        // The order of the tests matters: no address means nothing to load, an empty state text
        // means still loading, and only then do the two kinds of failure differ.
        const QString icon = view.address.isEmpty()          ? QStringLiteral("assets/svgs/image_not_supported.svg")
                             : view.stateText.isEmpty()      ? QStringLiteral("assets/svgs/image.svg")
                             : view.stateText == u"图片不可访问" ? QStringLiteral("assets/svgs/lock_outline.svg")
                                                             : QStringLiteral("assets/svgs/broken_image.svg");
        const ImageStatePlaceholder::Metrics metrics =
            ImageStatePlaceholder::metrics(frame.width(), frame.height(), std::nullopt, std::nullopt, view.stateText);
        ImageStatePlaceholder::paint(painter, frame, icon, view.stateText, metrics);
    }
    painter.restore();
}

std::optional<DesktopImagePreviewItem> MemoImageEmbedBuilder::previewItem(const RichTextEmbedContext &context) const
{
    const View view = viewFor(context);
    DesktopImagePreviewItem item;
    if (view.asset) {
        // The stored dimensions are 64-bit and are capped at INT_MAX before the cast. Zero or
        // negative ones leave the item's own defaults.
        if (view.asset->width > 0) item.width = int(std::min<qint64>(view.asset->width, INT_MAX));
        if (view.asset->height > 0) item.height = int(std::min<qint64>(view.asset->height, INT_MAX));
        item.name = view.asset->id;
    }
    if (view.shown == Shown::file) {
        const auto it = m_pictures.constFind(view.asset->id);
        if (it == m_pictures.constEnd() || (*it)->file.isEmpty()) return std::nullopt;
        item.file = (*it)->file;
        return item;
    }
    if (view.shown == Shown::network && !view.address.isEmpty()) {
        // Passes the address as the note or asset holds it, not the resolved URL.
        item.key = view.address;
        return item;
    }
    // Placeholders have nothing to open, and click() then reports the click as not handled.
    return std::nullopt;
}

bool MemoImageEmbedBuilder::click(const RichTextEmbedContext &context, QPointF pos)
{
    Q_UNUSED(pos);
    // For a network image only the address is tested, so it can be opened while it is still
    // loading or after it has failed here.
    const std::optional<DesktopImagePreviewItem> item = previewItem(context);
    if (!item) return false;
    // An opener that has been set replaces the built-in dialog entirely.
    if (m_previewOpener) {
        m_previewOpener(*item);
    } else {
        DesktopImagePreviewDialog{.items = {*item}, .initialIndex = 0,
                                  .saveNamePrefix = QString::fromLatin1(kPreviewPrefix)}
            .show();
    }
    return true;
}
