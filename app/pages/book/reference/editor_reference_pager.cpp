/*
 * Shows where a paged list stands and turns taps into page numbers for the owner's callback.
 * setState() stores the envelope, the loading flag and the callback, then rewires both arrows; it
 * has to be called again after each page change, since the pager doesn't advance its own number.
 * The middle button opens a dialog whose text goes through confirmJump(), which either reports a
 * bad number by toast or calls the same callback.
 */
#include "pages/book/reference/editor_reference_pager.h"

#include "core/async.h"
#include "entity/learning/learning_texts.h"
#include "pages/book/reference/editor_reference_controls.h"
#include "utils/theme_util.h"
#include "widget/dialog/single_field_dialog.h"
#include "widget/hud_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A static inside the function gives one sink for every pager in the process, built on first use
// and empty until one is set.
std::function<void(const QString &)> &toastSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}

void pagerToast(const QString &message)
{
    // A set sink replaces the application's toast; the two don't both run.
    if (toastSink()) {
        toastSink()(message);
        return;
    }
    core::spawnDetached(HUDUtil::showToast(message), QStringLiteral("EditorReferencePager.toast"));
}

} // namespace

void EditorReferencePager::setToastSink(std::function<void(const QString &)> sink)
{
    toastSink() = std::move(sink);
}

EditorReferencePager::EditorReferencePager(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(52);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 5, 8, 4);
    row->setSpacing(4);
    // Both arrows start with an empty action; setState() gives them one when there is a page to go
    // to.
    m_previous = new EditorReferenceIconButton(QStringLiteral("chevron_left"), QStringLiteral("上一页"), {}, 18, {}, this);
    row->addWidget(m_previous);
    m_label = new QPushButton(this);
    m_label->setFlat(true);
    m_label->setCursor(Qt::PointingHandCursor);
    m_label->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    auto *lines = new QVBoxLayout(m_label);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    m_pageLine = new QLabel(m_label);
    m_pageLine->setAlignment(Qt::AlignCenter);
    m_pageLine->setFont(ThemeUtil::uiFont(13, QFont::Medium));
    // The labels lie on top of the button and would catch the click; being transparent to the
    // mouse, they let it through to the button. The count line does the same.
    m_pageLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette title = m_pageLine->palette();
    title.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    m_pageLine->setPalette(title);
    m_countLine = new QLabel(m_label);
    m_countLine->setAlignment(Qt::AlignCenter);
    m_countLine->setFont(ThemeUtil::uiFont(11));
    m_countLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette muted = m_countLine->palette();
    muted.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
    m_countLine->setPalette(muted);
    lines->addWidget(m_pageLine);
    lines->addWidget(m_countLine);
    // Fits the bar: 52 less the margins of 5 and 4 leaves 43 for the row.
    m_label->setMinimumHeight(40);
    row->addWidget(m_label, 1);
    m_next = new EditorReferenceIconButton(QStringLiteral("chevron_right"), QStringLiteral("下一页"), {}, 18, {}, this);
    row->addWidget(m_next);
    connect(m_label, &QPushButton::clicked, this, [this] { openJumpDialog(); });
    hide();
}

void EditorReferencePager::setState(const std::optional<PageEntity> &page, bool loading, std::function<void(int)> onPage)
{
    // Stored before the early return, so that a missing page also clears the old one and the jump
    // dialog can't open on it.
    m_page = page;
    m_loading = loading;
    m_onPage = std::move(onPage);
    if (!m_page || m_page->totalCount <= 0) {
        hide();
        return;
    }
    const int current = m_page->currentPage;
    const int total = m_page->totalPage;
    m_pageLine->setText(QStringLiteral("第 %1 / %2 页").arg(current).arg(total));
    m_countLine->setText(QStringLiteral("共 %1 条，点击跳页").arg(m_page->totalCount));
    m_label->setAccessibleName(QStringLiteral("第 %1 页，共 %2 页，点击跳转").arg(current).arg(total));
    m_label->setEnabled(!loading);
    // An arrow gets an action only when its target exists. On page 1 of 3 the previous arrow stays
    // empty and the next one asks for page 2; on page 3 it is the other way round.
    if (!loading && current > 1) m_previous->setTap([this, current] { if (m_onPage) m_onPage(current - 1); });
    else m_previous->setTap({});
    if (!loading && current < total) m_next->setTap([this, current] { if (m_onPage) m_onPage(current + 1); });
    else m_next->setTap({});
    show();
}

QString EditorReferencePager::pageText() const
{
    return m_pageLine->text();
}

QString EditorReferencePager::countText() const
{
    return m_countLine->text();
}

void EditorReferencePager::openJumpDialog()
{
    if (m_loading || !m_page) return;
    const int total = m_page->totalPage;
    SingleFieldDialog dialog;
    dialog.title = QStringLiteral("跳转页码");
    dialog.initialText = QString::number(m_page->currentPage);
    dialog.hintText = QStringLiteral("输入页码 1-%1").arg(total);
    dialog.confirmText = QStringLiteral("跳转");
    dialog.keyboardType = TextInputType::Number;
    dialog.forbidSpaces = true;
    // Room for as many digits as the last page number has: 120 pages allow 3 characters. The lower
    // bound of 1 keeps one digit when the total is 0.
    dialog.maxLength = int(QString::number(std::max(1, total)).size());
    // The confirmation may come when the pager is already gone; the guarded pointer is null then
    // and the text is dropped.
    QPointer<EditorReferencePager> self(this);
    dialog.onConfirm = [self](const QString &text) {
        if (self) self->confirmJump(text);
    };
    dialog.show();
}

void EditorReferencePager::confirmJump(const QString &text)
{
    // Looks at the page held now, not the one the dialog was opened with, since setState() may
    // have replaced it meanwhile. The range check below uses the current total for the same
    // reason.
    if (!m_page) return;
    const std::optional<int> target = learningPagerJumpTarget(text.trimmed(), m_page->totalPage);
    if (!target) {
        pagerToast(QStringLiteral("请输入正确页码"));
        return;
    }
    // Confirming the prefilled number would just load the same page again.
    if (*target == m_page->currentPage) return;
    if (m_onPage) m_onPage(*target);
}

void EditorReferencePager::paintEvent(QPaintEvent *)
{
    // The divider takes the top pixel row, which the layout's top margin of 5 keeps free of
    // children.
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), editor_reference::dividerColor());
}
