/*
 * Builds the dialog that creates a mind map from a name, a template, a style and a layout. The
 * form keeps one selected id per group, and refresh derives the checked tiles and the button
 * states from those ids and the saving flag. Confirming validates the name, then runs the caller's
 * callback in a detached coroutine that closes the dialog on success or unlocks the form on
 * failure. Show and both closing paths share one tag, which is how the form dismisses a dialog it
 * holds no handle to.
 */
#include "pages/book/mind_maps/book_mind_map_create_dialog.h"

#include "core/async.h"
#include "pages/book/characters/relations/book_character_relation_list_panel.h"
#include "utils/business_text.h"
#include "utils/theme_util.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/hud_util.h"

#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor kCreateAccent(0x00, 0x99, 0xFF);

QString createDialogTag()
{
    return QString::fromLatin1(BookMindMapCreateDialog::kTag);
}

} // namespace

MindMapCreateOptionTile::MindMapCreateOptionTile(MindMapPresetOption option, QWidget *parent)
    : QAbstractButton(parent), m_option(std::move(option))
{
    setCheckable(true);
    // Tiles of all three groups share one parent, and Qt's auto-exclusion works per parent, so it
    // would allow a single checked tile across the groups. The form enforces one choice per group
    // instead.
    setAutoExclusive(false);
    setText(m_option.label);
    setAccessibleName(m_option.label);
    setAccessibleDescription(m_option.description);
    setToolTip(m_option.description);
    setFixedHeight(kHeight);
    setMinimumWidth(60);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("mindMapCreateOption_") + m_option.id);
}

void MindMapCreateOptionTile::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MindMapCreateOptionTile::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void MindMapCreateOptionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel border inside the widget: a width of 200 gives a
    // box from 0.5 to 199.5, so the stroke isn't clipped at the edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    QColor fill = Qt::transparent;
    QColor border = ThemeUtil::containerSeparatorColor();
    // Checked wins over hover, so a selected tile doesn't change its look under the pointer.
    if (isChecked()) {
        fill = kCreateAccent;
        fill.setAlphaF(0.08);
        border = kCreateAccent;
    } else if (m_hovering) {
        fill = ThemeUtil::pageBgColor();
    }
    p.fillPath(path, fill);
    p.setPen(QPen(border, 1));
    p.drawPath(path);

    const QRect inner = rect().adjusted(12, 9, -12, -9);
    QFont labelFont = ThemeUtil::uiFont(14, isChecked() ? QFont::DemiBold : QFont::Normal);
    p.setFont(labelFont);
    p.setPen(ThemeUtil::titleColor());
    const QRect labelRect(inner.left(), inner.top(), inner.width(), 20);
    p.drawText(labelRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(labelFont).elidedText(m_option.label, Qt::ElideRight, inner.width()));
    const QFont descriptionFont = ThemeUtil::uiFont(12);
    p.setFont(descriptionFont);
    p.setPen(ThemeUtil::subtitleColor());
    // QRect's bottom is its last row, so starting 17 above it with a height of 18 ends the
    // description exactly on the inner edge.
    const QRect descriptionRect(inner.left(), inner.bottom() - 17, inner.width(), 18);
    p.drawText(descriptionRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(descriptionFont).elidedText(m_option.description, Qt::ElideRight, inner.width()));
}

