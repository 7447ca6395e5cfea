/*
 * Lets the author create a book or edit one, with a live cover preview beside the text fields. The
 * cover is held as three linked values (chosen preset, cropped bytes, preset flag), which
 * selectPreset(), setCustomCover() and previewDecoded() change together and input() copies for the
 * save. A custom picture passes from the file dialog through a worker that checks it, then the
 * crop dialog, then a second worker that decodes the preview. Saving runs in a detached coroutine
 * that reports back through saveFinished(), which closes the dialog only on success. Coroutines
 * hold the view by guarded pointer and test it after each wait.
 */
#include "pages/bookshelf/edit_book_dialog.h"

#include "core/async.h"
#include "core/worker_task.h"
#include "data/http/compatible_image_cache_manager.h"
#include "pages/bookshelf/logics/bookshelf_environment.h"
#include "pages/bookshelf/widgets/book_cover_image_cache.h"
#include "pages/bookshelf/widgets/book_list_item_widget.h"
#include "pages/bookshelf/widgets/bookshelf_clickable.h"
#include "platform/file_dialog_service.h"
#include "utils/book_cover_util.h"
#include "utils/business_text.h"
#include "utils/business_text_input_formatter.h"
#include "utils/image/image_compress_util.h"
#include "utils/image/image_decode.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/desktop_editable_text_context_menu.h"
#include "widget/hud_util.h"
#include "widget/image/image_crop_dialogs.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"
#include "widget/title_input_field.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// Width divided by height of a picker tile.
constexpr double kEditBookPickerRatio = 0.7379310344827587;

void editBookToast(const QString &message)
{
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("EditBookDialog.toast"));
}

// Length comes from BusinessText rather than QString::size(), so the number shown follows the
// project's own way of counting. Three counted characters with a limit of 40 read "3/40".
QString editBookCounter(const QString &text, int limit)
{
    return QStringLiteral("%1/%2").arg(BusinessText::length(text)).arg(limit);
}

void editBookFieldColours(QWidget *field)
{
    QPalette pal = field->palette();
    // Only the active and inactive groups are recoloured; the disabled state keeps the palette's
    // own colours. The transparent base lets the card show through the field.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Text, ThemeUtil::titleColor());
        pal.setColor(group, QPalette::Base, Qt::transparent);
        pal.setColor(group, QPalette::PlaceholderText, ThemeUtil::placeholderColor());
    }
    field->setPalette(pal);
}

// One field with its counter at the right and a separator line under both.
class EditBookFieldRow final : public QWidget {
public:
    EditBookFieldRow(QWidget *field, QLabel *counter, int height)
    {
        setFixedHeight(height);
        auto *row = new QHBoxLayout(this);
        // The bottom margin of 1 keeps the field and counter off the pixel row where paintEvent()
        // draws the separator.
        row->setContentsMargins(0, 0, 0, 1);
        row->setSpacing(8);
        row->addWidget(field, 1);
        // A tall row holds a text of several lines, so its counter sits at the bottom: the 120
        // high introduction gets that, the 50 high name rows get a centred counter.
        row->addWidget(counter, 0, height > 60 ? Qt::AlignBottom : Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
    }
};

QLabel *editBookCounterLabel()
{
    return PlainTextLabel::create(QString(), ThemeUtil::uiFont(12), ThemeUtil::subtitleColor());
}

QLabel *editBookText(const QString &text, int size, QFont::Weight weight, QColor colour)
{
    return PlainTextLabel::create(text, ThemeUtil::uiFont(size, weight), colour);
}

BookshelfClickable *editBookCloseButton(std::function<void()> onClose)
{
    auto *button = new BookshelfClickable(
        [](QPainter &p, const QRect &rect, bool hovered) {
            if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(ThemeUtil::pageBgColor());
                p.drawRoundedRect(rect, 4, 4);
            }
            // An inset of 9 on each side of the 30 by 30 button leaves the 12 by 12 square that
            // the icon fills.
            SvgAssetWidget::paint(p, QRectF(rect).adjusted(9, 9, -9, -9), QStringLiteral("assets/svgs/close.svg"), 12,
                                  ThemeUtil::titleColor());
        },
        std::move(onClose));
    button->setFixedSize(30, 30);
    button->setAccessibleName(QStringLiteral("关闭"));
    return button;
}

