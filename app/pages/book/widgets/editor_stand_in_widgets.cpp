#include "pages/book/widgets/editor_stand_in_widgets.h"

#include "core/async.h"
#include "core/locator.h"
#include "pages/book/logics/book_editor_logic.h"
#include "pages/book/logics/editor_body_tab_manager_logic.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/desktop_text_context_menu.h"
#include "widget/hud_util.h"
#include "widget/mouse_hover.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

namespace editor_stand_in {


// ---- the top bar ----------------------------------------------------------------------------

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
    layout->addSpacing(52);
    if (m_editor) m_subscription = m_editor->changes().listen([this] { refresh(); });
    refresh();
}

void EditorTopBarWidget::refresh()
{
    QPalette palette = m_title->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::titleColor());
    m_title->setPalette(palette);
    m_title->setText(m_editor ? m_editor->book().name.optional().value_or(QString()) : QString());
}

void EditorTopBarWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
    p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());
}

} // namespace editor_stand_in
