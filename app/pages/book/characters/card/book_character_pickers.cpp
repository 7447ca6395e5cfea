/*
 * Builds a modal list of id and title rows with a create button below it, and reports the outcome
 * through callbacks. Both public dialogs turn their entities into rows, put a row with an empty id
 * first and pass everything to showPicker, which sets a PickerBody into the shared frame. A tap on
 * a row or on the create button goes through closeThen, so its callback runs after the dismissal
 * has finished; cancelling dismisses and calls nothing. The helpers at the end find the open body
 * again by dialog tag and object name.
 */
#include "pages/book/characters/card/book_character_pickers.h"

#include "core/async.h"
#include "pages/book/characters/relations/book_character_relation_list_panel.h"
#include "utils/theme_util.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/mouse_hover.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Runs `then` once the picker under `tag` has closed.
void closeThen(const QString &tag, std::function<void()> then)
{
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine frame, while captures would die with the closure when closeThen returns, before
    // the dismissal completes.
    auto run = [](QString tag, std::function<void()> then) -> QCoro::Task<> {
        QCoro::Task<> closing = DialogLayer::dismiss(tag);
        co_await std::move(closing);
        // An empty callback is accepted; the picker then just closes.
        if (then) then();
    };
    core::spawnDetached(run(tag, std::move(then)), QStringLiteral("CharacterPicker.close"));
}

// Keeps its own copy of the rows, and a list row's number is its index in m_rows. The selected id
// is fixed at construction: a tap closes the picker instead of moving the check mark.
class PickerBody : public QWidget {
public:
    PickerBody(QString tag, QList<CharacterPickerRow> rows, QString selectedId, QString createText,
               std::function<void(const QString &)> onSelect, std::function<void()> onCreate)
        : m_tag(std::move(tag)), m_rows(std::move(rows)), m_selectedId(std::move(selectedId))
    {
        setObjectName(QStringLiteral("characterPickerBody"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        auto *box = new QWidget(this);
        box->setObjectName(QStringLiteral("characterPickerBox"));
        box->setAttribute(Qt::WA_StyledBackground);
        QColor faint = ThemeUtil::placeholderColor();
        // Scales the colour's own alpha instead of replacing it: 0.5 becomes 0.1.
        faint.setAlphaF(faint.alphaF() * 0.2);
        box->setStyleSheet(QStringLiteral("#characterPickerBox{background:%1;border-radius:8px}").arg(faint.name(QColor::HexArgb)));
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(0, 5, 0, 5);
        const QString tagCopy = m_tag;
        m_list = new CharacterPaintedRowList(
            {.height = [](int, int) { return 44; },
             .paint = [this](QPainter &p, const QRect &r, int row, bool hovered) { paintRow(p, r, row, hovered); },
             .onTap = [this, tagCopy, onSelect](int row) {
                 // The id is copied out before closing starts, so the closure that runs afterwards
                 // needs neither this widget nor its rows. A row out of range gives a default row,
                 // whose empty id means none.
                 const QString id = m_rows.value(row).id;
                 closeThen(tagCopy, [onSelect, id] {
                     if (onSelect) onSelect(id);
                 });
             }},
            box);
        m_list->setObjectName(QStringLiteral("characterPickerList"));
        // Must equal the number of rows, since paintRow indexes m_rows without a check.
        m_list->setRowCount(int(m_rows.size()));
        inner->addWidget(m_list);
        column->addWidget(box, 1);
        auto *create = new MouseHover({.cursor = Qt::PointingHandCursor,
                                       .builder = [createText](MouseHover *, bool hovering) -> QWidget * {
                                           auto *w = new QWidget;
                                           w->setObjectName(QStringLiteral("pickerCreateFill"));
                                           w->setAttribute(Qt::WA_StyledBackground);
                                           w->setStyleSheet(QStringLiteral("#pickerCreateFill{background:%1;border-radius:8px}")
                                                                .arg(hovering ? ThemeUtil::pageBgColor().name(QColor::HexArgb)
                                                                              : QStringLiteral("transparent")));
                                           auto *row = new QHBoxLayout(w);
                                           row->setSpacing(5);
                                           row->addStretch(1);
                                           row->addWidget(new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/add_circle_stroke.svg"),
                                                                              .width = 15,
                                                                              .color = ThemeUtil::titleColor()}));
                                           auto *label = new QLabel(createText);
                                           label->setFont(ThemeUtil::uiFont(13, QFont::Medium));
                                           label->setStyleSheet(QStringLiteral("color:%1").arg(ThemeUtil::titleColor().name(QColor::HexArgb)));
                                           row->addWidget(label);
                                           row->addStretch(1);
                                           return w;
                                       },
                                       .onTap = [tagCopy, onCreate](MouseHover *, QPoint) { closeThen(tagCopy, onCreate); }},
                                      this);
        // The visible text doubles as object name and accessible name, so rewording a button also
        // changes what lookups by name must use.
        create->setObjectName(createText);
        create->setAccessibleName(createText);
        create->setFixedHeight(43);
        column->addWidget(create);
    }