// Writes the input as an update when a book is given and as a new book otherwise. The arguments
// are values because the coroutine outlives confirm(). The save goes on if the dialog is destroyed
// meanwhile; only the report to the view is then skipped, while a failure still shows its toast.
QCoro::Task<> editBookSave(QPointer<EditBookView> view, std::optional<BookEntity> book, EditBookInput input,
                           QString groupId, std::shared_ptr<BookshelfEnvironment> environment)
{
    // Stays empty on every failure, which is how saveFinished() knows to leave the dialog open.
    std::optional<BookEntity> saved;
    try {
        // Captured before the first wait, so the write is bound to the session that was current
        // when the save began. If the account changes after that, the save ends in the session
        // exception below.
        const WriterSession session = WriterSession::capture();
        if (book) {
            // The update works on a copy, and that copy becomes the result only after the wait has
            // ended without an exception.
            BookEntity record = *book;
            QCoro::Task<> update = EditBookLogic::updateBook(&record, input, session, environment);
            co_await std::move(update);
            saved = record;
        } else {
            QCoro::Task<BookEntity> create = EditBookLogic::createBook(input, groupId, session, environment);
            saved = co_await std::move(create);
        }
    } catch (const BookEditRefusal &refusal) {
        // A refusal brings its own wording for the author, so it is shown as it is and not logged.
        // The specific handlers stand before the std::exception one, which would otherwise take
        // any exception derived from it.
        editBookToast(refusal.message());
    } catch (const WriterDatabaseSessionChangedException &) {
        editBookToast(QStringLiteral("账号已切换，本次修改未保存"));
    } catch (const std::exception &e) {
        LogUtil::e(QStringLiteral("EditBookDialog.save 失败: ") + QString::fromUtf8(e.what()));
        editBookToast(QString::fromUtf8(BookshelfLogic::kSaveFailed));
    }
    if (view) view->saveFinished(saved);
}

// A picked picture as read in a worker: its bytes, or why it is refused.
struct EditBookPickedPicture {
    // Empty whenever refusal is set; the reader clears bytes it has already loaded before it
    // refuses them.
    QByteArray bytes;
    QString refusal;
};

// Runs in a worker and therefore touches no widget and shows no message; the reason travels back
// as text. The checks go from cheap to costly: file size, header, full read, trial decode.
EditBookPickedPicture editBookReadPicked(const QString &path, qint64 maxBytes)
{
    EditBookPickedPicture out;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
        out.refusal = ImageCompressUtil::readFailedText();
        return out;
    }
    // A file beyond the picture cap is refused before any of it is read.
    if (source.size() > maxBytes) {
        out.refusal = EditBookLogic::fileTooLargeText(maxBytes);
        return out;
    }
    // Then the header: a picture too large to work with is refused without decoding.
    const QByteArray head = source.read(ImageCompressUtil::kHeaderReadLimit);
    // A header that yields no metadata is not refused here; the trial decode below decides
    // instead. A side exactly at the limit is accepted, since only a larger one is refused.
    if (const auto metadata = ImageCompressUtil::readImageMetadata(head);
        metadata && (metadata->width() > ImageCompressUtil::kMaxEditableSide
                     || metadata->height() > ImageCompressUtil::kMaxEditableSide)) {
        out.refusal = QString::fromUtf8(EditBookLogic::kPictureTooLarge);
        return out;
    }
    // The header read has moved the file position, so readAll() returns just the remainder and the
    // two parts join into the whole file. For a file shorter than the header limit the second part
    // is empty.
    out.bytes = head + source.readAll();
    // QFile reports a failed read through its error state and not by throwing, so a file cut short
    // by an error would otherwise pass as complete.
    if (source.error() != QFileDevice::NoError) {
        out.bytes.clear();
        out.refusal = ImageCompressUtil::readFailedText();
        return out;
    }
    if (!imagedecode::decodesFirstFrame(out.bytes)) {
        out.bytes.clear();
        out.refusal = QString::fromUtf8(EditBookLogic::kBrokenPicture);
    }
    return out;
}

