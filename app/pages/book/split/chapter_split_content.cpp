/*
 * Lays out the split dialog and redraws it from the state of the logic. The constructor builds the
 * lasting frame once; after that each change notice, resize and toggle ends in rebuild(), which
 * sets labels, colours, heights and button handlers anew. The catalogue, its mask and the preview
 * exist only while a document is ready: ensureWorkViews() makes or drops them and placeWorkArea()
 * positions them by hand. An action that is not available gets an empty handler. Confirming goes
 * through a dialog to a detached save, which reads a shared flag before it touches the widget
 * again.
 */
#include "pages/book/split/chapter_split_content.h"

#include "core/async.h"
#include "pages/book/split/chapter_split_buttons.h"
#include "pages/book/split/chapter_split_catalog.h"
#include "pages/book/split/chapter_split_logic.h"
#include "pages/book/split/chapter_split_view_util.h"
#include "pages/book/split/chapter_split_preview.h"
#include "pages/book/split/chapter_split_settings.h"
#include "utils/theme_util.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/overflow_tooltip_text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace chapter_split_view;

namespace {

// The content follows the width of the box and only scrolls vertically. The viewport is a widget
// of its own, so its background has to be turned off separately.
QScrollArea *scrollBox(QWidget *parent)
{
    auto *box = new QScrollArea(parent);
    box->setFrameShape(QFrame::NoFrame);
    box->setWidgetResizable(true);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The workspace paints the container colour behind it.
    box->setAutoFillBackground(false);
    box->viewport()->setAutoFillBackground(false);
    return box;
}

// The mask over the preview while a narrow workspace shows the catalogue.
class CatalogMask : public QWidget {
public:
    CatalogMask(std::function<void()> onClick, QWidget *parent) : QWidget(parent), m_onClick(std::move(onClick)) {}
    std::function<void()> m_onClick;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 64));
    }
    void mouseReleaseEvent(QMouseEvent *) override
    {
        if (m_onClick) m_onClick();
    }
};

} // namespace

// The arguments are moved into the members first, so the body must use m_logic; the parameter is
// already null there.
ChapterSplitContent::ChapterSplitContent(std::shared_ptr<ChapterSplitLogic> logic, std::function<void()> onCancel,
                                         std::function<void()> onSaved, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic)), m_onCancel(std::move(onCancel)), m_onSaved(std::move(onSaved))
{
    setObjectName(QStringLiteral("ChapterSplitContent"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(48);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 8, 0);
    row->setSpacing(4);
    m_dialogTitle = textLabel(QStringLiteral("章节拆分"), ThemeUtil::uiFont(16, QFont::Medium), ThemeUtil::titleColor(), header);
    row->addWidget(m_dialogTitle);
    row->addSpacing(12);
    m_chapterTitle = new OverflowTooltipText(
        {.text = m_logic->chapter().title.value(), .style = {.font = ThemeUtil::uiFont(12), .color = ThemeUtil::mutedTextColor()}},
        header);
    row->addWidget(m_chapterTitle, 1, Qt::AlignVCenter);
    // Keeps the controls at the right edge while the chapter title is hidden.
    row->addStretch();
    m_catalogToggle = new ChapterSplitAction(QStringLiteral("收起目录"), header);
    m_settingsToggle = new ChapterSplitAction(QStringLiteral("拆分设置"), header);
    m_close = new ChapterSplitIconAction(QStringLiteral("关闭章节拆分"), QStringLiteral("assets/svgs/close.svg"), header);
    row->addWidget(m_catalogToggle);
    row->addWidget(m_settingsToggle);
    row->addWidget(m_close);
    column->addWidget(header);
    column->addWidget(separator(this));

    m_settingsBox = scrollBox(this);
    m_settings = new ChapterSplitSettings(m_logic);
    m_settingsBox->setWidget(m_settings);
    // Has to follow setWidget(), which turns the background fill of its widget on. The scroll area
    // also becomes the owner, which is why the panel is created without a parent.
    m_settings->setAutoFillBackground(false);
    m_settingsBox->hide();
    column->addWidget(m_settingsBox);

    m_messageBox = scrollBox(this);
    m_message = textLabel(QString(), ThemeUtil::uiFont(12), ThemeUtil::mutedTextColor(), nullptr);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(20, 6, 20, 6);
    m_message->setAccessibleDescription(QStringLiteral("live"));
    m_messageBox->setWidget(m_message);
    m_message->setAutoFillBackground(false);
    column->addWidget(m_messageBox);

    m_workArea = new QWidget(this);
    // The work area can change size while the dialog does not, for example when the settings or
    // the message line open above it, so resizeEvent() alone would miss it.
    m_workArea->installEventFilter(this);
    m_loadingText = textLabel(QStringLiteral("正在生成拆分预览…"), ThemeUtil::uiFont(13), ThemeUtil::mutedTextColor(), m_workArea);
    m_loadingText->setAlignment(Qt::AlignCenter);
    column->addWidget(m_workArea, 1);

    column->addWidget(separator(this));
    auto *footer = new QWidget(this);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 10, 16, 10);
    footerRow->setSpacing(8);
    m_summary = textLabel(QString(), ThemeUtil::uiFont(12), ThemeUtil::mutedTextColor(), footer);
    footerRow->addWidget(m_summary, 1);
    m_cancel = new ChapterSplitAction(QStringLiteral("取消"), footer);
    m_confirm = new ChapterSplitAction(QStringLiteral("确认拆分"), footer);
    m_confirm->setPrimary(true);
    footerRow->addWidget(m_cancel);
    footerRow->addWidget(m_confirm);
    column->addWidget(footer);

    // Listens only once every lasting widget exists, since rebuild() uses them without null
    // checks. The direct call shows the first state without waiting for a change.
    m_subscription = m_logic->changes().listen([this] { rebuild(); });
    rebuild();
}

