/*
 * Fills its whole area with the container colour and centres a small picture above one line of
 * text. The constructor builds both children once, and applyTheme then recolours them on every
 * theme change.
 */
#include "pages/book/mind_maps/editor/book_mind_map_empty_editor_widget.h"

#include "utils/theme_util.h"
#include "widget/svg_asset_widget.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

BookMindMapEmptyEditorWidget::BookMindMapEmptyEditorWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("book-mind-map-empty-editor"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // The equal stretches above and below keep the pair centred vertically at any height.
    column->addStretch(1);
    m_picture = new SvgAssetWidget({QStringLiteral("assets/svgs/character_relation.svg"), 46, {}}, this);
    m_picture->setFixedSize(46, 46);
    column->addWidget(m_picture, 0, Qt::AlignHCenter);
    m_hint = new QLabel(QStringLiteral("从左侧新建或选择一张脑图"), this);
    m_hint->setFont(ThemeUtil::uiFont(13));
    column->addWidget(m_hint, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Both children must exist by now, because applyTheme dereferences them.
    applyTheme();
    connect(ThemeUtil::notifier(), &ThemeNotifier::themeChanged, this, [this](bool) { applyTheme(); });
}

void BookMindMapEmptyEditorWidget::applyTheme()
{
    m_picture->setColor(ThemeUtil::placeholderColor());
    QPalette palette = m_hint->palette();
    palette.setColor(QPalette::WindowText, ThemeUtil::mutedTextColor());
    m_hint->setPalette(palette);
    // The background colour is read while painting, so it changes only with a repaint.
    update();
}

void BookMindMapEmptyEditorWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), ThemeUtil::containerColor());
}