QCoro::Task<> editBookPickImage(QPointer<EditBookView> view)
{
    QList<FileTypeGroup> groups;
    groups.append(FileTypeGroup{QStringLiteral("image"), {QStringLiteral("png"), QStringLiteral("jpeg"), QStringLiteral("jpg")}});
    QCoro::Task<std::optional<QString>> choose = FileDialogService::instance().openFile(groups);
    const std::optional<QString> path = co_await std::move(choose);
    // Either the author chose no file or the dialog was closed while the file window was open;
    // both end quietly.
    if (!path || !view) co_return;
    // Reading, the header check and the trial decode all run in a worker: a picture of
    // tens of millions of pixels never holds the window.
    imagedecode::applyAllocationLimit();
    const qint64 maxBytes = CompatibleImageCacheManager::maxImageFileBytes();
    EditBookPickedPicture picked;
    // The worker writes through a reference into this coroutine's frame, which is valid because
    // the coroutine waits for the worker before it goes on. The path and the limit are copied into
    // the task.
    QCoro::Task<> reading = core::runInWorker([&picked, file = *path, maxBytes] { picked = editBookReadPicked(file, maxBytes); });
    co_await std::move(reading);
    if (!view) co_return;
    if (!picked.refusal.isEmpty()) {
        editBookToast(picked.refusal);
        co_return;
    }
    view->cropPicture(picked.bytes);
}

// Decodes the cropped cover at the preview's size in a worker; a result that does not
// decode takes the custom cover back.
QCoro::Task<> editBookDecodePreview(QPointer<EditBookView> view, QByteArray cropped, QSize pixels)
{
    imagedecode::applyAllocationLimit();
    QImage image;
    QCoro::Task<> decoding = core::runInWorker([&image, cropped, pixels] {
        const QSize original = imagedecode::orientedSize(cropped);
        // When the picture's size can be read, the target is fitted inside the wanted box;
        // otherwise the box itself is the target.
        const QSize target = original.isValid() ? imagedecode::fitWithin(original, pixels) : pixels;
        image = imagedecode::decodeFirstFrame(cropped, target);
    });
    co_await std::move(decoding);
    // A null image is passed on as well, since previewDecoded() is what handles a failed decode.
    // The bytes go with it to show which crop the image belongs to.
    if (view) view->previewDecoded(cropped, image);
}

// Waits until the picker has been dismissed before the file dialog opens, so the two are not on
// screen together.
QCoro::Task<> editBookCustomPicture(QPointer<EditBookView> target)
{
    QCoro::Task<> closing = DialogLayer::dismiss(QString::fromLatin1(EditBookDialog::kCoverPickerTag));
    co_await std::move(closing);
    if (target) target->showImagePicker();
}

} // namespace

// ---- the dialog -----------------------------------------------------------------------

DialogHandle EditBookDialog::show() const
{
    EditBookDialog params = *this;
    // Settled once when the dialog opens, so the save later uses the environment that was current
    // then.
    if (!params.environment) params.environment = BookshelfEnvironment::current();
    DialogOptions options;
    options.tag = QString::fromLatin1(kTag);
    options.maskColor = QColor(0, 0, 0, 64);
    // A click beside the dialog does not close it, so it cannot throw away typed text.
    options.clickMaskDismiss = false;
    options.builder = [params](const DialogHandle &) -> QWidget * { return new EditBookView(params); };
    return DialogLayer::show(std::move(options));
}