// The save task and the dialog callbacks can outlive this widget. They hold their own reference to
// the flag and read false from here on.
ChapterSplitContent::~ChapterSplitContent()
{
    *m_alive = false;
}

// Until a choice is made the width decides: open at 800, closed at 700. After setCatalogExpanded()
// the choice wins, so a catalogue closed at 800 stays closed at 1200.
bool ChapterSplitContent::isCatalogOpen() const
{
    return m_catalogExpanded.value_or(isWide());
}

void ChapterSplitContent::setCatalogExpanded(bool expanded)
{
    clearFocus();
    m_catalogExpanded = expanded;
    rebuild();
}

// Closing the panel drops the unapplied draft; opening it leaves the logic alone. The test needs
// the old state, so the flag flips after it.
void ChapterSplitContent::toggleSettings()
{
    clearFocus();
    if (m_settingsExpanded) m_logic->discardSettingsDraft();
    m_settingsExpanded = !m_settingsExpanded;
    rebuild();
}

// The first match wins: error, validation, draft, then notice. A notice hidden by a draft shows
// again once the draft is gone, if the logic still holds it. The draft text adds a hint to open
// the settings when the panel is closed.
QString ChapterSplitContent::message() const
{
    if (m_logic->error()) return *m_logic->error();
    if (m_logic->validation()) return *m_logic->validation();
    if (m_logic->settingsChanged())
        return QStringLiteral("参数草稿尚未应用，请") + (m_settingsExpanded ? QString() : QStringLiteral("展开设置并"))
               + QStringLiteral("生成预览或取消修改");
    return m_logic->notice().value_or(QString());
}

// Must test in the same order as message(), or the text would get the colour of another kind.
QString ChapterSplitContent::messageKind() const
{
    if (m_logic->error() || m_logic->validation()) return QStringLiteral("error");
    if (m_logic->settingsChanged()) return QStringLiteral("draft");
    if (m_logic->notice()) return QStringLiteral("notice");
    return QString();
}

QString ChapterSplitContent::summary() const
{
    if (m_logic->saving()) return QStringLiteral("正在保存，请稍候…");
    return QStringLiteral("%1章 · 原文%2字\n确认拆分后保存到本机").arg(m_logic->segments().size()).arg(m_logic->totalWordCount());
}

