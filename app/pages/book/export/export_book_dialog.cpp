/*
 * Builds the export dialog and keeps its widgets in step with a shared ExportBookLogic. A click or
 * edit calls the logic, the logic notifies, and refresh() writes the resulting state back into the
 * widgets; an option never marks itself as chosen. show() creates the logic and a unique tag, and
 * the panel supplies both the content and the buttons of the frame. Closing goes through that tag,
 * and both the panel's destructor and the layer's dismiss callback close the logic.
 */
#include "pages/book/export/export_book_dialog.h"

#include "core/async.h"
#include "pages/book/export/export_book_logic.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/desktop_editable_text_context_menu.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QColor kExportAccent(0x00, 0x99, 0xFF);
constexpr int kExportRowHeight = 44;
constexpr int kExportLabelWidth = 70;
constexpr int kExportOptionRowSpacing = 10;
constexpr int kExportIconSize = 16;

QFont exportOptionFont()
{
    return ThemeUtil::uiFont(13);
}

// A row of options side by side, 16 apart, from the left.
QWidget *exportOptionRow(const QList<BookExportOption *> &options)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    for (BookExportOption *option : options) line->addWidget(option);
    line->addStretch(1);
    return row;
}

// Changes one palette role and leaves the others as they are. Despite the name it also serves for
// backgrounds: the separator passes QPalette::Window.
void exportSetTextColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

} // namespace

// ---- one option ----------------------------------------------------------------------------

BookExportOption::BookExportOption(const QString &label, std::function<void()> onSelect, QWidget *parent)
    : QWidget(parent), m_label(label), m_onSelect(std::move(onSelect))
{
    // The fixed size policy makes the layout take sizeHint() as it is, so the width computed there
    // must cover everything paintEvent() draws.
    setObjectName(QStringLiteral("bookExportOption"));
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Only changes the mark and never calls m_onSelect, so refresh() can set every option without
// triggering a new selection.
void BookExportOption::setChosen(bool chosen)
{
    if (chosen == m_chosen) return;
    m_chosen = chosen;
    update();
}

// The enabled check matters for direct calls, which don't pass through Qt's filtering of mouse
// events for disabled widgets.
void BookExportOption::tap()
{
    if (isEnabled() && m_onSelect) m_onSelect();
}

QSize BookExportOption::sizeHint() const
{
    const int text = QFontMetrics(exportOptionFont()).horizontalAdvance(m_label);
    // Icon, a gap of 6, the text and 2 spare pixels: a label 26 wide gives 16 + 6 + 26 + 2 = 50.
    // The gap must match the text offset in paintEvent().
    return {kExportIconSize + 6 + text + 2, kExportRowHeight};
}

void BookExportOption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Disabled wins over chosen, so a selected option loses its accent while an export is running.
    const QColor ink = !isEnabled() ? ThemeUtil::disabledTextColor() : m_chosen ? kExportAccent : ThemeUtil::titleColor();
    const QRectF icon(0, (height() - kExportIconSize) / 2.0, kExportIconSize, kExportIconSize);
    // A chosen, enabled icon is painted with an invalid QColor, unlike the other states, which
    // pass a tint: subtitle colour when enabled, the disabled ink otherwise. The filled shape
    // remains when disabled, so the choice can still be read.
    if (m_chosen && isEnabled()) {
        SvgAssetWidget::paint(p, icon, QStringLiteral("assets/svgs/checkbox_fill.svg"), kExportIconSize, QColor());
    } else {
        SvgAssetWidget::paint(p, icon, m_chosen ? QStringLiteral("assets/svgs/checkbox_fill.svg")
                                                : QStringLiteral("assets/svgs/checkbox_stroke.svg"),
                              kExportIconSize, isEnabled() ? ThemeUtil::subtitleColor() : ink);
    }
    p.setFont(exportOptionFont());
    p.setPen(ink);
    p.drawText(QRectF(kExportIconSize + 6, 0, width() - kExportIconSize - 6, height()),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_label);
}