EditBookView::EditBookView(EditBookDialog params)
    : DialogCard(kMaxWidth), m_params(std::move(params)),
      m_close(closeOnceThen(QString::fromLatin1(EditBookDialog::kTag), QStringLiteral("EditBookDialog")))
{
    setObjectName(QStringLiteral("editBookDialog"));
    // Points into m_params because the params argument has already been moved from. Null means a
    // new book, which selects the title, the empty fields and the default cover below.
    const BookEntity *book = m_params.book ? &*m_params.book : nullptr;
    m_selectedPreset = BookCoverUtil::resolvePreset(book ? book->coverPreset : QString());
    // A new book or one without a stored cover starts on a preset. A book with a cover keeps it
    // until the author picks something else.
    m_usePreset = !book || book->cover.isEmpty();

    auto *outer = new QVBoxLayout(this);
    const int margin = shadowMargin();
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(40, 16, 12, 8);
    m_title = editBookText(book ? QStringLiteral("修改作品信息") : QStringLiteral("新建作品"), 16, QFont::Medium,
                           ThemeUtil::titleColor());
    m_title->setObjectName(QStringLiteral("editBookTitle"));
    header->addWidget(m_title);
    header->addStretch(1);
    // A null follow-up means the dialog closes without reporting a book.
    header->addWidget(editBookCloseButton([this] { m_close(nullptr); }));
    outer->addLayout(header);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(40, 12, 40, 0);
    body->setSpacing(30);
    auto *left = new QVBoxLayout;
    left->setSpacing(8);
    m_preview = new BookshelfClickable([this](QPainter &p, const QRect &rect, bool) { paintPreview(p, rect); },
                                       [this] { showCoverPicker(); });
    m_preview->setObjectName(QStringLiteral("editBookPreview"));
    m_preview->setFixedSize(kPreviewWidth + 8, kPreviewHeight + 8); // room for the shadow
    m_preview->setAccessibleName(QStringLiteral("选择封面"));
    left->addWidget(m_preview);
    auto *chooseLabel = editBookText(QStringLiteral("选择封面"), 12, QFont::Normal, ThemeUtil::subtitleColor());
    chooseLabel->setAlignment(Qt::AlignHCenter);
    left->addWidget(chooseLabel);
    left->addStretch(1);
    body->addLayout(left);

    auto *fields = new QVBoxLayout;
    fields->setSpacing(6);
    const auto lineField = [](const QString &hint) {
        auto *edit = new QLineEdit;
        edit->setFrame(false);
        edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
        edit->setPlaceholderText(hint);
        edit->setFont(ThemeUtil::uiFont(14));
        editBookFieldColours(edit);
        DesktopEditableTextContextMenu::install(edit);
        return edit;
    };
    m_name = lineField(QStringLiteral("请输入书籍名称（必填）"));
    m_name->setObjectName(QStringLiteral("editBookName"));
    m_author = lineField(QStringLiteral("请输入作者名（可选）"));
    m_author->setObjectName(QStringLiteral("editBookAuthor"));
    m_intro = new QPlainTextEdit;
    m_intro->setObjectName(QStringLiteral("editBookIntro"));
    m_intro->setFrameShape(QFrame::NoFrame);
    m_intro->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    m_intro->setPlaceholderText(QStringLiteral("请输入简介（可选）"));
    m_intro->setFont(ThemeUtil::uiFont(14));
    editBookFieldColours(m_intro);
    // The stored texts go in before the change signals are connected, so filling the fields causes
    // no refresh(); the call at the end of the constructor sets the counters.
    if (book) {
        m_name->setText(book->name.value());
        m_author->setText(book->author);
        m_intro->setPlainText(book->tag);
    }
    // Typing past a limit is refused; the two names take pasted lines as one line and a
    // paste past the limit cut to it, with the limit's hint.
    TitleInputField::install(m_name, {EditBookLogic::kNameLimit, QStringLiteral("tb_book.name"), QStringLiteral("书名")});
    TitleInputField::install(m_author, {EditBookLogic::kAuthorLimit, QStringLiteral("tb_book.name"), QStringLiteral("作者")});
    BusinessTextInputFormatter::forController(m_intro, EditBookLogic::kTagLimit, QStringLiteral("tb_book.tag"));

    // The order is name, author, introduction; refresh() relies on these positions.
    for (int i = 0; i < 3; ++i) m_counters << editBookCounterLabel();
    fields->addWidget(new EditBookFieldRow(m_name, m_counters[0], 50));
    fields->addWidget(new EditBookFieldRow(m_author, m_counters[1], 50));
    fields->addWidget(new EditBookFieldRow(m_intro, m_counters[2], 120));
    fields->addStretch(1);
    body->addLayout(fields, 1);
    outer->addLayout(body);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(40, 20, 40, 24);
    footer->setSpacing(10);
    footer->addStretch(1);
    auto *cancel = StandardDialogButton::cancel([this] { m_close(nullptr); });
    cancel->setObjectName(QStringLiteral("editBookCancel"));
    auto *confirmButton = StandardDialogButton::confirm([this] { confirm(); });
    confirmButton->setObjectName(QStringLiteral("editBookConfirm"));
    m_confirm = confirmButton;
    footer->addWidget(cancel);
    footer->addWidget(confirmButton);
    outer->addLayout(footer);

    connect(m_name, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_author, &QLineEdit::textChanged, this, [this] { refresh(); });
    // Enter in either name confirms, as in every dialog; the introduction keeps Enter
    // for its own line breaks.
    connect(m_name, &QLineEdit::returnPressed, this, [this] { confirm(); });
    connect(m_author, &QLineEdit::returnPressed, this, [this] { confirm(); });
    connect(m_intro, &QPlainTextEdit::textChanged, this, [this] { refresh(); });
    // The dialog opens with the caret in the book's name, where typing goes first.
    setFocusProxy(m_name);
    refresh();
}

