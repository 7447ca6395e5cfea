#include "pages/book/widgets/editor_stand_in_widgets.h"

#include "pages/book/widgets/editor_search_box_widget.h"

#include "core/async.h"
#include "core/locator.h"
#include "pages/book/dialogs/lock_app_dialog.h"
#include "pages/book/logics/book_editor_logic.h"
#include "pages/book/logics/editor_top_bar_logic.h"
#include "pages/book/logics/editor_body_tab_manager_logic.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/desktop_text_context_menu.h"
#include "widget/dialog/custom_alert_dialog.h"
#include "widget/hud_util.h"
#include "widget/mouse_hover.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace editor_stand_in {

namespace {

QCoro::Task<> openStandInChapter(std::shared_ptr<EditorBodyTabManagerLogic> manager, QString chapterId, bool newPane)
{
    try {
        QCoro::Task<bool> open = newPane ? manager->openChapterInNewPane(chapterId)
                                         : manager->openChapterInActivePane(chapterId);
        co_await std::move(open);
    } catch (...) {
        LogUtil::e(QStringLiteral("打开章节失败：") + core::describeException(std::current_exception()), QString(),
                   false);
        core::spawnDetached(HUDUtil::showToast(QStringLiteral("保存失败，请稍后重试")),
                            QStringLiteral("BookMenuWidget.open"));
    }
}

std::shared_ptr<BookMenuLogic> standInMenu()
{
    return Get::isRegistered<BookMenuLogic>() ? Get::find<BookMenuLogic>() : nullptr;
}

} // namespace

// ---- the top bar ----------------------------------------------------------------------------

namespace {

// The writing lock's tile in the top bar: the lock's label, red while a lock runs.
class EditorLockTile final : public QLabel {
public:
    explicit EditorLockTile(std::function<void()> onTap) : m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setAlignment(Qt::AlignCenter);
        setFixedSize(64, 32);
        setFont(ThemeUtil::uiFont(13));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

EditorTopBarWidget::EditorTopBarWidget(std::shared_ptr<BookEditorLogic> editor, QWidget *parent)
    : QWidget(parent), m_editor(std::move(editor))
{
    setObjectName(QStringLiteral("EditorTopBarWidget"));
    setFixedHeight(kHeight);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 1);
    layout->setSpacing(8);
    std::weak_ptr<BookEditorLogic> weak = m_editor;
    auto *back = new MouseHover(
        {.cursor = Qt::PointingHandCursor,
         .builder =
             [](MouseHover *, bool hovering) {
                 auto *label = new QLabel(QStringLiteral("返回"));
                 label->setFont(ThemeUtil::uiFont(13, hovering ? QFont::DemiBold : QFont::Normal));
                 QPalette palette = label->palette();
                 palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
                 label->setPalette(palette);
                 label->setAlignment(Qt::AlignCenter);
                 label->setFixedSize(52, 32);
                 return label;
             },
         .onTap =
             [weak](MouseHover *, QPoint) {
                 // The writing lock keeps the author in the editor until its target.
                 if (Get::isRegistered<EditorTopBarLogic>() && Get::find<EditorTopBarLogic>()->isInKioskMode()) {
                     CustomAlertDialog{.title = QStringLiteral("温馨提示"),
                                       .content = QStringLiteral("小黑屋开启期间无法退出，完成设定的目标后将自动解除锁定。"),
                                       .confirmText = QStringLiteral("我知道了")}
                         .show();
                     return;
                 }
                 if (auto editor = weak.lock())
                     core::spawnDetached(editor->exitEditor(), QStringLiteral("EditorTopBarWidget.back"));
             }},
        this);
    back->setFixedSize(52, 32);
    back->setAccessibleName(QStringLiteral("返回"));
    m_back = back;
    layout->addWidget(back);
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(ThemeUtil::uiFont(15, QFont::DemiBold));
    layout->addWidget(m_title, 1);
    // The writing lock's tile: its state, and the lock dialog while no lock runs.
    m_lockTile = new EditorLockTile([] {
        if (!Get::isRegistered<EditorTopBarLogic>()) return;
        auto top = Get::find<EditorTopBarLogic>();
        if (top->lockState() != WritingLockState::inactive) return;
        std::weak_ptr<EditorTopBarLogic> weakTop = top;
        LockAppDialog{.onConfirm = [weakTop](LockAppModel model) {
            if (auto logic = weakTop.lock()) logic->startLock(model);
        }}.show();
    });
    m_lockTile->setObjectName(QStringLiteral("editorLockTile"));
    layout->addWidget(m_lockTile);
    layout->addWidget(new EditorSearchToggleItem(this));
    if (m_editor) m_subscription = m_editor->changes().listen([this] { refresh(); });
    if (Get::isRegistered<EditorTopBarLogic>())
        m_lockSubscription = Get::find<EditorTopBarLogic>()->changes().listen([this] { refresh(); });
    refresh();
}

void EditorTopBarWidget::refresh()
{
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    m_title->setPalette(palette);
    m_title->setText(m_editor ? m_editor->book().name.optional().value_or(QString()) : QString());
    if (m_lockTile) {
        const bool locked = Get::isRegistered<EditorTopBarLogic>() && Get::find<EditorTopBarLogic>()->isInKioskMode();
        m_lockTile->setText(Get::isRegistered<EditorTopBarLogic>() ? Get::find<EditorTopBarLogic>()->lockAppTitle()
                                                                   : QStringLiteral("小黑屋"));
        m_lockTile->setAccessibleName(m_lockTile->text());
        QPalette tilePalette = m_lockTile->palette();
        tilePalette.setColor(QPalette::WindowText, locked ? ThemeUtil::errorColor() : ThemeUtil::titleColor());
        m_lockTile->setPalette(tilePalette);
    }
}

void EditorTopBarWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
    p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
}

