#include "pages/book/sensitive/sensitive_word_import_dialog.h"

#include "core/async.h"
#include "data/sensitive/sensitive_word_file_import_util.h"
#include "utils/log_util.h"
#include "utils/sensitive_word_input_util.h"
#include "utils/theme_util.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/hud_util.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

void importToast(const QString &text)
{
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("SensitiveWordImportDialog.toast"));
}

QCoro::Task<> pickInto(QPointer<SensitiveWordImportPanel> panel)
{
    std::optional<QString> text;
    try {
        QCoro::Task<std::optional<QString>> picking = SensitiveWordFileImportUtil::pickTextContent();
        text = co_await std::move(picking);
    } catch (const SensitiveWordFileImportError &error) {
        // Said here rather than passed on as an uncaught error: the author chose the file.
        LogUtil::w(QStringLiteral("敏感词文件导入失败：") + error.message());
        if (panel) importToast(error.message());
        co_return;
    }
    if (!text || !panel) co_return;
    if (SensitiveWordInputUtil::trimWord(*text).isEmpty()) {
        importToast(QStringLiteral("txt文件内容为空"));
        co_return;
    }
    QPlainTextEdit *area = panel->textArea();
    area->setPlainText(*text);
    area->moveCursor(QTextCursor::End);
}

} // namespace

DialogHandle SensitiveWordImportDialog::show() const
{
    const SensitiveWordImportDialog params = *this;
    DialogOptions options;
    options.tag = QString::fromLatin1(kTag);
    options.maskColor = QColor(0, 0, 0, 64);
    options.builder = [params](const DialogHandle &handle) -> QWidget * { return new SensitiveWordImportPanel(params, handle); };
    return DialogLayer::show(std::move(options));
}

SensitiveWordImportPanel::SensitiveWordImportPanel(SensitiveWordImportDialog params, DialogHandle handle)
    : m_params(std::move(params)), m_handle(std::move(handle))
{
    setObjectName(QStringLiteral("SensitiveWordImportPanel"));
    QPointer<SensitiveWordImportPanel> guard(this);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *pick = new QPushButton(QStringLiteral("选择txt文件"), content);
    pick->setObjectName(QStringLiteral("sensitiveImportPick"));
    pick->setCursor(Qt::PointingHandCursor);
    pick->setFont(ThemeUtil::uiFont(13));
    pick->setFixedHeight(30);
    pick->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 5px; color: %2; background: transparent; padding: 0 12px; }")
                            .arg(ThemeUtil::containerSeparatorColor().name(QColor::HexArgb),
                                 ThemeUtil::titleColor().name(QColor::HexArgb)));
    QObject::connect(pick, &QPushButton::clicked, this, [guard] {
        if (guard) guard->pickFile();
    });
    auto *pickRow = new QHBoxLayout;
    pickRow->addWidget(pick);
    pickRow->addStretch(1);
    column->addLayout(pickRow);

    m_text = new QPlainTextEdit(content);
    m_text->setObjectName(QStringLiteral("sensitiveImportText"));
    m_text->setFixedHeight(150);
    m_text->setFont(ThemeUtil::uiFont(13));
    m_text->setPlaceholderText(QStringLiteral("每行一个词，也支持逗号、顿号、分号分隔"));
    m_text->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 5px; color: %2; background: transparent; }")
                              .arg(ThemeUtil::containerSeparatorColor().name(QColor::HexArgb),
                                   ThemeUtil::titleColor().name(QColor::HexArgb)));
    m_text->installEventFilter(this);
    column->addWidget(m_text);

    auto *note = new QLabel(QStringLiteral("空行、# 开头、// 开头会被忽略，单个词最多128个字符。"), content);
    note->setWordWrap(true);
    note->setFont(ThemeUtil::uiFont(12));
    QPalette notePalette = note->palette();
    notePalette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
    note->setPalette(notePalette);
    column->addWidget(note);

    auto *cancel = StandardDialogButton::cancel([guard] {
        if (guard) guard->m_handle.close();
    });
    cancel->setObjectName(QStringLiteral("sensitiveImportCancel"));
    auto *confirmButton = StandardDialogButton::confirm([guard] {
        if (guard) guard->confirm();
    }, QStringLiteral("导入"));
    confirmButton->setObjectName(QStringLiteral("sensitiveImportConfirm"));
    auto *frame = new StandardDialogFrame({.title = m_params.title,
                                           .content = content,
                                           .cancelButton = cancel,
                                           .confirmButton = confirmButton,
                                           .onClose =
                                               [guard] {
                                                   if (guard) guard->m_handle.close();
                                               },
                                           .windowFit = StandardDialogFrame::WindowFit{.width = SensitiveWordImportDialog::kWidth}},
                                          this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    setMaximumWidth(SensitiveWordImportDialog::kWidth + 2 * DialogCard::shadowMargin());
    m_text->setFocus(Qt::OtherFocusReason);
}

void SensitiveWordImportPanel::pickFile()
{
    core::spawnDetached(pickInto(QPointer<SensitiveWordImportPanel>(this)), QStringLiteral("SensitiveWordImportDialog.pick"));
}

void SensitiveWordImportPanel::confirm()
{
    if (m_closing) return;
    const QString text = m_text->toPlainText();
    if (SensitiveWordInputUtil::trimWord(text).isEmpty()) {
        importToast(QStringLiteral("请输入要导入的敏感词"));
        return;
    }
    m_closing = true;
    const auto onImport = m_params.onImport;
    DialogHandle handle = m_handle;
    // The import runs once the dialog has closed, as its callers expect.
    core::spawnDetached(
        [](DialogHandle h, std::function<void(const QString &)> callback, QString value) -> QCoro::Task<> {
            QCoro::Task<> closing = h.dismiss();
            co_await std::move(closing);
            if (callback) callback(value);
        }(handle, onImport, text),
        QStringLiteral("SensitiveWordImportDialog.confirm"));
}

bool SensitiveWordImportPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The text area keeps Enter for its lines; Ctrl+Enter imports.
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            confirm();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