    const QList<CharacterPickerRow> &rows() const { return m_rows; }
    // First row whose id equals the selected one. An empty selection matches the leading row and
    // gives 0; an id that is no longer among the rows gives -1, and no row is painted as checked.
    int checkedRow() const
    {
        for (int i = 0; i < m_rows.size(); ++i) {
            if (m_rows[i].id == m_selectedId) return i;
        }
        return -1;
    }
    CharacterPaintedRowList *list() const { return m_list; }

private:
    void paintRow(QPainter &p, const QRect &r, int row, bool hovered) const
    {
        if (hovered) p.fillRect(r, ThemeUtil::pageBgColor());
        const bool checked = m_rows[row].id == m_selectedId;
        const QFont font = ThemeUtil::uiFont(13);
        // Sixteen pixels stay free on both sides, and a checked row gives up 24 more on the right
        // for the mark and its gap. In a row 388 wide the text gets 356, or 332 when checked, and
        // is elided to that width.
        const QRect text = r.adjusted(16, 0, -(16 + (checked ? 24 : 0)), 0);
        p.setFont(font);
        p.setPen(ThemeUtil::titleColor());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(m_rows[row].title, Qt::ElideRight, text.width()));
        if (checked) {
            SvgAssetWidget::paint(p, QRectF(r.right() - 16 - 16, r.center().y() - 8, 16, 16),
                                  QStringLiteral("assets/svgs/check.svg"), 16, QColor(0x00, 0x99, 0xFF));
        }
    }

    QString m_tag;
    QList<CharacterPickerRow> m_rows;
    QString m_selectedId;
    CharacterPaintedRowList *m_list = nullptr;
};

DialogHandle showPicker(const QString &tag, const QString &title, QList<CharacterPickerRow> rows, const QString &selectedId,
                        const QString &createText, std::function<void(const QString &)> onSelect,
                        std::function<void()> onCreate)
{
    // Captures by value, because the parameters are gone once showPicker returns while the builder
    // and the handlers it makes may still be in use.
    auto builder = [=](const DialogHandle &) -> QWidget * {
        auto *body = new PickerBody(tag, rows, selectedId, createText, onSelect, onCreate);
        auto *cancel = new CharacterDialogButton({.text = QStringLiteral("取消"), .onTap = [tag] {
                                                      core::spawnDetached(DialogLayer::dismiss(tag),
                                                                          QStringLiteral("CharacterPicker.cancel"));
                                                  }});
        return CharacterDialogFrame::create(
            {.tag = tag, .title = title, .body = body, .actions = {cancel}, .fit = {.width = 420, .height = 470, .maxHeight = 680}});
    };
    QColor mask(0, 0, 0);
    mask.setAlphaF(0.25);
    return DialogLayer::show({.builder = builder, .maskColor = mask, .tag = tag});
}

// Finds the body of the open dialog under the tag, or null. PickerBody has no Q_OBJECT, so
// findChild filters by the QWidget type only and the object name is what makes the cast valid: no
// other widget in the dialog may carry it.
PickerBody *openPicker(const QString &tag)
{
    for (const DialogHandle &h : DialogLayer::dialogs()) {
        if (h.tag() == tag && h.isOpen() && h.content()) {
            return h.content()->findChild<PickerBody *>(QStringLiteral("characterPickerBody"));
        }
    }
    return nullptr;
}

} // namespace

QList<CharacterPickerRow> BookCharacterGroupDialog::rows() const
{
    // The none row takes index 0, so group i sits at row i + 1: three groups give four rows, and
    // choosing row 0 hands over an empty id.
    QList<CharacterPickerRow> out{{QString(), QStringLiteral("未分组")}};
    for (const BookCharacterGroupEntity &g : groups) out.append({g.id, g.name});
    return out;
}

DialogHandle BookCharacterGroupDialog::show() const
{
    // The rows are built at this moment, so a group added later does not appear in a picker that
    // is already open.
    return showPicker(tag, QStringLiteral("角色分组"), rows(), selectedId, QStringLiteral("新建分组"), onSelect, onCreate);
}

QList<CharacterPickerRow> BookCharacterOutlineDialog::rows() const
{
    // Same layout as the groups: the unbound row first, then outline i at row i + 1.
    QList<CharacterPickerRow> out{{QString(), QStringLiteral("不绑定")}};
    for (const ChapterEntity &o : outlines) out.append({o.id.value(), o.title.value()});
    return out;
}

DialogHandle BookCharacterOutlineDialog::show() const
{
    return showPicker(tag, QStringLiteral("绑定角色设定大纲"), rows(), selectedId, QStringLiteral("新建角色设定大纲"),
                      onSelect, onCreate);
}

// -1 covers two cases: no picker open under the tag, and an open one whose selected id matches no
// row.
int CharacterPicker::checkedRow(const QString &tag)
{
    PickerBody *body = openPicker(tag);
    return body ? body->checkedRow() : -1;
}

QStringList CharacterPicker::rowTitles(const QString &tag)
{
    QStringList out;
    if (PickerBody *body = openPicker(tag)) {
        for (const CharacterPickerRow &row : body->rows()) out.append(row.title);
    }
    return out;
}

bool CharacterPicker::clickRow(const QString &tag, int row)
{
    PickerBody *body = openPicker(tag);
    // Checked before rowRect is asked, so a negative or too large row is refused without sending
    // an event.
    if (!body || row < 0 || row >= body->rows().size()) return false;
    // Only a button release is sent, with no press before it, so this depends on the list acting
    // on the release. No button is listed as held, as is usual once the only one has been let go.
    QMouseEvent press(QEvent::MouseButtonRelease, QPointF(body->list()->rowRect(row).center()),
                      body->list()->viewport()->mapToGlobal(QPointF(body->list()->rowRect(row).center())), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
    // Delivery is synchronous, but the tap closes the picker in a detached task. True therefore
    // means that the event was sent, not that onSelect has already run.
    QCoreApplication::sendEvent(body->list()->viewport(), &press);
    return true;
}