// ---- the catalogue ----------------------------------------------------------------------------

BookMenuWidget::BookMenuWidget(std::shared_ptr<BookEditorLogic> editor,
                               std::shared_ptr<EditorBodyTabManagerLogic> manager, QWidget *parent)
    : QWidget(parent), m_editor(std::move(editor)), m_manager(std::move(manager))
{
    setObjectName(QStringLiteral("BookMenuWidget"));
    setFixedWidth(kWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 1, 0);
    m_list = new QListWidget(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setFont(ThemeUtil::uiFont(14));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; } QListWidget::item { padding: 6px 12px; }"));
    layout->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const QString id = item->data(kChapterIdRole).toString();
        if (!id.isEmpty()) openInActivePane(id);
    });
    connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QListWidgetItem *item = m_list->itemAt(at);
        const QString id = item ? item->data(kChapterIdRole).toString() : QString();
        if (id.isEmpty()) return;
        DesktopTextContextMenu::Params params;
        params.anchor = m_list->viewport()->mapTo(window(), at);
        params.buttonItems.append({ContextMenuButtonType::Custom, QStringLiteral("在新分栏打开"),
                                   [this, id] { openInNewPane(id); }});
        DesktopTextContextMenu::open(window(), params);
    });
    if (m_editor) m_editorSubscription = m_editor->changes().listen([this] { rebuild(); });
    if (auto menu = standInMenu()) m_menuSubscription = menu->changes().listen([this] { markActive(); });
    rebuild();
}

QListWidgetItem *BookMenuWidget::chapterItem(const QString &chapterId) const
{
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(kChapterIdRole).toString() == chapterId) return m_list->item(i);
    return nullptr;
}

void BookMenuWidget::openInActivePane(const QString &chapterId)
{
    if (m_manager) core::spawnDetached(openStandInChapter(m_manager, chapterId, false), QStringLiteral("BookMenuWidget"));
}

void BookMenuWidget::openInNewPane(const QString &chapterId)
{
    if (m_manager) core::spawnDetached(openStandInChapter(m_manager, chapterId, true), QStringLiteral("BookMenuWidget"));
}

void BookMenuWidget::rebuild()
{
    m_list->clear();
    if (!m_editor) return;
    const BookEntity &book = m_editor->book();
    auto addChapter = [this](const ChapterEntityPtr &chapter, int indent) {
        auto *item = new QListWidgetItem(QString(indent, QLatin1Char(' ')) + chapter->title.value(), m_list);
        item->setData(kChapterIdRole, chapter->id.value());
        item->setForeground(ThemeUtil::titleColor());
    };
    for (const VolumeEntityPtr &volume : book.volumeList) {
        auto *header = new QListWidgetItem(volume->title.value(), m_list);
        header->setFlags(Qt::ItemIsEnabled);
        header->setForeground(ThemeUtil::mutedTextColor());
        for (const ChapterEntityPtr &chapter : volume->chapterList) addChapter(chapter, 2);
    }
    for (const ChapterEntityPtr &chapter : book.chapterList) addChapter(chapter, 0);
    markActive();
}

void BookMenuWidget::markActive()
{
    auto menu = standInMenu();
    const QString active = menu ? menu->activeChapterId() : QString();
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        const bool isActive = !active.isEmpty() && item->data(kChapterIdRole).toString() == active;
        QFont font = m_list->font();
        font.setWeight(isActive ? QFont::DemiBold : QFont::Normal);
        item->setFont(font);
        if (!item->data(kChapterIdRole).toString().isEmpty())
            item->setForeground(isActive ? QColor::fromRgba(0xFF0099FF) : ThemeUtil::titleColor());
    }
}

void BookMenuWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
    p.fillRect(QRect(width() - 1, 0, 1, height()), ThemeUtil::containerSeparatorColor());
}

} // namespace editor_stand_in