// Brings the counters and the preview in line with the fields. The preview is repainted on text
// changes too, because a preset cover shows the title and author as they are typed.
void EditBookView::refresh()
{
    m_counters[0]->setText(editBookCounter(m_name->text(), EditBookLogic::kNameLimit));
    m_counters[1]->setText(editBookCounter(m_author->text(), EditBookLogic::kAuthorLimit));
    m_counters[2]->setText(editBookCounter(m_intro->toPlainText(), EditBookLogic::kTagLimit));
    m_preview->update();
}

// Takes the text exactly as typed, with no trimming here, together with the current cover choice.
EditBookInput EditBookView::input() const
{
    EditBookInput input;
    input.name = m_name->text();
    input.author = m_author->text();
    input.tag = m_intro->toPlainText();
    input.selectedPreset = m_selectedPreset;
    input.customCoverBytes = m_customCoverBytes;
    input.usePreset = m_usePreset;
    return input;
}

// Chooses the first that applies: the decoded custom picture, a plain fill while it is being
// decoded, the stored cover, or the preset with its texts. The order matters, as a custom picture
// must hide the stored cover of the book being edited.
void EditBookView::paintPreview(QPainter &p, const QRect &rect)
{
    // The widget is 8 larger than the cover each way. An offset of 2 leaves 2 at the left and top
    // and 6 at the right and bottom, where the shadow falls.
    const QRectF box(rect.left() + 2, rect.top() + 2, kPreviewWidth, kPreviewHeight);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Draws the shadow as three stacked shapes, the largest and furthest first. In light mode
    // their alphas are 14, 19 and 24 for i = 3, 2 and 1, so it darkens towards the cover; dark
    // mode uses 30 for each.
    for (int i = 3; i >= 1; --i) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, ThemeUtil::isDarkMode() ? 30 : 14 + 5 * (3 - i)));
        p.drawRoundedRect(box.translated(i * 0.7, i * 1.0).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5), 9 + i, 9 + i);
    }
    QPointer<EditBookView> self(this);
    // Handed to the cover painter, which may call it after the view has gone, hence the guard.
    const auto repaint = [self] {
        if (self && self->m_preview) self->m_preview->update();
    };
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(box, 9, 9);
    p.setClipPath(clip);
    if (!m_customCoverPixmap.isNull()) {
        // Fills the box without distortion and lets the clip cut the overhang. A square picture in
        // a 120 by 160 box would become 160 by 160 and lose 20 at each side.
        const QSizeF scaled = QSizeF(m_customCoverPixmap.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        p.drawPixmap(target, m_customCoverPixmap, QRectF(m_customCoverPixmap.rect()));
    } else if (m_customCoverBytes) {
        // The cropped picture is still being decoded.
        p.fillRect(box, ThemeUtil::imagePlaceholderColor());
    } else if (!m_usePreset && m_params.book && !m_params.book->cover.isEmpty()) {
        BookEntity shown = *m_params.book;
        BookListItemWidget::paintBookCover(p, box, shown, true, 9, repaint);
    } else {
        BookEntity shown;
        shown.coverPreset = m_selectedPreset;
        // The name is left blank because the title and author are painted separately below, with
        // sample words standing in for empty fields.
        shown.name = QString();
        BookListItemWidget::paintBookCover(p, box, shown, true, 9, repaint);
        BookListItemWidget::PresetText text;
        text.title = m_name->text().isEmpty() ? QStringLiteral("书籍名称") : m_name->text();
        text.author = BookListItemWidget::coverAuthor(m_author->text().isEmpty() ? QStringLiteral("作者名")
                                                                                 : m_author->text());
        text.inset = 12;
        text.top = 15;
        text.titleSize = 15;
        text.authorSize = 10;
        text.columnHeight = 120;
        BookListItemWidget::paintPresetText(p, box, m_selectedPreset, text);
    }
    p.restore();
}

