/*
 * Shows a dialog that takes a title and a kind, and stores them as a new outline chapter at the
 * end of the book's outlines. show() builds the panel, whose setters and signals all lead to
 * refreshTexts(), and confirm() starts a detached coroutine that does the database work. The panel
 * can be destroyed while that coroutine waits, so callbacks hold it through a QPointer and the
 * coroutine owns copies of what it needs. The busy flag spans the whole write and is cleared by
 * the coroutine's finished callback.
 */
#include "pages/book/catalogue/create/create_outline_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/locator.h"
#include "data/local/mapper/tb_chapter.h"
#include "data/local/writer_session.h"
#include "data/sync/sync_util.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/appearance/editor_config_logic.h"
#include "utils/business_text_input_formatter.h"
#include "utils/title_input_rules.h"
#include "widget/title_input_field.h"
#include "utils/id_util.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/hud_util.h"
#include "widget/input_filter_validator.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Entry 0 of outlineTypes() is not offered as a kind here, hence the + 1: index 0 names entry 1.
// An index past the end gives an empty name.
QString createOutlineKindName(int kindIndex)
{
    return BookMenuLogic::outlineTypes().value(kindIndex + 1);
}

// The kind row: the kind's name and a drop-down arrow; a click opens the list.
class CreateOutlineKindRow final : public QWidget {
public:
    CreateOutlineKindRow(std::function<void()> onClick, QWidget *parent) : QWidget(parent), m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("createOutlineKindRow"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(40);
    }
    void setText(const QString &text)
    {
        m_text = text;
        // The text is painted by hand and not held by a label, so assistive tools learn it from
        // the accessible name.
        setAccessibleName(text);
        update();
    }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(ThemeUtil::uiFont(14));
        p.setPen(ThemeUtil::titleColor());
        // The 24 pixels kept free on the right hold the arrow, which is 16 wide and starts 20 from
        // the edge, so the name does not run under it.
        p.drawText(rect().adjusted(2, 0, -24, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
        SvgAssetWidget::paint(p, QRectF(width() - 20, (height() - 16) / 2.0, 16, 16),
                              QStringLiteral("assets/svgs/arrow_bottom.svg"), 16, ThemeUtil::mutedTextColor());
        p.fillRect(QRectF(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_onClick) m_onClick();
    }

private:
    std::function<void()> m_onClick;
    QString m_text;
};

} // namespace

QString CreateOutlineDialog::hintFor(int kindIndex)
{
    return QStringLiteral("请输入") + createOutlineKindName(kindIndex) + QStringLiteral("标题");
}

// Counts UTF-16 units, so 大纲 gives 2/40 and one character outside the basic plane, such as most
// emoji, counts as 2.
QString CreateOutlineDialog::counterText(const QString &text)
{
    return QStringLiteral("%1/%2").arg(text.size()).arg(kMaxLength);
}

DialogHandle CreateOutlineDialog::show() const
{
    // The builder captures a copy because the parameters are often a temporary that may be gone by
    // the time the builder runs.
    const CreateOutlineDialog params = *this;
    DialogOptions options;
    options.tag = QString::fromLatin1(kTag);
    options.maskColor = QColor(0, 0, 0, 64);
    options.builder = [params](const DialogHandle &handle) -> QWidget * { return new CreateOutlinePanel(params, handle); };
    // The kind list is shown under a tag of its own, so it is dismissed here by that tag if it is
    // still open when the dialog goes.
    options.onDismiss = [] {
        const QString dropdown = QString::fromLatin1(kDropdownTag);
        if (DialogLayer::isShowing(dropdown))
            core::spawnDetached(DialogLayer::dismiss(dropdown), QStringLiteral("CreateOutlineDialog"));
    };
    return DialogLayer::show(std::move(options));
}

CreateOutlinePanel::CreateOutlinePanel(CreateOutlineDialog params, DialogHandle handle)
    : m_params(std::move(params)), m_handle(std::move(handle))
{
    setObjectName(QStringLiteral("CreateOutlinePanel"));
    m_bookId = SyncUtil::instance().resolveIdentity(QStringLiteral("book"), m_params.bookId);
    QPointer<CreateOutlinePanel> guard(this);
    // Keeps m_bookId current while the dialog is open: when a repair replaces the book's id, the
    // old id is looked up in the replacements and swapped for the new one. The coroutine started
    // by confirm() reads the updated value through the panel.
    SyncUtil::instance().registerIdentityRepairListener(this, [guard](const SyncIdentityRepairResult &result) {
        if (!guard) return;
        const auto books = result.bookReplacements();
        if (books.contains(guard->m_bookId)) guard->m_bookId = books.value(guard->m_bookId);
    });
    // The caller's kind counts from 1 and the panel's index from 0, so kind 3 becomes index 2.
    // Values out of range are pulled in: kind 0 gives index 0 and kind 9 gives index 5.
    m_kindIndex = std::clamp(m_params.initialKind - 1, 0, 5);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *kindRow = new CreateOutlineKindRow([guard] {
        if (guard) guard->openKindDropdown();
    }, content);
    m_kindRow = kindRow;
    column->addWidget(kindRow);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(10);
    m_field = new QLineEdit(content);
    m_field->setObjectName(QStringLiteral("createOutlineTitle"));
    m_field->setFrame(false);
    m_field->setFixedHeight(50);
    m_field->setFont(ThemeUtil::uiFont(14));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; border-bottom: 1px solid %1; color: %2; }")
                               .arg(ThemeUtil::containerSeparatorColor().name(QColor::HexArgb),
                                    ThemeUtil::titleColor().name(QColor::HexArgb)));
    // The title rules: pasted lines are joined (and, spaces being dropped here, vanish),
    // and a paste past the limit is cut to it with the limit's hint.
    TitleInputField::install(m_field, {CreateOutlineDialog::kMaxLength, QStringLiteral("tb_book_volume.title"),
                                       QStringLiteral("大纲标题")});
    // A QLineEdit holds one validator at a time, so the one found after TitleInputField::install
    // is remembered before the next install and called from the last filter below. Swapping the
    // two installs would lose the title's length rule. The const_cast is there because validator()
    // returns a const pointer.
    QPointer<QValidator> formatter(const_cast<QValidator *>(m_field->validator()));
    const TextInputFilter joinLines = [](const QString &, const QString &after) { return TitleInputRules::joinLines(after); };
    // The last filter uses the title validator as a text editor: validate() takes the text by
    // reference and may rewrite it, the cursor is put at the end, and the returned state is
    // ignored. If the validator has been destroyed the text passes unchanged.
    InputFilterValidator::install(m_field, {joinLines, InputFilterValidator::removeSpaces(), [formatter](const QString &, const QString &after) {
                                                if (!formatter) return after;
                                                QString text = after;
                                                int pos = int(text.size());
                                                formatter->validate(text, pos);
                                                return text;
                                            }});
    fieldRow->addWidget(m_field, 1);
    m_counter = new QLabel(content);
    m_counter->setObjectName(QStringLiteral("createOutlineCounter"));
    m_counter->setFont(ThemeUtil::uiFont(12));
    QPalette counterPalette = m_counter->palette();
    counterPalette.setColor(QPalette::WindowText, ThemeUtil::placeholderColor());
    m_counter->setPalette(counterPalette);
    fieldRow->addWidget(m_counter);
    column->addLayout(fieldRow);
    QObject::connect(m_field, &QLineEdit::textChanged, this, [this] { refreshTexts(); });
    // Enter in the title confirms, as the button does.
    QObject::connect(m_field, &QLineEdit::returnPressed, this, [this] { confirm(); });

    auto *cancel = StandardDialogButton::cancel([guard] {
        if (guard) guard->m_handle.close();
    });
    auto *confirmButton = StandardDialogButton::confirm([guard] {
        if (guard) guard->confirm();
    });
    cancel->setObjectName(QStringLiteral("createOutlineCancel"));
    confirmButton->setObjectName(QStringLiteral("createOutlineConfirm"));
    auto *frame = new StandardDialogFrame({.title = QStringLiteral("新建大纲"),
                                           .content = content,
                                           .cancelButton = cancel,
                                           .confirmButton = confirmButton,
                                           .onClose =
                                               [guard] {
                                                   if (guard) guard->m_handle.close();
                                               }},
                                          this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    // The limit applies to the card itself, so the margin for its shadow is added once for each
    // side.
    setMaximumWidth(CreateOutlineDialog::kMaxWidth + 2 * DialogCard::shadowMargin());
    // No signal has fired yet, so this call fills in the kind, hint and counter for the first
    // time. It needs the kind row, the field and the counter to exist.
    refreshTexts();
    // Focus waits for the next frame because the panel is still under construction here and not
    // yet on screen. The panel may be closed before then, hence the guard.
    core::Scheduler::instance().nextFrame(
        [guard] {
            if (guard && guard->m_field) guard->m_field->setFocus(Qt::OtherFocusReason);
        },
        this);
}