void BookExportOption::mouseReleaseEvent(QMouseEvent *event)
{
    // Acting on release inside the widget lets the user press, drag off and let go without
    // selecting.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

void BookExportOption::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // An explicitly set cursor doesn't follow the enabled state by itself. This also runs when
        // a parent is disabled, as happens to the scope options through their selector.
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QWidget::changeEvent(event);
}

// ---- a labelled row ------------------------------------------------------------------------

BookExportSettingRow::BookExportSettingRow(const QString &label, QWidget *control, int bottomSpacing, QWidget *parent)
    : QWidget(parent), m_control(control)
{
    setObjectName(QStringLiteral("bookExportSettingRow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, bottomSpacing);
    column->setSpacing(0);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    QLabel *name = PlainTextLabel::create(label, ThemeUtil::uiFont(14, QFont::Medium), ThemeUtil::titleColor());
    name->setFixedSize(kExportLabelWidth, kExportRowHeight);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    line->addWidget(name, 0, Qt::AlignTop);
    // The control gets the label's height as a minimum, so a one-line control lines up with its
    // label, while a taller one can grow and the label stays at the top.
    control->setMinimumHeight(kExportRowHeight);
    line->addWidget(control, 1);
    column->addLayout(line);
}

// ---- the scope row -------------------------------------------------------------------------

BookExportScopeSelector::BookExportScopeSelector(std::function<void(BookExportScope)> onSelect, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bookExportScopeSelector"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    // The order of this list has to match the numeric values of BookExportScope, because
    // setScope() and option() use int(scope) as the position in m_options.
    for (BookExportScope scope : {BookExportScope::all, BookExportScope::body, BookExportScope::outline}) {
        auto *option = new BookExportOption(BookExportScopeLogic::label(scope), [onSelect, scope] {
            if (onSelect) onSelect(scope);
        });
        m_options << option;
        line->addWidget(option);
    }
    line->addStretch(1);
}

void BookExportScopeSelector::setScope(BookExportScope scope)
{
    for (int i = 0; i < m_options.size(); ++i) m_options[i]->setChosen(i == int(scope));
}

BookExportOption *BookExportScopeSelector::option(BookExportScope scope) const
{
    // value() yields a null pointer for a position outside the list, so callers that pass an
    // unusual scope must check the result.
    return m_options.value(int(scope));
}

// ---- the panel -----------------------------------------------------------------------------

ExportBookPanel::ExportBookPanel(std::shared_ptr<ExportBookLogic> logic, QString tag)
    : m_logic(std::move(logic)), m_tag(std::move(tag))
{
    setObjectName(QStringLiteral("exportBookPanel"));
    // Callbacks hold the panel through a QPointer and the logic through a weak_ptr. A callback
    // that runs after either is gone does nothing, and none of them keeps the logic alive.
    QPointer<ExportBookPanel> self(this);
    const std::weak_ptr<ExportBookLogic> weak = m_logic;
    // Wraps an action on the logic into the argument-free callback an option expects, locking the
    // weak pointer only for the duration of the click.
    auto choose = [weak](std::function<void(ExportBookLogic &)> apply) {
        return [weak, apply] {
            if (auto logic = weak.lock()) apply(*logic);
        };
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The method row, like the scope row below, exists only when a whole book is exported. Code
    // that touches the scope widgets therefore tests the pointers first.
    if (m_logic->mode() == ExportMode::book) {
        auto *archive = new BookExportOption(QStringLiteral("专用格式"), choose([](ExportBookLogic &logic) {
            logic.setBookFormat(ExportBookLogic::kArchiveFormat);
        }));
        auto *general = new BookExportOption(QStringLiteral("通用格式"), choose([](ExportBookLogic &logic) {
            logic.setBookFormat(ExportBookLogic::kGeneralFormat);
        }));
        m_options << archive << general;
        m_methodRow = new BookExportSettingRow(QStringLiteral("导出方式"), exportOptionRow({archive, general}),
                                               kExportOptionRowSpacing);
        column->addWidget(m_methodRow);
    }

    auto *txt = new BookExportOption(QStringLiteral("txt"),
                                     choose([](ExportBookLogic &logic) { logic.setExportType(ExportType::txt); }));
    auto *docx = new BookExportOption(QStringLiteral("docx"),
                                      choose([](ExportBookLogic &logic) { logic.setExportType(ExportType::docx); }));
    m_options << txt << docx;
    // The host holds both the txt/docx options and the fixed archive type; refresh() shows exactly
    // one of them, so the row keeps its place when the method changes.
    auto *typeHost = new QWidget;
    auto *typeLine = new QHBoxLayout(typeHost);
    typeLine->setContentsMargins(0, 0, 0, 0);
    typeLine->setSpacing(0);
    m_typeOptions = exportOptionRow({txt, docx});
    typeLine->addWidget(m_typeOptions, 1);
    m_archiveType = PlainTextLabel::create(QStringLiteral("vrekbook"), exportOptionFont(), ThemeUtil::titleColor());
    m_archiveType->setObjectName(QStringLiteral("bookExportArchiveType"));
    typeLine->addWidget(m_archiveType, 1);
    column->addWidget(new BookExportSettingRow(QStringLiteral("导出格式"), typeHost, kExportOptionRowSpacing));

    if (m_logic->mode() == ExportMode::book) {
        m_scopeSelector = new BookExportScopeSelector([self](BookExportScope scope) {
            if (self) self->selectScope(scope);
        });
        m_scopeRow = new BookExportSettingRow(QStringLiteral("导出内容"), m_scopeSelector, kExportOptionRowSpacing);
        column->addWidget(m_scopeRow);
    }

    auto *nameHost = new QWidget;
    auto *nameLine = new QHBoxLayout(nameHost);
    nameLine->setContentsMargins(0, 0, 0, 0);
    nameLine->setSpacing(2);
    m_fileName = new QLineEdit;
    m_fileName->setObjectName(QStringLiteral("bookExportFileName"));
    m_fileName->setFrame(false);
    m_fileName->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_fileName->setFont(ThemeUtil::uiFont(14));
    m_fileName->setPlaceholderText(QStringLiteral("输入文件名称"));
    exportSetTextColour(m_fileName, QPalette::Text, ThemeUtil::titleColor());
    exportSetTextColour(m_fileName, QPalette::PlaceholderText, ThemeUtil::placeholderColor());
    // The initial name is set before textChanged is connected, so filling the field isn't reported
    // to the logic as an edit.
    m_fileName->setText(m_logic->fileName());
    BusinessTextInputFormatter::forController(m_fileName, ExportBookLogic::kFileNameMaxLength);
    DesktopEditableTextContextMenu::install(m_fileName);
    QObject::connect(m_fileName, &QLineEdit::textChanged, this, [weak](const QString &text) {
        if (auto logic = weak.lock()) logic->setFileName(text);
    });
    nameLine->addWidget(m_fileName, 1);
    m_extension = PlainTextLabel::create(QString(), ThemeUtil::uiFont(14), ThemeUtil::subtitleColor());
    m_extension->setObjectName(QStringLiteral("bookExportExtension"));
    nameLine->addWidget(m_extension);
    column->addWidget(new BookExportSettingRow(QStringLiteral("文件名称"), nameHost, 0));
    auto *separator = new QWidget;
    separator->setFixedHeight(1);
    separator->setAutoFillBackground(true);
    exportSetTextColour(separator, QPalette::Window, ThemeUtil::containerSeparatorColor());
    column->addWidget(separator);

    m_note = PlainTextLabel::create(QString(), ThemeUtil::uiFont(12), ThemeUtil::subtitleColor());
    m_note->setObjectName(QStringLiteral("bookExportNote"));
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_note->setContentsMargins(0, 12, 0, 0);
    column->addWidget(m_note);

    // The buttons are created here but not added to this panel's layout. show() hands them to the
    // dialog frame, while the panel keeps the pointers to update the confirm button.
    m_cancel = StandardDialogButton::cancel([self] {
        if (self) self->dismiss();
    });
    m_cancel->setObjectName(QStringLiteral("bookExportCancel"));
    m_confirm = StandardDialogButton::confirm([self] {
        if (self) self->confirm();
    });
    m_confirm->setObjectName(QStringLiteral("bookExportConfirm"));

    // Listening only covers later changes, so refresh() is also called once by hand to show the
    // starting state. It has to come last, as it touches nearly all the widgets created above.
    m_subscription = m_logic->changes().listen([self] {
        if (self) self->refresh();
    });
    refresh();
}

ExportBookPanel::~ExportBookPanel()
{
    // The subscription goes first: the QPointer is still set while this body runs, so a
    // notification raised by closing the logic could otherwise call refresh() on a panel being
    // destroyed.
    m_subscription.cancel();
    if (DialogLayer::isShowing(scopePromptTag())) DialogLayer::find(scopePromptTag()).close();
    m_logic->close();
}

// Finds an option by its exact visible label, first among method and type, then among scopes.
// Gives null when nothing matches, for example a scope label in a chapter export.
BookExportOption *ExportBookPanel::option(const QString &label) const
{
    for (BookExportOption *option : m_options)
        if (option->label() == label) return option;
    if (!m_scopeSelector) return nullptr;
    for (BookExportScope scope : {BookExportScope::all, BookExportScope::body, BookExportScope::outline})
        if (m_scopeSelector->option(scope)->label() == label) return m_scopeSelector->option(scope);
    return nullptr;
}

// Copies the whole state of the logic into the widgets. It can run at any time and any number of
// times, since it decides nothing and reads everything afresh.
void ExportBookPanel::refresh()
{
    ExportBookLogic &logic = *m_logic;
    const bool busy = logic.isBusy();
    const bool archive = logic.isBookArchive();
    for (BookExportOption *option : m_options) {
        option->setEnabled(!busy);
        // Options are told apart by label text, so these literals must equal the ones given in the
        // constructor; a label changed in one place only would never be marked as chosen.
        const QString &label = option->label();
        if (label == QStringLiteral("专用格式")) option->setChosen(logic.bookFormat() == ExportBookLogic::kArchiveFormat);
        else if (label == QStringLiteral("通用格式")) option->setChosen(logic.bookFormat() == ExportBookLogic::kGeneralFormat);
        else if (label == QStringLiteral("txt")) option->setChosen(logic.exportType() == ExportType::txt);
        else if (label == QStringLiteral("docx")) option->setChosen(logic.exportType() == ExportType::docx);
    }
    // The archive has one fixed type, so the txt/docx choice gives way to its label, and the scope
    // row below is hidden as well.
    m_typeOptions->setVisible(!archive);
    m_archiveType->setVisible(archive);
    if (m_scopeRow) {
        m_scopeRow->setVisible(logic.mode() == ExportMode::book && !archive);
        m_scopeSelector->setScope(logic.scopeLogic().scope());
        // Disabling the selector disables its options with it, which is why they aren't in the
        // loop above.
        m_scopeSelector->setEnabled(!busy);
    }
    // Read-only rather than disabled, so the name stays selectable and keeps its normal look
    // during an export.
    m_fileName->setReadOnly(busy);
    m_extension->setText(QLatin1Char('.') + logic.exportExtension());
    const QString note = logic.note();
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    // The text follows isSaving() but the enabled state follows isBusy(), so the button can be
    // disabled while it still reads 确定.
    m_confirm->setText(logic.isSaving() ? QStringLiteral("处理中") : QStringLiteral("确定"));
    m_confirm->setAccessibleName(m_confirm->text());
    m_confirm->setEnabled(!busy);
    m_confirm->setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    // The label changes between two and three characters, so the layout is asked to measure the
    // button again.
    m_confirm->updateGeometry();
    m_confirm->update();
}

void ExportBookPanel::confirm()
{
    // Enter reaches this method without going through the button, so the disabled button alone
    // wouldn't stop a second save.
    if (m_logic->isBusy() || !m_logic->isShown()) return;
    core::spawnDetached(m_logic->saveToLocal(), QStringLiteral("ExportBookDialog.save"));
}

void ExportBookPanel::dismiss()
{
    // The prompt has its own tag and wouldn't close along with the dialog's, so it is closed
    // first. The isOpen() check makes a repeated dismiss harmless.
    if (DialogLayer::isShowing(scopePromptTag())) DialogLayer::find(scopePromptTag()).close();
    if (const DialogHandle dialog = DialogLayer::find(m_tag); dialog.isOpen()) dialog.close();
}

void ExportBookPanel::selectScope(BookExportScope scope)
{
    // Besides a running export, a prompt that is already showing blocks the choice, so refusals
    // can't stack up.
    if (m_logic->isBusy() || DialogLayer::isShowing(scopePromptTag())) return;
    const std::optional<QString> refused = m_logic->selectScope(scope);
    // No text means there is nothing to report. The logic is asked again whether it is shown,
    // because a prompt over a dialog that closed during the selection would be left on its own.
    if (!refused || !m_logic->isShown()) return;
    CustomAlertDialog{
        .title = QStringLiteral("温馨提示"),
        .content = *refused,
        .confirmText = QStringLiteral("知道了"),
        .clickMaskDismiss = true,
        .hideCancel = true,
        .tag = scopePromptTag(),
    }
        .show();
}

void ExportBookPanel::keyPressEvent(QKeyEvent *event)
{
    // Both the main and the keypad Enter confirm. Returning without the base call leaves the event
    // accepted, so it doesn't travel on to the parent widget.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        confirm();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- the dialog ----------------------------------------------------------------------------

DialogHandle ExportBookDialog::show() const
{
    // The serial lasts for the whole process, giving book-export-1, book-export-2 and so on, so a
    // late callback from one dialog can't find and close a later one.
    static quint64 exportDialogSerial = 0;
    const QString tag = QStringLiteral("book-export-%1").arg(++exportDialogSerial);
    auto logic = std::make_shared<ExportBookLogic>(ExportBookLogic::Params{mode, book, chapters});
    // The callback captures the tag and not the logic: the logic stores it, and a shared_ptr to
    // itself inside would keep it alive for good.
    logic->setDismiss([tag] {
        if (const DialogHandle dialog = DialogLayer::find(tag); dialog.isOpen()) dialog.close();
    });
    // The builder holds the logic by shared_ptr, which keeps it alive from here until the panel
    // takes its own share.
    auto builder = [logic, tag](const DialogHandle &) -> QWidget * {
        auto *panel = new ExportBookPanel(logic, tag);
        QPointer<ExportBookPanel> guard(panel);
        auto *frame = new StandardDialogFrame({.title = logic->title(),
                                               .content = panel,
                                               .cancelButton = panel->cancelButton(),
                                               .confirmButton = panel->confirmButton(),
                                               .onClose = [guard] {
                                                   if (guard) guard->dismiss();
                                               }});
        frame->setObjectName(QStringLiteral("exportBookDialog"));
        return frame;
    };
    // A click on the mask doesn't close the dialog, so a typed name isn't lost by accident.
    // onDismiss closes the logic, and so does the panel's destructor, so close() must tolerate
    // being called twice.
    return DialogLayer::show({
        .builder = builder,
        .maskColor = QColor(0, 0, 0, 64),
        .tag = tag,
        .clickMaskDismiss = false,
        .onDismiss = [logic] { logic->close(); },
    });
}
