/*
 * Builds the relation form's widgets once and afterwards only pushes new state into them.
 * setParams() replaces the whole state, callbacks included, and refresh() carries it to the
 * header, the side boxes, the direction lines, the fields and the buttons. Input travels the other
 * way through the callbacks in m_params; the form itself stores and checks nothing. Typed text is
 * left alone by a refresh unless the text generation changed, while the button row is made anew
 * each time.
 */
#include "pages/book/characters/relations/book_character_relation_form.h"

#include "pages/book/characters/relations/book_character_relation_list_panel.h"
#include "utils/theme_util.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/mouse_hover.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Colours the character names within the two direction lines.
QString accentCss() { return QStringLiteral("#0099FF"); }

QLabel *formLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(ThemeUtil::uiFont(12, QFont::Medium));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent").arg(ThemeUtil::titleColor().name(QColor::HexArgb)));
    label->setContentsMargins(0, 9, 0, 5);
    return label;
}

// One side of the relation: the chosen character's name, or "请选择角色".
class RelationSideBox : public MouseHover {
public:
    // The name is painted by hand instead of by a label, so the box handles its own eliding, hover
    // fill and accessible name.
    RelationSideBox(QWidget *parent) : MouseHover({.cursor = Qt::PointingHandCursor}, parent)
    {
        setFixedHeight(43);
        setMinimumWidth(60);
    }
    // Inactive only changes the look: arrow cursor and no hover fill. Taps are held back by the
    // form's tap handlers, which test m_params.saving.
    void set(const QString &name, bool active)
    {
        m_name = name;
        m_active = active;
        // Painted text is invisible to assistive tools, so the same wording is set as the
        // accessible name.
        setAccessibleName(name.isEmpty() ? QStringLiteral("请选择角色") : name);
        setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    // Shared by the painting and by sideBoxText(), so both give the same full text; only the
    // painting shortens it.
    QString shownText() const { return m_name.isEmpty() ? QStringLiteral("请选择角色") : m_name; }

protected:
    // The fill depends on hovering(), so entering and leaving need a repaint.
    void hoverChanged() override { update(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        QColor fill = ThemeUtil::placeholderColor();
        // Scales the theme colour's own alpha instead of replacing it: an alpha of 0.5 becomes
        // 0.1.
        fill.setAlphaF(fill.alphaF() * 0.2);
        p.fillPath(path, hovering() && m_active ? ThemeUtil::pageBgColor() : fill);
        // The right inset is the 12 margin, the 18 icon and a gap of 4. In a box 200 wide the text
        // runs from 12 to 166 and the icon from 170 to 188, so a long name can't run under the
        // arrow.
        const QRect text = rect().adjusted(12, 0, -(12 + 18 + 4), 0);
        const QFont font = ThemeUtil::uiFont(14);
        p.setFont(font);
        p.setPen(m_name.isEmpty() ? ThemeUtil::placeholderColor() : ThemeUtil::titleColor());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(font).elidedText(shownText(), Qt::ElideRight, text.width()));
        // Centred by halving the spare height as a floating value: (43 - 18) / 2.0 gives 12.5.
        SvgAssetWidget::paint(p, QRectF(width() - 12 - 18, (height() - 18) / 2.0, 18, 18),
                              QStringLiteral("assets/svgs/chevron_right.svg"), 18, ThemeUtil::placeholderColor());
    }

private:
    QString m_name;
    bool m_active = true;
};

} // namespace