// The listener is registered under this pointer, so it has to be removed under the same one before
// the object goes.
CreateOutlinePanel::~CreateOutlinePanel()
{
    SyncUtil::instance().unregisterIdentityRepairListener(this);
}

void CreateOutlinePanel::setKindIndex(int index)
{
    m_kindIndex = std::clamp(index, 0, 5);
    refreshTexts();
}

void CreateOutlinePanel::refreshTexts()
{
    // The cast holds because the constructor is the one place that sets m_kindRow, and it stores a
    // CreateOutlineKindRow there. Anyone who changes the widget's class must change this line too.
    static_cast<CreateOutlineKindRow *>(m_kindRow)->setText(createOutlineKindName(m_kindIndex));
    m_field->setPlaceholderText(CreateOutlineDialog::hintFor(m_kindIndex));
    m_counter->setText(CreateOutlineDialog::counterText(m_field->text()));
}

void CreateOutlinePanel::openKindDropdown()
{
    QPointer<CreateOutlinePanel> guard(this);
    // Dropping entry 0 makes the list positions equal to m_kindIndex, so the selected index goes
    // in and the chosen one comes back without conversion.
    QStringList kinds = BookMenuLogic::outlineTypes().mid(1);
    DropdownDialog{
        .tag = QString::fromLatin1(CreateOutlineDialog::kDropdownTag),
        .anchorContext = m_kindRow,
        .selectedIndex = m_kindIndex,
        .itemHeight = 40,
        .width = 300,
        .maxVisibleCount = 6,
        .items = kinds,
        .onSelected =
            [guard](int index) {
                if (guard) guard->setKindIndex(index);
            },
    }
        .show();
}

