/*
 * Draws the backdrop behind the editor and keeps it in step with the settings and the theme. Both
 * signals run rebuild(), which picks one kind of backdrop and restarts loading only when the kind
 * or the source differs. Built-in and own pictures go through decodePicture() to a worker and come
 * back to the widget's thread, where m_generation decides whether the result still counts.
 * paintEvent() draws them through scaledPicture(), while a cloud picture is drawn by a child
 * CachedImage.
 */
#include "pages/book/appearance/editor_background_widget.h"

#include "pages/book/appearance/editor_backdrop.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "pages/book/appearance/editor_background_color_sampler.h"
#include "utils/theme_util.h"
#include "widget/cached_image.h"

#include <QFile>
#include <QFuture>
#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Pictures behind the editor never need more pixels than a large screen shows.
constexpr qint64 kBackgroundViewDecodePixels = 3840LL * 2400;

// Runs on a worker thread, so it touches no widget and returns a QImage rather than a QPixmap. An
// unreadable, oversized or undecodable file gives a null image, which later paints as nothing.
QImage backgroundViewDecodeFile(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // An own picture is at most a cropped photo; a file far larger than any picture
    // is not read into memory.
    if (f.size() > 256LL * 1024 * 1024) return {};
    const QByteArray bytes = f.readAll();
    return EditorBackgroundColorSampler::decodeBounded(bytes, kBackgroundViewDecodePixels).value_or(QImage());
}

QWidget *backgroundViewClearBox()
{
    auto *box = new QWidget;
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    return box;
}

} // namespace

EditorBackgroundWidget::EditorBackgroundWidget(std::shared_ptr<EditorConfigLogic> logic, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // With `this` as context Qt drops the connection when the widget dies; the shared logic may
    // live longer.
    connect(m_logic.get(), &EditorConfigLogic::changed, this, [this] { rebuild(); });
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this] { rebuild(); });
    rebuild();
}

EditorBackgroundWidget::~EditorBackgroundWidget() = default;

EditorBackgroundWidget *EditorBackgroundWidget::currentBgWidget(std::shared_ptr<EditorConfigLogic> logic,
                                                                QWidget *parent)
{
    return new EditorBackgroundWidget(std::move(logic), parent);
}

void EditorBackgroundWidget::rebuild()
{
    const EditorConfigLogic &logic = *m_logic;
    Shown next = Shown::nothing;
    QString source;
    // The dark theme wins over any chosen background. A type outside 0 to 3 leaves `nothing`.
    if (ThemeUtil::isDarkMode()) {
        next = Shown::pageColor;
        m_color = ThemeUtil::pageBgColor();
    } else if (logic.bgType() == 0) {
        next = Shown::color;
        m_color = logic.currentBgColor();
    } else if (logic.bgType() == 1) {
        next = Shown::builtInPicture;
        source = logic.currentNormalBgImagePath();
    } else if (logic.bgType() == 2) {
        next = Shown::ownPicture;
        source = logic.currentDiyBgImagePath();
    } else if (logic.bgType() == 3) {
        next = Shown::cloudPicture;
        source = logic.currentCloudBgKey();
    }

    // Unrelated settings also end up here, for example a new font size; without this test each
    // would blank the picture and decode it again.
    const bool samePicture = next == m_shown && source == m_source;
    m_shown = next;
    if (!samePicture) {
        m_source = source;
        // Raised before the new load starts: if picture A began at generation 4 and B makes it 5,
        // A's late result sees 4 != 5 and is dropped.
        ++m_generation;
        m_picture = QImage();
        m_scaled = QPixmap();
        m_decoding = false;
        if (next == Shown::builtInPicture && !source.isEmpty()) {
            m_decoding = true;
            decodePicture(QStringLiteral(":/") + source, m_generation);
        } else if (next == Shown::ownPicture && !source.isEmpty()) {
            m_decoding = true;
            const quint64 generation = m_generation;
            QPointer<EditorBackgroundWidget> self(this);
            m_logic->resolveDiyBgImageFile(source, this, [self, generation](std::optional<QString> file) {
                if (!self || self->m_generation != generation) return;
                if (!file) {
                    self->m_decoding = false;
                    self->shownChanged();
                    return;
                }
                // m_decoding stays true here; the continuation in decodePicture() clears it.
                self->decodePicture(*file, generation);
            });
        }
    }

    if (next == Shown::cloudPicture && !source.isEmpty()) {
        CachedImage::Params params;
        params.url = source;
        params.fit = ImageFit::cover;
        params.alignment = Qt::AlignCenter;
        params.placeholder = backgroundViewClearBox;
        params.errorPlaceholder = backgroundViewClearBox;
        // The picture arriving (or failing) changes what the editor's field shows.
        params.onChanged = [](CachedImage *) { EditorBackdrop::invalidateAll(); };
        if (!m_cloud) {
            m_cloud = new CachedImage(std::move(params), this);
            m_cloud->setAttribute(Qt::WA_TransparentForMouseEvents);
        } else if (m_cloud->params().url != source) {
            m_cloud->setParams(std::move(params));
        }
        m_cloud->setGeometry(rect());
        m_cloud->show();
    } else if (m_cloud) {
        // Hidden, not deleted, so a later cloud background reuses the same child.
        m_cloud->hide();
    }
    // A colour covers the widget whole: Qt then draws nothing beneath it again when a
    // line of the editor above repaints.
    setAttribute(Qt::WA_OpaquePaintEvent, (next == Shown::color || next == Shown::pageColor) && m_color.alpha() == 255);
    shownChanged();
}