// Creates and drops the preview, the mask and the catalogue together, so a non-null m_preview
// means that all three exist. placeWorkArea() relies on this.
void ChapterSplitContent::ensureWorkViews()
{
    const bool showing = !m_logic->loading() && m_logic->document();
    // A regeneration takes the catalogue and the preview away; they come back afresh.
    if (!showing) {
        if (m_preview) {
            // Deletion is deferred because this can run inside a handler of one of these widgets.
            // Hiding takes it off the screen now, and clearing the pointer keeps later calls away
            // from it.
            m_preview->deleteLater();
            m_preview->hide();
            m_preview = nullptr;
        }
        if (m_catalog) {
            m_catalog->deleteLater();
            m_catalog->hide();
            m_catalog = nullptr;
        }
        if (m_mask) {
            m_mask->deleteLater();
            m_mask->hide();
            m_mask = nullptr;
        }
        return;
    }
    // Views that already exist are kept across rebuilds, so their own state is not lost with every
    // change notice.
    if (m_preview) return;
    m_preview = new ChapterSplitPreview(m_logic, m_workArea);
    m_mask = new CatalogMask([this] {
        if (!m_logic->saving()) setCatalogExpanded(false);
    }, m_workArea);
    m_catalog = new ChapterSplitCatalog(m_logic, m_workArea);
    // In a narrow workspace the catalogue covers part of the preview, so choosing a chapter closes
    // it to show the result.
    m_catalog->setOnSelect([this](int index) {
        if (m_logic->saving()) return;
        m_logic->select(index);
        if (!isWide()) setCatalogExpanded(false);
    });
    m_preview->show();
    m_catalog->show();
}

// With an area 800 wide and the catalogue open, the preview starts at 232 and is 568 wide. At 700
// it keeps the full width, and the mask and the catalogue lie over it.
void ChapterSplitContent::placeWorkArea()
{
    const QRect area = m_workArea->rect();
    m_loadingText->setGeometry(area);
    m_loadingText->setVisible(m_logic->loading());
    if (!m_preview) return;
    const bool open = isCatalogOpen();
    const int shift = isWide() && open ? ChapterSplitCatalog::kWidth : 0;
    m_preview->setGeometry(area.adjusted(shift, 0, 0, 0));
    m_mask->setGeometry(area);
    m_mask->setVisible(!isWide() && open);
    m_catalog->setGeometry(0, 0, ChapterSplitCatalog::kWidth, area.height());
    // Hidden, not removed: its scroll position survives.
    m_catalog->setVisible(open);
    m_catalog->setExpanded(open);
    // The order of the two calls matters: the mask goes above the preview, then the catalogue
    // above the mask, where it can still be clicked.
    m_mask->raise();
    m_catalog->raise();
}