void EditBookView::showCoverPicker()
{
    QPointer<EditBookView> self(this);
    DialogOptions options;
    options.tag = QString::fromLatin1(EditBookDialog::kCoverPickerTag);
    options.maskColor = QColor(0, 0, 0, 64);
    options.builder = [self](const DialogHandle &) -> QWidget * { return new BookCoverPickerView(self); };
    DialogLayer::show(std::move(options));
}

// Replaces any custom picture. The bytes are cleared along with the pixmap so that a decode still
// running finds no match in previewDecoded() and is ignored.
void EditBookView::selectPreset(const QString &name)
{
    m_selectedPreset = name;
    m_customCoverBytes.reset();
    m_customCoverPixmap = QPixmap();
    m_usePreset = true;
    refresh();
    core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(EditBookDialog::kCoverPickerTag)),
                        QStringLiteral("EditBookDialog.closePicker"));
}

void EditBookView::showImagePicker()
{
    core::spawnDetached(editBookPickImage(QPointer<EditBookView>(this)), QStringLiteral("EditBookDialog.pickImage"));
}

void EditBookView::cropPicture(const QByteArray &bytes)
{
    // The picture decoded once already (in a worker); the crop dialog decodes it at its
    // own size in a worker of its own.
    QPointer<EditBookView> self(this);
    ImageCropScaleDialog crop;
    crop.bytes = bytes;
    crop.ratio = EditBookDialog::kCropRatio;
    crop.onResult = [self](const QByteArray &cropped) {
        if (self) self->setCustomCover(cropped);
    };
    crop.show();
}

void EditBookView::setCustomCover(const QByteArray &cropped)
{
    m_customCoverBytes = cropped;
    // The old pixmap goes at once, so the preview shows the placeholder and not the previous
    // picture until the new one is decoded.
    m_customCoverPixmap = QPixmap();
    m_selectedPreset.clear();
    m_usePreset = false;
    refresh();
    // Twice the preview's size: sharp on a display of double density.
    const QSize pixels(kPreviewWidth * 2, kPreviewHeight * 2);
    core::spawnDetached(editBookDecodePreview(QPointer<EditBookView>(this), cropped, pixels),
                        QStringLiteral("EditBookDialog.preview"));
}