BookCharacterRelationForm::BookCharacterRelationForm(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(30);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    m_header = new QLabel(header);
    m_header->setObjectName(QStringLiteral("relationFormHeader"));
    m_header->setFont(ThemeUtil::uiFont(14, QFont::Medium));
    m_header->setStyleSheet(QStringLiteral("color:%1").arg(ThemeUtil::titleColor().name(QColor::HexArgb)));
    headerRow->addWidget(m_header, 1);
    m_cancelLink = new CharacterLinkButton({.text = QStringLiteral("取消编辑"),
                                            .color = &ThemeUtil::mutedTextColor,
                                            .onTap = [this] {
                                                // Copied before the call, because the callback may
                                                // lead to setParams(), which replaces
                                                // m_params.onCancel while it would still be running.
                                                // The pick and delete handlers do the same.
                                                const auto callback = m_params.onCancel;
                                                if (callback) callback();
                                            }},
                                           header);
    headerRow->addWidget(m_cancelLink);
    column->addWidget(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the viewport's width, so the fields need no horizontal scrolling; when the
    // pane is low only this part scrolls, with header and buttons staying in view.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    CharacterPaintedRowList::thinScrollBar(scroll);
    // Made without a parent; setWidget() further down hands it to the scroll area, which then owns
    // it.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("relationFormBody"));
    // The selector names the body's object name, so the transparent background stays off the
    // fields inside. The two strings must match.
    body->setStyleSheet(QStringLiteral("#relationFormBody{background:transparent}"));
    auto *fields = new QVBoxLayout(body);
    fields->setContentsMargins(0, 0, 4, 0);
    fields->setSpacing(0);
    fields->addWidget(formLabel(QStringLiteral("选择角色"), body));
    auto *sides = new QHBoxLayout;
    sides->setSpacing(0);
    auto *boxA = new RelationSideBox(body);
    boxA->setObjectName(QStringLiteral("relationSideA"));
    boxA->setOnTap([this](MouseHover *, QPoint) {
        const auto callback = m_params.onPickCharacter;
        // m_params is read at the time of the tap, so the handler made once here follows later
        // setParams() calls. True stands for side A, false for side B.
        if (!m_params.saving && callback) callback(true);
    });
    auto *boxB = new RelationSideBox(body);
    boxB->setObjectName(QStringLiteral("relationSideB"));
    boxB->setOnTap([this](MouseHover *, QPoint) {
        const auto callback = m_params.onPickCharacter;
        if (!m_params.saving && callback) callback(false);
    });
    // Kept under a base type, as RelationSideBox exists only in this source file. sideBoxText()
    // and refresh() cast back, so nothing else may be stored in these two members.
    m_boxA = boxA;
    m_boxB = boxB;
    auto *with = new QLabel(QStringLiteral("与"), body);
    with->setFont(ThemeUtil::uiFont(12));
    with->setStyleSheet(QStringLiteral("color:%1").arg(ThemeUtil::subtitleColor().name(QColor::HexArgb)));
    with->setContentsMargins(7, 0, 7, 0);
    sides->addWidget(boxA, 1);
    sides->addWidget(with);
    sides->addWidget(boxB, 1);
    fields->addLayout(sides);

    // Makes the heading above a label field. Rich text is set explicitly because refresh() fills
    // it with coloured spans; the margins equal those of formLabel() so all headings line up.
    const auto direction = [body] {
        auto *label = new QLabel(body);
        label->setTextFormat(Qt::RichText);
        label->setFont(ThemeUtil::uiFont(12, QFont::Medium));
        label->setStyleSheet(QStringLiteral("color:%1").arg(ThemeUtil::titleColor().name(QColor::HexArgb)));
        label->setContentsMargins(0, 9, 0, 5);
        return label;
    };
    m_directionAToB = direction();
    m_directionAToB->setObjectName(QStringLiteral("relationDirectionAToB"));
    fields->addWidget(m_directionAToB);
    m_aToB = new CharacterTextField({.label = QStringLiteral("关系称谓"),
                                     .hintText = QStringLiteral("例如：师父"),
                                     .limit = CharacterTextLimit::relationLabel,
                                     .onChanged = [this](const QString &text) {
                                         // Each keystroke goes straight to the owner, which has to
                                         // keep the text: the form hands over no texts when
                                         // saving.
                                         if (m_params.onAToBChanged) m_params.onAToBChanged(text);
                                     }},
                                    body);
    m_aToB->setObjectName(QStringLiteral("relationAToBField"));
    fields->addWidget(m_aToB);
    m_directionBToA = direction();
    m_directionBToA->setObjectName(QStringLiteral("relationDirectionBToA"));
    fields->addWidget(m_directionBToA);
    m_bToA = new CharacterTextField({.label = QStringLiteral("关系称谓"),
                                     .hintText = QStringLiteral("例如：徒弟"),
                                     .limit = CharacterTextLimit::relationLabel,
                                     .onChanged = [this](const QString &text) {
                                         if (m_params.onBToAChanged) m_params.onBToAChanged(text);
                                     }},
                                    body);
    m_bToA->setObjectName(QStringLiteral("relationBToAField"));
    fields->addWidget(m_bToA);
    fields->addWidget(formLabel(QStringLiteral("关系说明"), body));
    m_description = new CharacterTextField({.label = QStringLiteral("关系说明"),
                                            .hintText = QStringLiteral("补充描述两人的关系"),
                                            .limit = CharacterTextLimit::relationDescription,
                                            .minLines = 2,
                                            .maxLines = 3,
                                            .onChanged = [this](const QString &text) {
                                                if (m_params.onDescriptionChanged) m_params.onDescriptionChanged(text);
                                            }},
                                           body);
    m_description->setObjectName(QStringLiteral("relationDescriptionField"));
    fields->addWidget(m_description);
    fields->addSpacing(8);
    // Takes up the spare height, so the fields stay at the top of a tall pane instead of spreading
    // out.
    fields->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
    column->addSpacing(8);

    // Left empty here; refresh() fills the row.
    m_actions = new QHBoxLayout;
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(0);
    column->addLayout(m_actions);
    // Fills the header and the button row from the initial m_params, so the form is complete
    // before the first setParams().
    refresh();
}

void BookCharacterRelationForm::setParams(Params params)
{
    // Nothing is merged with the earlier state: a callback or value left out of the new params is
    // gone.
    m_params = std::move(params);
    refresh();
}

// Empty both for a side not chosen and for an id that is not in the list, so a character that has
// disappeared looks like an open choice.
QString BookCharacterRelationForm::sideName(const QString &characterId) const
{
    if (characterId.isEmpty()) return {};
    for (const BookCharacterEntity &c : m_params.characters) {
        if (c.id == characterId) return BookCharacterEntity::trimmedName(c.name);
    }
    return {};
}

QString BookCharacterRelationForm::headerText() const
{
    return m_params.isEditing ? QStringLiteral("编辑关系") : QStringLiteral("新增关系");
}

// The plain text of a direction line, without markup. refresh() builds the same sentence with
// coloured names, so a change of the wording has to be made in both. With A 张三 and B 李四, true
// gives "张三 对 李四 的称谓" and false "李四 对 张三 的称谓".
QString BookCharacterRelationForm::directionText(bool aToB) const
{
    QString a = sideName(m_params.characterAId);
    QString b = sideName(m_params.characterBId);
    if (a.isEmpty()) a = QStringLiteral("未选择");
    if (b.isEmpty()) b = QStringLiteral("未选择");
    return aToB ? a + QStringLiteral(" 对 ") + b + QStringLiteral(" 的称谓") : b + QStringLiteral(" 对 ") + a + QStringLiteral(" 的称谓");
}

QString BookCharacterRelationForm::sideBoxText(bool sideA) const
{
    // Asks the box itself and not m_params, so it reports what was really set there, before any
    // eliding.
    return static_cast<RelationSideBox *>(sideA ? m_boxA : m_boxB)->shownText();
}

// Must be able to run at any time and repeatedly, also while the user is typing, so it may not
// reset anything the user is in the middle of.
void BookCharacterRelationForm::refresh()
{
    const bool saving = m_params.saving;
    m_header->setText(headerText());
    m_cancelLink->setEnabled(!saving);
    static_cast<RelationSideBox *>(m_boxA)->set(sideName(m_params.characterAId), !saving);
    static_cast<RelationSideBox *>(m_boxB)->set(sideName(m_params.characterBId), !saving);

    QString a = sideName(m_params.characterAId);
    QString b = sideName(m_params.characterBId);
    if (a.isEmpty()) a = QStringLiteral("未选择");
    if (b.isEmpty()) b = QStringLiteral("未选择");
    const auto name = [](const QString &n) {
        // Names are free text inside rich text: without escaping, "a<b" would be read as the start
        // of a tag. Both values go into one arg() call, so a name containing "%1" is taken
        // literally.
        return QStringLiteral("<span style=\"color:%1;font-weight:600\">%2</span>").arg(accentCss(), n.toHtmlEscaped());
    };
    m_directionAToB->setText(name(a) + QStringLiteral(" 对 ") + name(b) + QStringLiteral(" 的称谓"));
    m_directionBToA->setText(name(b) + QStringLiteral(" 对 ") + name(a) + QStringLiteral(" 的称谓"));

    // The texts in m_params are written only when the program set them. If generation 4 was shown
    // and a refresh comes with 4 again, the fields and their cursor stay untouched; with 5, as
    // after opening another relation, all three are overwritten.
    if (m_shownTextGeneration != m_params.textGeneration) {
        // Noted before the fields are set, so a refresh reached from within setText() would not
        // write them again.
        m_shownTextGeneration = m_params.textGeneration;
        m_aToB->setText(m_params.aToBLabel);
        m_bToA->setText(m_params.bToALabel);
        m_description->setText(m_params.description);
    }
    // Locked during a save, so the fields can't drift from the texts being stored.
    for (CharacterTextField *field : {m_aToB, m_bToA, m_description}) field->setEnabled(!saving);

    // The buttons show their inactive look from the start, so they are made afresh.
    while (QLayoutItem *item = m_actions->takeAt(0)) {
        // Spacers and the stretch have no widget, only an item to delete. A widget is hidden at
        // once, as it would otherwise stay visible until the event loop deletes it, and the
        // deletion is deferred because this refresh may have been started by a click on that very
        // button.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // takeAt() gives the item to the caller, and deleting it does not delete the widget it
        // held.
        delete item;
    }
    // The old link is on its way out, so the pointer is cleared; it stays null for a new relation,
    // which has nothing to delete.
    m_deleteLink = nullptr;
    if (m_params.isEditing) {
        auto *remove = new CharacterLinkButton({.text = QStringLiteral("删除关系"),
                                                .color = &ThemeUtil::errorColor,
                                                .hoverColor = &ThemeUtil::errorColor,
                                                .onTap = [this] {
                                                    const auto callback = m_params.onDelete;
                                                    if (!m_params.saving && callback) callback();
                                                }},
                                               this);
        remove->setEnabled(!saving);
        m_deleteLink = remove;
        m_actions->addWidget(remove);
    }
    // Keeps the delete link at the left edge and pushes cancel and save to the right; without a
    // delete link the two stay in the same place.
    m_actions->addStretch(1);
    // Captured by value, so a click does not depend on m_params staying unchanged while the
    // callback runs. The copies don't go stale, since each setParams() makes the buttons again.
    const auto cancel = m_params.onCancel;
    const auto save = m_params.onSave;
    auto *cancelButton = new CharacterDialogButton(
        {.text = QStringLiteral("取消"), .onTap = saving ? std::function<void()>() : [cancel] {
             if (cancel) cancel();
         }},
        this);
    cancelButton->setObjectName(QStringLiteral("relationFormCancel"));
    auto *saveButton = new CharacterDialogButton(
        {.text = m_params.isEditing ? QStringLiteral("保存修改") : QStringLiteral("保存关系"),
         .onTap = saving ? std::function<void()>() : [save] {
             if (save) save();
         },
         .primary = true,
         .width = 88},
        this);
    saveButton->setObjectName(QStringLiteral("relationFormSave"));
    m_cancelButton = cancelButton;
    m_saveButton = saveButton;
    m_actions->addWidget(cancelButton);
    m_actions->addSpacing(10);
    m_actions->addWidget(saveButton);
}
