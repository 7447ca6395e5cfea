/*
 * Shows the images of a comment draft as child widgets that are thrown away and rebuilt instead of
 * updated in place. refresh() reads the composer, creates the header, tiles, add button and hint,
 * and hands them to place(), which also answers the layout's questions about height. What the
 * tiles and the add button let the user do is fixed while they are built, so a change in the
 * composer shows there only after another refresh(). Clicks start detached composer coroutines
 * that share ownership of the composer, so they can outlive the widget that was clicked.
 */
#include "pages/circle/composer/circle_comment_attachments_panel.h"

#include "core/async.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/comments/circle_comment_action.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/learning/learning_style.h"
#include "utils/theme_util.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"
#include "widget/text_block.h"

#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace {

const QString kAttachImageAsset = QStringLiteral("assets/svgs/comment_image.svg");
// With tiles 92 wide, four fit the 400 that sizeHint() asks for: 4 × 92 + 3 × 10 = 398.
constexpr int kTileGap = 10;
constexpr int kTileRowGap = 8;

QColor attachmentsDimTitle()
{
    QColor c = ThemeUtil::titleColor();
    c.setAlphaF(0.7);
    return c;
}

// The picture cropped to fill the box, decoded at the box's size only.
QImage attachmentThumbnail(const QString &file, QSize box)
{
    QImageReader reader(file);
    reader.setAutoTransform(true);
    // size() does not include the rotation that setAutoTransform() makes read() apply, so for a
    // turned photo this scaling covers the box in the unrotated orientation only. It still spares
    // decoding the full picture.
    const QSize full = reader.size();
    if (full.isValid() && !full.isEmpty()) {
        const QSize scaled = full.scaled(box, Qt::KeepAspectRatioByExpanding);
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Scales again, now with the rotation known. For a 92 × 80 box, a turned 4000 × 3000 photo is
    // decoded at 106 × 80, comes out as 80 × 106, grows here to 92 × 121 and is cropped 20 from
    // the top. Without this step the crop would reach beyond the picture's sides.
    const QSize scaled = image.size().scaled(box, Qt::KeepAspectRatioByExpanding);
    image = image.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.copy((image.width() - box.width()) / 2, (image.height() - box.height()) / 2, box.width(), box.height());
}

// Images are frozen during a send and while its result is unconfirmed, because the request body
// that may be sent again already names them.
bool attachmentsEditable(const CircleCommentComposer &composer)
{
    return !composer.sending() && !composer.resultUnconfirmed();
}

} // namespace

// ---- tile ------------------------------------------------------------------------------

CircleCommentAttachmentTile::CircleCommentAttachmentTile(std::shared_ptr<CircleCommentComposer> composer,
                                                         CircleCommentAttachmentPtr attachment, qint64 postId,
                                                         QWidget *parent)
    : QWidget(parent), m_composer(std::move(composer)), m_attachment(std::move(attachment))
{
    // Decoded once, in device pixels: at a ratio of 2 the box is 184 × 160, and paintEvent() draws
    // it into 92 × 80. An unreadable file gives a null picture, which paintEvent() replaces with a
    // text.
    m_picture = attachmentThumbnail(m_attachment->file, QSize(kWidth, kPictureHeight) * devicePixelRatioF());
    int y = kPictureHeight + 4;
    if (m_attachment->busy) {
        auto *ring = new CircleSpinner(20, Qt::white, this);
        ring->setGeometry((kWidth - 20) / 2, (kPictureHeight - 20) / 2, 20, 20);
    }
    if (m_attachment->error) {
        QFont font = ThemeUtil::uiFont(11);
        // The text is wrapped here and joined with line breaks, so that the label shows the same
        // lines whose height is measured for the rows below.
        const TextBlock block(*m_attachment->error, kWidth, {font, 0, 2, true});
        m_error = PlainTextLabel::create(block.lines().join(QLatin1Char('\n')), font, ThemeUtil::subtitleColor(), this);
        m_error->setObjectName(QStringLiteral("error"));
        m_error->setGeometry(0, y, kWidth, int(std::ceil(block.height())));
        y += int(std::ceil(block.height())) + 2;
    }
    const bool editable = attachmentsEditable(*m_composer);
    int x = 0;
    if (m_attachment->error) {
        std::function<void()> retry;
        // Any busy image blocks a retry. uploadImage() tests only its own attachment, so this
        // check is what stops a retry from starting beside another upload.
        if (editable && !m_composer->uploading()) {
            // Captures the shared pointers and not the tile, since a refresh() may delete the tile
            // while the upload still runs.
            retry = [composer = m_composer, attachment = m_attachment, postId] {
                core::spawnDetached(composer->uploadImage(attachment, postId), QStringLiteral("CircleCommentAttachmentTile"));
            };
        }
        m_retry = new CircleCommentAction({QStringLiteral("重试"), {}, retry, false, true}, this);
        m_retry->move(x, y);
        x += m_retry->width();
    }
    std::function<void()> remove;
    // Only this tile's own work blocks removal; other images can be removed while one uploads.
    if (editable && !m_attachment->busy) {
        remove = [composer = m_composer, attachment = m_attachment] {
            core::spawnDetached(composer->removeImage(attachment), QStringLiteral("CircleCommentAttachmentTile"));
        };
    }
    m_remove = new CircleCommentAction({QStringLiteral("移除"), {}, remove, false, true}, this);
    m_remove->move(x, y);
    // The height varies with the error text, which is why place() works with the tallest item of a
    // row.
    setFixedSize(kWidth, y + m_remove->height());
}