void EditBookView::previewDecoded(const QByteArray &cropped, const QImage &image)
{
    // Compares the bytes themselves: if crop A is replaced by crop B before A is decoded, A's
    // result differs from the stored bytes and is dropped. Choosing a preset empties the bytes,
    // with the same effect.
    if (!m_customCoverBytes || *m_customCoverBytes != cropped) return; // replaced meanwhile
    // The crop is given up so that a later save cannot store it, and the cover returns to the
    // book's own preset, or to the one resolved from an empty name for a new book.
    if (image.isNull()) {
        m_customCoverBytes.reset();
        m_usePreset = true;
        m_selectedPreset = BookCoverUtil::resolvePreset(m_params.book ? m_params.book->coverPreset : QString());
        refresh();
        editBookToast(QString::fromUtf8(EditBookLogic::kBrokenPicture));
        return;
    }
    // The worker delivers a QImage, and the pixmap is made here because QPixmap belongs to the GUI
    // thread.
    m_customCoverPixmap = QPixmap::fromImage(image);
    refresh();
}

void EditBookView::confirm()
{
    // Enter and the button both lead here; a repeat during a save or while the dialog closes is
    // ignored, so one confirmation cannot create two books.
    if (m_saving || isClosing(m_close)) return;
    m_saving = true;
    // The input is collected now, so text typed while the save runs is not part of it.
    core::spawnDetached(editBookSave(QPointer<EditBookView>(this), m_params.book, input(), m_params.groupId,
                                     m_params.environment ? m_params.environment : BookshelfEnvironment::current()),
                        QStringLiteral("EditBookDialog.save"));
}

void EditBookView::saveFinished(std::optional<BookEntity> saved)
{
    // Released before the failure check, so the author can correct the input and confirm again.
    m_saving = false;
    if (!saved) return; // told already; the dialog keeps what was typed
    // The handler and the book are copied into the follow-up, which must not depend on the view
    // after closing.
    const auto onSaved = m_params.onSaved;
    m_close([onSaved, book = *saved] {
        if (onSaved) onSaved(book);
    });
}

// ---- the cover picker -----------------------------------------------------------------

