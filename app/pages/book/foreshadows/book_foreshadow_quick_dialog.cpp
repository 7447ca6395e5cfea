/*
 * Builds the read-only dialog for one foreshadow. show() copies what it needs into locals, and a
 * builder lambda makes the widgets from them: a heading with a coloured bar and status, then the
 * note and the planted text where they are not blank. These sit in a scroll area whose height is
 * worked out from the wrapped text, and CharacterDialogFrame adds the two buttons. The tag made
 * from the foreshadow's id ties it together: the dialog is shown under it, and both buttons
 * dismiss by it.
 */
#include "pages/book/foreshadows/book_foreshadow_quick_dialog.h"

#include "core/async.h"
#include "pages/book/bars/editor_activity_region.h"
#include "utils/theme_util.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/overflow_tooltip_text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// The coloured stripe left of the heading, 3 wide and 15 high whatever the layout offers.
class StatusBar : public QWidget {
public:
    explicit StatusBar(QColor color) : m_color(color) { setFixedSize(3, 15); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    QColor m_color;
};

// A wrapped text of any length: its smallest height is the one at its present width (the
// kit's text would give the height of one character per line, which a scroll area takes
// as the content's height).
class WrappedText : public OverflowTooltipText {
public:
    using OverflowTooltipText::OverflowTooltipText;
    // The width of 0 leaves the width to the layout. Before the first layout pass width() can be
    // very small, so the height is measured at 200 or more: a widget 100 wide reports its height
    // at 200, one 330 wide its height at 330.
    QSize minimumSizeHint() const override { return {0, heightForWidth(std::max(width(), 200))}; }
};

// The planted text's box: page background, radius 6.
class QuoteBox : public QWidget {
public:
    // Adds the “ ” marks around the text itself, so callers pass it bare. The margins keep the
    // text clear of the painted rounded edge.
    explicit QuoteBox(const QString &text)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(11, 9, 11, 9);
        auto *label = new WrappedText({.text = QStringLiteral("“") + text + QStringLiteral("”"),
                                               .style = {.font = ThemeUtil::uiFont(11), .color = ThemeUtil::mutedTextColor(),
                                                         .lineHeight = 1.5},
                                               .maxLines = 1000});
        label->setObjectName(QStringLiteral("foreshadowQuickPlant"));
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The fill colour is asked for at each paint, while the label's text colour is fixed when
        // the box is built.
        p.setBrush(ThemeUtil::pageBgColor());
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};

} // namespace

QColor BookForeshadowQuickDialog::statusColor(qint64 status)
{
    if (status == 1) return QColor::fromRgba(0xFF0099FF);
    if (status == 2) return ThemeUtil::subtitleColor();
    return ThemeUtil::titleColor();
}