QString CircleCommentAttachmentTile::errorText() const
{
    return m_attachment->error.value_or(QString());
}

// Picture and veil share one rounded clip. The ring is a child widget, so it is painted after this
// and stays bright above the veil.
void CircleCommentAttachmentTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, kWidth, kPictureHeight);
    QPainterPath clip;
    clip.addRoundedRect(box, 6, 6);
    p.save();
    p.setClipPath(clip);
    if (m_picture.isNull()) {
        p.fillRect(box, ThemeUtil::imagePlaceholderColor());
        p.setFont(ThemeUtil::uiFont(11));
        p.setPen(ThemeUtil::subtitleColor());
        p.drawText(box, Qt::AlignCenter, QStringLiteral("无法预览"));
    } else {
        p.drawImage(box, m_picture);
    }
    if (m_attachment->busy) p.fillRect(box, QColor(0, 0, 0, 66)); // black at 26 %
    p.restore();
}

// ---- add button ------------------------------------------------------------------------

CircleCommentAddImageButton::CircleCommentAddImageButton(bool wide, bool busy, QWidget *parent)
    : CircleHoverButton(parent), m_wide(wide), m_busy(busy)
{
    setText(label());
    setAccessibleName(label());
    // Reachable with Tab, but a mouse click does not move the focus here from wherever the user
    // was typing.
    setFocusPolicy(Qt::TabFocus);
    if (m_busy) {
        // Found again by its object name in paintEvent(), which also moves it to the icon's place,
        // as that depends on the button's size.
        auto *ring = new CircleSpinner(23, ThemeUtil::titleColor(), this);
        ring->setObjectName(QStringLiteral("ring"));
        ring->setFixedSize(23, 23);
    }
}

QString CircleCommentAddImageButton::label() const
{
    if (m_busy) return QStringLiteral("上传中");
    return m_wide ? QStringLiteral("点击选择图片") : QStringLiteral("继续添加");
}

QSize CircleCommentAddImageButton::sizeHint() const
{
    return m_wide ? QSize(260, 76) : QSize(CircleCommentAttachmentTile::kWidth, 80);
}

void CircleCommentAddImageButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool lit = isEnabled() && hovered();
    QColor border = ThemeUtil::titleColor();
    border.setAlphaF(lit ? 0.30 : 0.18);
    if (!isEnabled()) border = CircleStyle::borderColor();
    p.setPen(QPen(border, 1));
    p.setBrush(lit ? LearningStyle::hoverColor() : ThemeUtil::pageBgColor());
    // The half-pixel inset puts the 1 px pen on pixel centres, so the border is neither blurred
    // nor cut off at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    const QColor iconColour = isEnabled() ? ThemeUtil::titleColor() : ThemeUtil::placeholderColor();
    QWidget *ring = findChild<QWidget *>(QStringLiteral("ring"));
    const QFont labelFont = ThemeUtil::uiFont(13, QFont::Medium);
    if (m_wide) {
        const QRectF icon(14, (height() - 23) / 2.0, 23, 23);
        if (ring) ring->move(icon.topLeft().toPoint());
        else SvgAssetWidget::paint(p, icon, kAttachImageAsset, 23, iconColour);
        // The icon ends at 14 + 23 = 37, so the text starts at 49. In a height of 76 the label
        // fills 16 to 38 and the second line starts at 40.
        const double left = icon.right() + 12;
        p.setFont(labelFont);
        p.setPen(ThemeUtil::titleColor());
        p.drawText(QRectF(left, height() / 2.0 - 22, width() - left - 14, 22), Qt::AlignLeft | Qt::AlignBottom, label());
        p.setFont(ThemeUtil::uiFont(12));
        p.setPen(attachmentsDimTitle());
        p.drawText(QRectF(left, height() / 2.0 + 2, width() - left - 14, 20), Qt::AlignLeft | Qt::AlignTop,
                   QStringLiteral("最多可添加9张图片"));
        return;
    }
    // Centres icon, gap and label as one block of 47: in a height of 80 it starts at 16.5.
    const double top = (height() - 23 - 6 - 18) / 2.0;
    const QRectF icon((width() - 23) / 2.0, top, 23, 23);
    if (ring) ring->move(icon.topLeft().toPoint());
    else SvgAssetWidget::paint(p, icon, kAttachImageAsset, 23, iconColour);
    p.setFont(labelFont);
    p.setPen(ThemeUtil::titleColor());
    p.drawText(QRectF(8, icon.bottom() + 6, width() - 16, 18), Qt::AlignCenter, label());
}