BookCoverPickerView::BookCoverPickerView(QPointer<EditBookView> owner) : DialogCard(kWidth), m_owner(owner)
{
    setObjectName(QStringLiteral("bookCoverPicker"));
    auto *outer = new QVBoxLayout(this);
    const int margin = shadowMargin();
    outer->setContentsMargins(margin, margin, margin, margin);
    outer->setSpacing(0);

    auto *headerBox = new QWidget;
    headerBox->setFixedHeight(48);
    auto *header = new QHBoxLayout(headerBox);
    // The left margin of 128 nearly matches the 120 used at the right by the two buttons (62 and
    // 30), two gaps of 8 and the margin of 12, which keeps the title close to the middle.
    header->setContentsMargins(28 + 62 + 38, 0, 12, 0);
    header->setSpacing(8);
    auto *title = editBookText(QStringLiteral("选择封面"), 15, QFont::Medium, ThemeUtil::titleColor());
    title->setAlignment(Qt::AlignCenter);
    header->addWidget(title, 1);
    const auto close = [] {
        core::spawnDetached(DialogLayer::dismiss(QString::fromLatin1(EditBookDialog::kCoverPickerTag)),
                            QStringLiteral("BookCoverPicker.close"));
    };
    // The tiles and the custom button capture this guarded copy, so they can tell when the edit
    // dialog has gone.
    QPointer<EditBookView> ownerRef = owner;
    m_custom = new BookshelfClickable(
        [](QPainter &p, const QRect &rect, bool hovered) {
            if (hovered) {
                p.setPen(Qt::NoPen);
                p.setBrush(ThemeUtil::pageBgColor());
                p.drawRoundedRect(rect, 5, 5);
            }
            p.setFont(ThemeUtil::uiFont(13));
            p.setPen(ThemeUtil::titleColor());
            p.drawText(rect, Qt::AlignCenter, QStringLiteral("自定义"));
        },
        [ownerRef] {
            // The picker closes first; the file dialog and the crop follow.
            core::spawnDetached(editBookCustomPicture(ownerRef), QStringLiteral("BookCoverPicker.custom"));
        });
    m_custom->setObjectName(QStringLiteral("bookCoverCustom"));
    m_custom->setFixedSize(62, 30);
    header->addWidget(m_custom);
    header->addWidget(editBookCloseButton(close));
    outer->addWidget(headerBox);

    auto *gridBox = new QWidget;
    auto *grid = new QGridLayout(gridBox);
    grid->setContentsMargins(28, 4, 28, 28);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(16);
    // Five columns share what is left after two side margins of 28 and four gaps of 16. A card
    // width of 655, for instance, would give (655 - 120) / 5 = 107 for a tile and 145 for its
    // height.
    const int tileWidth = (kWidth - 56 - 4 * 16) / 5;
    const int tileHeight = qRound(tileWidth / kEditBookPickerRatio);
    const QStringList presets = BookCoverUtil::presets();
    for (int i = 0; i < presets.size(); ++i) {
        const QString name = presets[i];
        auto *tile = new BookshelfClickable(
            [ownerRef, name](QPainter &p, const QRect &rect, bool hovered) {
                // Worked out at each paint, so the mark follows the owner's current choice. The
                // preset flag is tested too, because a book with a stored cover also has a
                // resolved preset name that is not in use.
                const bool chosen = ownerRef && ownerRef->usePreset() && ownerRef->selectedPreset() == name;
                const QRectF frame = QRectF(rect).adjusted(1, 1, -1, -1);
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(chosen ? ThemeUtil::titleColor()
                                     : (hovered ? ThemeUtil::subtitleColor() : ThemeUtil::containerSeparatorColor()),
                              chosen ? 2 : 1));
                p.drawRoundedRect(frame, 8, 8);
                // Twice the logical size is requested, to stay sharp on a display of double
                // density.
                const QRectF picture = frame.adjusted(2, 2, -2, -2);
                const QPixmap pixmap = BookCoverImageCache::instance().preset(
                    name, QSize(int(picture.width() * 2), int(picture.height() * 2)), nullptr);
                QPainterPath clip;
                clip.addRoundedRect(picture, 5, 5);
                p.save();
                p.setClipPath(clip);
                // Without a cached pixmap the picture is loaded straight from its resource for
                // this paint, so the tile does not stay blank.
                if (pixmap.isNull()) p.drawImage(picture, QImage(BookCoverUtil::resourcePath(name)));
                else p.drawPixmap(picture, pixmap, QRectF(pixmap.rect()));
                p.restore();
                if (chosen) {
                    const QRectF badge(rect.right() - 6 - 18, rect.top() + 6, 18, 18);
                    p.setPen(Qt::NoPen);
                    p.setBrush(ThemeUtil::titleColor());
                    p.drawEllipse(badge);
                    SvgAssetWidget::paint(p, badge.adjusted(4, 4, -4, -4), QStringLiteral("assets/svgs/check_mark.svg"),
                                          10, ThemeUtil::containerColor());
                }
            },
            [ownerRef, name] {
                if (ownerRef) ownerRef->selectPreset(name);
            });
        tile->setObjectName(name);
        tile->setFixedSize(tileWidth, tileHeight);
        m_tiles << tile;
        // Fills the grid row by row: the preset at index 7 goes to row 1, column 2.
        grid->addWidget(tile, i / 5, i % 5);
    }
    outer->addWidget(gridBox);
}