namespace {

// A free function with parameters by value, so nothing in its frame depends on the panel's
// lifetime. If the panel closes during a wait the insert still goes ahead; the panel pointer
// serves just to decide whether a failure toast is shown. The kind counts from 1.
QCoro::Task<> createOutlineInsert(QPointer<CreateOutlinePanel> panel, CreateOutlineDialog params, QString title,
                                  int kind, std::function<QString()> currentBookId, std::function<void(bool)> finished)
{
    bool created = false;
    try {
        // The session is captured before the first wait and used for both the sort read and the
        // insert, so the two work through the same one.
        const WriterSession session = WriterSession::capture();
        const QString before = SyncUtil::instance().resolveIdentity(QStringLiteral("book"), currentBookId());
        QCoro::Task<qint64> readSort = TBChapter(session).getChapterMaxSort(before, QString(), true);
        const qint64 maxSort = co_await std::move(readSort);
        // A repair may have given the book a new id while the sort was read.
        const QString bookId = SyncUtil::instance().resolveIdentity(QStringLiteral("book"), currentBookId());
        ChapterEntity outline;
        outline.id = IDUtil::getId();
        outline.bookId = bookId;
        outline.title = title;
        outline.type = kind;
        const auto config = Get::isRegistered<EditorConfigLogic>() ? Get::find<EditorConfigLogic>() : nullptr;
        // The condition groups as (no config, or format intent), so without a registered editor
        // config the outline also starts with two ideographic spaces, the usual Chinese paragraph
        // indent. It starts empty just when a config exists and its format intent is off.
        outline.content = !config || config->isFormatIntent() ? QStringLiteral("\u3000\u3000") : QString();
        // The new outline goes behind the existing ones: a highest sort of 7 gives 8.
        outline.sort = maxSort + 1;
        QCoro::Task<qint64> insert = TBChapter(session).createChapter(outline);
        co_await std::move(insert);
        created = true;
    } catch (...) {
        // An exception from the id lookup, the sort read or the insert ends here, and created is
        // still false because it is set after the insert has completed. The log entry is written
        // even if the panel is gone.
        LogUtil::e(QStringLiteral("新建大纲失败：") + core::describeException(std::current_exception()), QString(), false);
        if (panel) core::spawnDetached(HUDUtil::showToast(QStringLiteral("新建失败，请稍后重试")), QStringLiteral("CreateOutlineDialog"));
    }
    // Runs on success and failure alike, outside the try block; without it the busy flag would
    // stay set and block further attempts. On success the dialog is told to close before onCreated
    // runs.
    finished(created);
    if (created && params.onCreated) params.onCreated();
}

} // namespace

void CreateOutlinePanel::confirm()
{
    // The button and the Enter key both arrive here, so a second press during a running write
    // would otherwise insert the outline twice.
    if (m_busy) return;
    const QString title = m_field->text().trimmed();
    if (title.isEmpty()) {
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("您还未输入任何内容")), QStringLiteral("CreateOutlineDialog"));
        return;
    }
    m_busy = true;
    QPointer<CreateOutlinePanel> guard(this);
    const DialogHandle handle = m_handle;
    // Reads the id at the moment of the call, so an id repaired during the wait is picked up from
    // the living panel. Once the panel is gone the id from the time of confirming is used, and the
    // coroutine resolves it again.
    auto currentBookId = [guard, fallback = m_bookId] { return guard ? guard->m_bookId : fallback; };
    // Holds its own copy of the handle, since m_handle cannot be reached once the panel has been
    // destroyed.
    auto finished = [guard, handle](bool created) {
        if (guard) guard->m_busy = false;
        if (created) handle.close();
    };
    core::spawnDetached(createOutlineInsert(guard, m_params, title, m_kindIndex + 1, currentBookId, finished),
                        QStringLiteral("CreateOutlineDialog.confirm"));
}