// Derives everything from the current state, so it can be called at any time and repeatedly.
// Handlers are set anew on each pass, because saving or loading may have changed what is allowed.
void ChapterSplitContent::rebuild()
{
    const bool saving = m_logic->saving();
    const bool loading = m_logic->loading();
    m_chapterTitle->setVisible(width() >= kTitleWidth);
    const bool open = isCatalogOpen();
    m_catalogToggle->setLabel(open ? QStringLiteral("收起目录") : QStringLiteral("展开目录"));
    m_catalogToggle->setOnPressed(!m_logic->segments().isEmpty() && !saving
                                      ? std::function<void()>([this] { setCatalogExpanded(!isCatalogOpen()); })
                                      : std::function<void()>());
    m_settingsToggle->setLabel(m_settingsExpanded ? QStringLiteral("收起设置") : QStringLiteral("拆分设置"));
    m_settingsToggle->setOnPressed(!saving && !loading ? std::function<void()>([this] { toggleSettings(); })
                                                       : std::function<void()>());
    m_close->setOnPressed(!saving ? m_onCancel : std::function<void()>());

    m_settingsBox->setVisible(m_settingsExpanded);
    if (m_settingsExpanded) {
        // Takes 30 percent of the height but at most 180: a height of 500 gives 150, while 700
        // would give 210 and is held at 180. Taller settings scroll.
        const int limit = std::min(180, int(std::floor(height() * 0.3)));
        m_settingsBox->setFixedHeight(std::min(limit, m_settings->sizeHint().height() + 2));
    }

    const QString text = message();
    m_messageBox->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        m_message->setText(text);
        const QString kind = messageKind();
        setTextColor(m_message, kind == QStringLiteral("error")   ? ThemeUtil::errorColor()
                                : kind == QStringLiteral("draft") ? ThemeUtil::warningColor()
                                                                  : ThemeUtil::mutedTextColor());
        // A text that needs 46 with the extra 2 gets 46 at a height of 600, but 42 at 400, where
        // it scrolls. The floor of 100 keeps a very small width from yielding an extreme wrapped
        // height.
        const int limit = height() >= 500 ? 64 : 42;
        m_messageBox->setFixedHeight(std::min(limit, m_message->heightForWidth(std::max(100, width())) + 2));
    }

    // Comes before the collapse handler and the placement, since both need the views that may be
    // created here.
    ensureWorkViews();
    if (m_catalog) m_catalog->setOnCollapse(!saving ? std::function<void()>([this] { setCatalogExpanded(false); })
                                                    : std::function<void()>());
    placeWorkArea();

    m_summary->setText(summary());
    m_cancel->setOnPressed(!saving ? m_onCancel : std::function<void()>());
    m_confirm->setLabel(saving ? QStringLiteral("正在保存…") : QStringLiteral("确认拆分"));
    m_confirm->setOnPressed(m_logic->canSave() && !m_confirming ? std::function<void()>([this] { confirm(); })
                                                                : std::function<void()>());
}

// Checks again what rebuild() checked for the button, since callers can reach this directly.
// Setting m_confirming before the rebuild takes the handler off the button, so a second dialog
// cannot open; onDismiss gives it back.
void ChapterSplitContent::confirm()
{
    if (!m_logic->canSave() || m_confirming) return;
    clearFocus();
    m_confirming = true;
    rebuild();
    auto alive = m_alive;
    CustomAlertDialog dialog;
    dialog.title = QStringLiteral("确认章节拆分");
    dialog.content = QStringLiteral("将当前章节拆分为%1章，并紧接原章排列。\n\n拆分前会保存完整本地历史备份。恢复历史只找回原文，不会自动删除新章节。")
                         .arg(m_logic->segments().size());
    dialog.confirmText = QStringLiteral("确认拆分");
    dialog.tag = QStringLiteral("chapter-split-confirm");
    dialog.onConfirm = [this, alive] {
        if (!*alive) return;
        // Takes everything as parameters, which are copied into the coroutine frame; captures
        // would die with this local lambda when onConfirm returns. Holding the logic by shared
        // pointer lets the save finish even if the widget is gone.
        auto save = [](std::shared_ptr<ChapterSplitLogic> logic, std::shared_ptr<bool> alive,
                       ChapterSplitContent *self) -> QCoro::Task<> {
            QCoro::Task<bool> saving = logic->save();
            const bool saved = co_await std::move(saving);
            // The flag is read after the await, because the widget may be destroyed during the
            // save. A save that returns false does not call m_onSaved.
            if (saved && *alive && self->m_onSaved) self->m_onSaved();
        };
        core::spawnDetached(save(m_logic, alive, this), QStringLiteral("ChapterSplitContent.save"));
    };
    dialog.onDismiss = [this, alive] {
        if (!*alive) return;
        m_confirming = false;
        rebuild();
    };
    dialog.show();
}

// Only places the children and does not call rebuild(), which itself changes the heights that
// resize this area. The event is passed on, not consumed.
bool ChapterSplitContent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_workArea && event->type() == QEvent::Resize) placeWorkArea();
    return QWidget::eventFilter(watched, event);
}

// A full rebuild is needed because the title, the catalogue, the height limits and the wrapped
// message all depend on the size.
void ChapterSplitContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void ChapterSplitContent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
}