void EditorBackgroundWidget::shownChanged()
{
    update();
    // The fields above paint this view themselves, from a picture of it.
    EditorBackdrop::invalidateAll();
}

void EditorBackgroundWidget::decodePicture(const QString &file, quint64 generation)
{
    QFuture<QImage> future = QtConcurrent::run(backgroundViewDecodeFile, file);
    QPointer<EditorBackgroundWidget> self(this);
    // Passing `this` runs the continuation in the widget's thread, so the members need no lock.
    future.then(this, [self, generation](QImage image) {
        if (!self || self->m_generation != generation) return;
        self->m_decoding = false;
        self->m_picture = std::move(image);
        // scaledPicture() checks only for null and size, so a copy of the old picture at the same
        // size would otherwise stay.
        self->m_scaled = QPixmap();
        self->shownChanged();
    });
}

const QPixmap &EditorBackgroundWidget::scaledPicture()
{
    const qreal dpr = devicePixelRatioF();
    // Scaled in device pixels to stay sharp: 400x300 at a ratio of 1.5 gives 600x450.
    const QSize target = (QSizeF(size()) * dpr).toSize();
    if (m_scaled.isNull() || m_scaledFor != target) {
        m_scaledFor = target;
        if (m_picture.isNull() || target.isEmpty()) {
            m_scaled = QPixmap();
        } else if (m_shown == Shown::builtInPicture) {
            m_scaled = QPixmap::fromImage(m_picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        } else {
            // Fills the target and cuts the overhang evenly: a 4000x3000 picture for 1200x600
            // becomes 1200x900, and the crop starts at y = 150.
            const QImage covered = m_picture.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            const QRect crop((covered.width() - target.width()) / 2, (covered.height() - target.height()) / 2,
                             target.width(), target.height());
            m_scaled = QPixmap::fromImage(covered.copy(crop));
        }
        // Tells the painter the pixel density, so 600 pixels at 1.5 cover 400 logical units.
        m_scaled.setDevicePixelRatio(dpr);
    }
    return m_scaled;
}

void EditorBackgroundWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    switch (m_shown) {
    case Shown::pageColor:
    case Shown::color:
        p.fillRect(rect(), m_color);
        break;
    case Shown::builtInPicture:
    case Shown::ownPicture: {
        const QPixmap &pixmap = scaledPicture();
        if (!pixmap.isNull()) p.drawPixmap(0, 0, pixmap);
        break;
    }
    case Shown::cloudPicture:
    case Shown::nothing:
        break;
    }
}

void EditorBackgroundWidget::resizeEvent(QResizeEvent *)
{
    // No layout manages the child, so it has to follow the size by hand.
    if (m_cloud) m_cloud->setGeometry(rect());
    // A picture is scaled to the view: a new size moves every pixel of it.
    if (m_shown != Shown::color && m_shown != Shown::pageColor) EditorBackdrop::invalidateAll();
}