// Lays out the name field and three option grids in a scrolling column, then creates the buttons.
// The buttons stay out of this layout, because show hands them to the dialog frame as its actions.
MindMapCreateForm::MindMapCreateForm(MindMapCreateCallback onCreate, QWidget *parent)
    : QWidget(parent), m_onCreate(std::move(onCreate))
{
    setObjectName(QStringLiteral("mindMapCreateForm"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea{background:transparent} QWidget#mindMapCreateContent{background:transparent}"));
    scroll->viewport()->setAutoFillBackground(false);
    CharacterPaintedRowList::thinScrollBar(scroll);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("mindMapCreateContent"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 10, 0); // room for the thin scroll bar
    column->setSpacing(10);

    column->addWidget(new CharacterDialogSectionTitle(QStringLiteral("名称")));
    m_name = new CharacterTextField({.text = QStringLiteral("新建脑图"),
                                     .label = QStringLiteral("脑图名称"),
                                     .hintText = QStringLiteral("请输入脑图名称"),
                                     .limit = CharacterTextLimit(100, "tb_book_mind_map.title"),
                                     .showCounter = false});
    m_name->setObjectName(QStringLiteral("mindMapCreateName"));
    column->addWidget(m_name);

    column->addSpacing(6);
    column->addWidget(new CharacterDialogSectionTitle(QStringLiteral("模板"),
                                                      QStringLiteral("模板只负责生成初始节点，创建后可以自由增删。")));
    column->addLayout(optionGrid(MindMapPresets::templates(), 2, [this](const QString &id) { selectTemplate(id); },
                                 m_templateTiles));
    column->addSpacing(6);
    column->addWidget(new CharacterDialogSectionTitle(QStringLiteral("样式")));
    column->addLayout(
        optionGrid(MindMapPresets::styles(), 2, [this](const QString &id) { selectStyle(id); }, m_styleTiles));
    column->addSpacing(6);
    column->addWidget(new CharacterDialogSectionTitle(QStringLiteral("布局")));
    column->addLayout(
        optionGrid(MindMapPresets::layouts(), 3, [this](const QString &id) { selectLayout(id); }, m_layoutTiles));
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // The buttons sit outside the form's layout, so their handlers check through this pointer that
    // the form still exists.
    QPointer<MindMapCreateForm> self(this);
    m_cancel = new CharacterDialogButton({.text = QStringLiteral("取消"), .onTap = [self] {
                                              // A running save can't be cancelled from here; the
                                              // handler tests this itself besides the button being
                                              // disabled.
                                              if (!self || self->m_saving) return;
                                              core::spawnDetached(DialogLayer::dismiss(createDialogTag()),
                                                                  QStringLiteral("BookMindMapCreateDialog.cancel"));
                                          }});
    m_cancel->setObjectName(QStringLiteral("mindMapCreateCancel"));
    m_create = new CharacterDialogButton({.text = QStringLiteral("创建"), .onTap = [self] {
                                              if (self) self->save();
                                          },
                                          .primary = true});
    m_create->setObjectName(QStringLiteral("mindMapCreateConfirm"));
    // Has to come last: it applies the initial selection to tiles and buttons that must already
    // exist.
    refresh();
}

// Fills the grid row by row and appends each tile to the caller's list, which refresh later walks.
// With 3 columns, index 4 lands in row 1, column 1. The grid has no parent until the caller adds
// it to a layout.
QGridLayout *MindMapCreateForm::optionGrid(const QList<MindMapPresetOption> &options, int columns,
                                           const std::function<void(const QString &)> &onSelect,
                                           QList<MindMapCreateOptionTile *> &tiles)
{
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    // Equal stretch gives the columns equal shares of the spare width.
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    for (int i = 0; i < options.size(); ++i) {
        auto *tile = new MindMapCreateOptionTile(options[i], this);
        const QString id = options[i].id;
        // Both captures are copies, as the click comes long after the parameters and the loop
        // variable are gone.
        connect(tile, &QAbstractButton::clicked, this, [onSelect, id] { onSelect(id); });
        grid->addWidget(tile, i / columns, i % columns);
        tiles.append(tile);
    }
    return grid;
}

// Searches templates, then styles, then layouts, so an id present in two groups yields the earlier
// group's tile; an unknown id yields null.
MindMapCreateOptionTile *MindMapCreateForm::tile(const QString &id) const
{
    for (const auto *tiles : {&m_templateTiles, &m_styleTiles, &m_layoutTiles})
        for (MindMapCreateOptionTile *tile : *tiles)
            if (tile->option().id == id) return tile;
    return nullptr;
}

// A click has already toggled the tile by the time this runs. The refresh sets it from the stored
// id again, so clicking the selected tile leaves it selected rather than clearing the group.
// Styles and layouts work the same way.
void MindMapCreateForm::selectTemplate(const QString &id)
{
    m_template = id;
    refresh();
}

void MindMapCreateForm::selectStyle(const QString &id)
{
    m_style = id;
    refresh();
}

void MindMapCreateForm::selectLayout(const QString &id)
{
    m_layout = id;
    refresh();
}

// Can be called at any time after construction, as it only mirrors state into the widgets. Setting
// a tile's check state doesn't emit clicked, so this never loops back into the select methods.
void MindMapCreateForm::refresh()
{
    for (MindMapCreateOptionTile *tile : m_templateTiles) tile->setChecked(tile->option().id == m_template);
    for (MindMapCreateOptionTile *tile : m_styleTiles) tile->setChecked(tile->option().id == m_style);
    for (MindMapCreateOptionTile *tile : m_layoutTiles) tile->setChecked(tile->option().id == m_layout);
    if (m_cancel) {
        m_cancel->setEnabled(!m_saving);
        m_cancel->update();
    }
    if (m_create) {
        m_create->setEnabled(!m_saving);
        m_create->setText(m_saving ? QStringLiteral("创建中") : QStringLiteral("创建"));
        m_create->update();
    }
}

// Refusals return before the saving flag is set, so the form stays usable after the toast.
void MindMapCreateForm::save()
{
    if (m_saving) return;
    const QString title = m_name->text().trimmed();
    // Uses the same limit of 100 and the same column key as the name field.
    std::optional<QString> refusal = BusinessText::validate(title, 100, QStringLiteral("脑图名称"),
                                                            QStringLiteral("tb_book_mind_map.title"));
    // A name of spaces alone trims to empty and gets this prompt, unless the validation has
    // already refused it with its own text.
    if (!refusal && title.isEmpty()) refusal = QStringLiteral("请输入脑图名称");
    if (refusal) {
        core::spawnDetached(HUDUtil::showToast(*refusal), QStringLiteral("BookMindMapCreateDialog.toast"));
        return;
    }
    // Set before the coroutine starts, so a second tap during the save returns at the top.
    m_saving = true;
    refresh();
    // The selection is copied here, so tiles clicked during the save don't alter what is being
    // created.
    core::spawnDetached(runSave(QPointer<MindMapCreateForm>(this), m_onCreate,
                                MindMapCreateSelection{title, m_template, m_style, m_layout}),
                        QStringLiteral("BookMindMapCreateDialog.save"));
}

// Works from its own parameters because the form may be destroyed while the callback is awaited. A
// missing callback and an exception from it take the same failure path.
QCoro::Task<> MindMapCreateForm::runSave(QPointer<MindMapCreateForm> self, MindMapCreateCallback onCreate,
                                         MindMapCreateSelection selection)
{
    bool created = false;
    try {
        if (!onCreate) throw std::runtime_error("no create callback");
        QCoro::Task<> creating = onCreate(std::move(selection));
        co_await std::move(creating);
        created = true;
    } catch (...) {
        // C++ forbids co_await inside a catch handler, so the flag carries the outcome out and the
        // toast is awaited below.
        created = false;
    }
    // The saving flag stays set on success, which keeps both buttons disabled while the dialog
    // closes.
    if (created) {
        QCoro::Task<> closing = DialogLayer::dismiss(createDialogTag());
        co_await std::move(closing);
        co_return;
    }
    // Only unlocking needs the form; the failure toast is shown even if it has gone.
    if (self) {
        self->m_saving = false;
        self->refresh();
    }
    QCoro::Task<> toasting = HUDUtil::showToast(QStringLiteral("创建失败，请稍后重试"));
    co_await std::move(toasting);
}

DialogHandle BookMindMapCreateDialog::show() const
{
    // The builder captures this copy, so it doesn't depend on the dialog object staying alive.
    const MindMapCreateCallback callback = onCreate;
    auto builder = [callback](const DialogHandle &) -> QWidget * {
        // Created without a parent and passed to the frame as its body, together with the form's
        // two buttons.
        auto *form = new MindMapCreateForm(callback);
        return CharacterDialogFrame::create({.tag = createDialogTag(),
                                             .title = QStringLiteral("新建脑图"),
                                             .body = form,
                                             .actions = {form->cancelButton(), form->createButton()},
                                             .fit = {.width = kWidth, .height = kHeight, .maxHeight = kMaxHeight}});
    };
    QColor mask(0, 0, 0);
    mask.setAlphaF(0.25);
    return DialogLayer::show({.builder = builder, .maskColor = mask, .tag = createDialogTag()});
}