// Trims the texts first, so a note of blanks or line breaks counts as empty and its part is left
// out along with its spacing.
DialogHandle BookForeshadowQuickDialog::show() const
{
    const QString tag = tagFor(foreshadow.id);
    const QString title = foreshadow.title.trimmed();
    const QString note = foreshadow.note.trimmed();
    const QString plant = foreshadow.plantText.trimmed();
    const qint64 status = foreshadow.status;
    const QString statusLabel = foreshadow.statusLabel();
    // With this copy the builder and the button handlers use locals and static members alone, so
    // neither needs this object to be alive when it runs.
    const std::function<void()> edit = onEdit;
    auto builder = [=](const DialogHandle &) -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("foreshadowQuickView"));
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *heading = new QHBoxLayout;
        heading->setSpacing(0);
        // Aligned to the top so that the bar stays beside the first line when the title wraps to a
        // second.
        heading->addWidget(new StatusBar(statusColor(status)), 0, Qt::AlignTop);
        heading->addSpacing(8);
        auto *headingText = new OverflowTooltipText(
            {.text = title.isEmpty() ? QStringLiteral("伏笔说明") : title,
             .style = {.font = ThemeUtil::uiFont(16, QFont::Medium), .lineHeight = 1.35},
             .maxLines = 2});
        headingText->setObjectName(QStringLiteral("foreshadowQuickHeading"));
        heading->addWidget(headingText, 0);
        heading->addSpacing(12);
        auto *statusText = new QLabel(statusLabel);
        statusText->setObjectName(QStringLiteral("foreshadowQuickStatus"));
        statusText->setFont(ThemeUtil::uiFont(10, QFont::Medium));
        QPalette palette = statusText->palette();
        // QLabel draws its text with the WindowText role, so this colours the status like the bar
        // without a style sheet.
        palette.setColor(QPalette::WindowText, statusColor(status));
        statusText->setPalette(palette);
        heading->addWidget(statusText, 0, Qt::AlignTop);
        // Takes the spare width, so the status follows right after the title instead of being
        // pushed to the far edge.
        heading->addStretch(1);
        column->addLayout(heading);
        if (!note.isEmpty()) {
            column->addSpacing(14);
            auto *noteText = new WrappedText(
                {.text = note, .style = {.font = ThemeUtil::uiFont(12), .color = ThemeUtil::mutedTextColor(), .lineHeight = 1.5},
                 .maxLines = 10000});
            noteText->setObjectName(QStringLiteral("foreshadowQuickNote"));
            column->addWidget(noteText);
        }
        if (!plant.isEmpty()) {
            column->addWidget(new CharacterDialogSectionTitle(QStringLiteral("埋下原文")));
            column->addWidget(new QuoteBox(plant));
        }
        // Takes any height left over in the viewport and keeps the parts together at the top.
        column->addStretch();
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        // The content follows the viewport's width, which makes the texts wrap; that is why no
        // horizontal scroll bar is needed.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(content);
        // After setWidget, which turns the content's own fill on.
        content->setAutoFillBackground(false);
        scroll->setAutoFillBackground(false);
        // The scroll area is as high as what it shows, up to the frame's limit.
        const int innerWidth = kWidth - 60;
        // Example: the inner width is 390 - 60 = 330. Content 200 high at that width gives 216;
        // content 500 high would give 516, is held at 420 and scrolls.
        scroll->setMinimumHeight(std::min(column->totalHeightForWidth(innerWidth) + 16, 420));
        scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
            "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
            "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.35); border-radius: 3px; min-height: 24px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
        auto *scope = new EditorReminderPauseScope(EditorWorkSurface::foreshadow, scroll);
        // Captures the tag by value, so closing needs no pointer to the dialog or its widgets.
        auto *close = new CharacterDialogButton({.text = QStringLiteral("关闭"), .onTap = [tag] {
                                                     core::spawnDetached(DialogLayer::dismiss(tag), QStringLiteral("BookForeshadowQuickDialog.close"));
                                                 }});
        close->setObjectName(QStringLiteral("foreshadowQuickClose"));
        auto *editButton = new CharacterDialogButton({.text = QStringLiteral("编辑伏笔"), .onTap = [tag, edit] {
                                                          // The lambda captures nothing and takes its values
                                                          // as parameters on purpose. A coroutine copies its
                                                          // parameters into its frame, but captures would stay
                                                          // in the lambda object, which is gone once the tap
                                                          // handler returns while the coroutine is still
                                                          // waiting.
                                                          auto closeThenEdit = [](QString tag, std::function<void()> edit) -> QCoro::Task<> {
                                                              QCoro::Task<> closing = DialogLayer::dismiss(tag);
                                                              // The edit callback runs after the dismissal has
                                                              // finished, so this dialog is closed before the next
                                                              // one opens. If the dismissal throws, the callback
                                                              // is not called.
                                                              co_await std::move(closing);
                                                              // onEdit is empty by default, and calling an empty
                                                              // std::function throws. Without a callback the
                                                              // button just closes the dialog.
                                                              if (edit) edit();
                                                          };
                                                          core::spawnDetached(closeThenEdit(tag, edit),
                                                                              QStringLiteral("BookForeshadowQuickDialog.edit"));
                                                      },
                                                      .primary = true});
        editButton->setObjectName(QStringLiteral("foreshadowQuickEdit"));
        return CharacterDialogFrame::create({.tag = tag,
                                             .title = QStringLiteral("伏笔详情"),
                                             .body = scope,
                                             .actions = {close, editButton},
                                             .fit = {.width = kWidth, .maxHeight = kMaxHeight}});
    };
    QColor mask(0, 0, 0);
    mask.setAlphaF(0.25);
    // The tag must be the one the buttons captured, otherwise their dismiss would not find this
    // dialog.
    return DialogLayer::show({.builder = builder, .maskColor = mask, .tag = tag});
}