// ---- panel -----------------------------------------------------------------------------

CircleCommentAttachmentsPanel::CircleCommentAttachmentsPanel(std::shared_ptr<CircleCommentComposer> composer,
                                                             qint64 postId, QWidget *parent)
    : QWidget(parent), m_composer(std::move(composer)), m_postId(postId)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tiles wrap, so the height depends on the width, and the layout has to ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    refresh();
}

QString CircleCommentAttachmentsPanel::headerText() const
{
    return m_header ? m_header->text() : QString();
}

void CircleCommentAttachmentsPanel::refresh()
{
    // Deletion is deferred because a click on one of these children may have led here, and because
    // deleting now would change children() during the loop. Hiding takes them off the screen at
    // once.
    for (QObject *child : children())
        if (auto *w = qobject_cast<QWidget *>(child)) {
            w->hide();
            w->deleteLater();
        }
    // The old widgets remain children until the event loop deletes them; clearing the pointers
    // keeps place() from touching them.
    m_header = nullptr;
    m_tiles.clear();
    m_add = nullptr;

    const auto &attachments = m_composer->attachments();
    const int count = int(attachments.size());
    if (count > 0) {
        QString header = QStringLiteral("已选择 %1/%2 张").arg(count).arg(CircleCommentComposer::kMaxImages);
        if (count >= CircleCommentComposer::kMaxImages) header += QStringLiteral("，已达上限");
        m_header = PlainTextLabel::create(header, ThemeUtil::uiFont(12), attachmentsDimTitle(), this);
        // Children added to a parent that is already visible stay hidden until shown.
        m_header->show();
        for (const CircleCommentAttachmentPtr &attachment : attachments) {
            auto *tile = new CircleCommentAttachmentTile(m_composer, attachment, m_postId, this);
            tile->show();
            m_tiles << tile;
        }
    }
    // At the limit there is no add button at all, so m_add stays null and place() has to allow for
    // that.
    if (count < CircleCommentComposer::kMaxImages) {
        m_add = new CircleCommentAddImageButton(count == 0, m_composer->uploading(), this);
        const bool enabled = attachmentsEditable(*m_composer) && !m_composer->uploading();
        m_add->setEnabled(enabled);
        m_add->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        connect(m_add, &QAbstractButton::clicked, this, [composer = m_composer, postId = m_postId] {
            core::spawnDetached(composer->pickImages(postId), QStringLiteral("CircleCommentAttachmentsPanel"));
        });
        m_add->show();
    }
    m_hint = PlainTextLabel::create(QStringLiteral("支持 JPG、PNG、WebP 和 GIF"), ThemeUtil::uiFont(12),
                                    attachmentsDimTitle(), this);
    m_hint->show();
    // Before the first layout width() may not be the real one, so at least 200 is assumed;
    // resizeEvent() places everything again.
    place(std::max(width(), 200), true);
    updateGeometry();
}

// Measuring and placing run through the same steps, so the height reported to the layout matches
// what is laid out.
int CircleCommentAttachmentsPanel::place(int width, bool apply) const
{
    int y = 8;
    if (m_header) {
        const int h = m_header->sizeHint().height();
        if (apply) m_header->setGeometry(0, y, width, h);
        y += h + 8;
    }
    if (!m_tiles.isEmpty()) {
        int x = 0;
        int rowHeight = 0;
        QList<QWidget *> items;
        for (auto *tile : m_tiles) items << tile;
        if (m_add) items << m_add;
        for (QWidget *item : items) {
            // Tiles have a fixed size from their constructor; the add button has none, so its hint
            // is used.
            const QSize size = item == m_add ? m_add->sizeHint() : item->size();
            // At width 300 three items end at 296, and a fourth would end at 398, so it wraps. The
            // test x > 0 keeps an item wider than the panel from leaving an empty row before it.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + kTileRowGap;
                rowHeight = 0;
            }
            if (apply) item->setGeometry(x, y, size.width(), size.height());
            x += size.width() + kTileGap;
            rowHeight = std::max(rowHeight, size.height());
        }
        y += rowHeight + 8;
    } else if (m_add) {
        // Without tiles the button is in its wide form, whose hint is 76 high, and it is stretched
        // over the full width.
        if (apply) m_add->setGeometry(0, y, width, std::max(76, m_add->sizeHint().height()));
        y += 76 + 8;
    }
    if (m_hint) {
        const int h = m_hint->sizeHint().height();
        if (apply) m_hint->setGeometry(0, y, width, h);
        y += h + 4;
    }
    return y;
}

int CircleCommentAttachmentsPanel::heightForWidth(int width) const
{
    return place(width, false);
}

QSize CircleCommentAttachmentsPanel::sizeHint() const
{
    const int w = std::max(width(), 400);
    return QSize(w, place(w, false));
}

void CircleCommentAttachmentsPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(event->size().width(), true);
}
