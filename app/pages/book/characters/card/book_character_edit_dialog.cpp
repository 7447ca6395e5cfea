/*
 * Builds the character card dialog and keeps it in step with its logic object. show() makes the
 * logic and wraps a CharacterEditBody in a dialog frame; openForBook() first reads the outlines,
 * groups and characters that the logic's request needs. The body draws either a read-only page or
 * an editor from the logic's current state, the controls write changes back into the logic, and
 * its onChanged callback makes the body draw itself again. Widgets therefore hold no state of
 * their own that must outlive a redraw. The dialog tag ties the parts together: it closes the
 * card, prefixes the tags of nested dialogs and is the key under which openLogic() and openPart()
 * find an open body.
 */
#include "pages/book/characters/card/book_character_edit_dialog.h"

#include "core/async.h"
#include "core/locator.h"
#include "data/local/mapper/tb_book_character.h"
#include "data/local/mapper/tb_chapter.h"
#include "pages/book/bars/editor_activity_region.h"
#include "pages/book/catalogue/book_menu_logic.h"
#include "pages/book/characters/appearance/book_character_appearance_dialog.h"
#include "pages/book/characters/card/book_character_pickers.h"
#include "pages/book/characters/card/character_attribute_structure_actions.h"
#include "pages/book/characters/relations/book_character_relation_dialog.h"
#include "pages/book/characters/relations/book_character_relation_list_panel.h"
#include "pages/book/characters/card/character_profile_content.h"
#include "pages/book/characters/character_single_field_dialog.h"
#include "utils/character/character_copy.h"
#include "utils/log_util.h"
#include "utils/theme_util.h"
#include "widget/character/character_dialog_kit.h"
#include "widget/custom_switch.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/hud_util.h"
#include "widget/mouse_hover.h"
#include "widget/overflow_tooltip_text.h"
#include "widget/svg_asset_widget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Declared ahead because the registry below stores pointers to the body, while the class itself is
// defined further down and registers itself in its constructor.
class CharacterEditBody;

// Maps a dialog tag to the body that was last built for it. The QPointer turns null when Qt
// destroys the widget, so an entry can outlast its body and a found key does not prove an open
// card: readers must test the pointer as well.
QHash<QString, QPointer<CharacterEditBody>> &openBodies()
{
    // A function-local static is constructed on first use, so it does not depend on the
    // initialisation order of globals in other translation units.
    static QHash<QString, QPointer<CharacterEditBody>> bodies;
    return bodies;
}

// Writes the colour as #AARRGGBB, which Qt style sheets read with the alpha first. Plain name()
// would drop the alpha and turn translucent theme colours opaque. Black at alpha 0.25 becomes
// #40000000.
QString cssOf(const QColor &c) { return c.name(QColor::HexArgb); }

// Starts the toast without waiting for it, so it can be called from ordinary functions; the
// constructor also hands it to the logic as its onToast callback.
void editToast(const QString &text)
{
    core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("BookCharacterEditDialog.toast"));
}

// Scales the alpha the theme colour already has instead of replacing it: an opaque placeholder
// colour ends at 0.2, one at 0.5 ends at 0.1.
QColor faintFill()
{
    QColor fill = ThemeUtil::placeholderColor();
    fill.setAlphaF(fill.alphaF() * 0.2);
    return fill;
}

// Makes a label without a parent; the layout it is added to gives it one. The transparent
// background lets the hover fill of the surrounding row show through.
QLabel *plainLabel(const QString &text, int px, const QColor &colour, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text);
    // Names, tags and titles come from the user. Without this QLabel guesses the format, and text
    // that looks like markup, such as <b>Li</b>, would be rendered instead of shown as typed.
    label->setTextFormat(Qt::PlainText);
    label->setFont(ThemeUtil::uiFont(px, weight));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent").arg(cssOf(colour)));
    return label;
}

// Reads a text member leniently: a missing key and a value of another type, such as the number 5,
// both give an empty string, where get<std::string>() on a non-string would throw. Callers can't
// tell absent from empty.
QString jsonString(const core::Json &item, const char *key)
{
    const auto it = item.find(key);
    if (it == item.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// A row 48 high: a title at the left, a muted value and an arrow at the right.
MouseHover *linkRow(const QString &title, const QString &value, std::function<void()> onTap)
{
    // The builder receives the hover state and returns a fresh widget for it, so it captures title
    // and value by copy and reads the theme colours at the time it runs.
    auto *row = new MouseHover({.cursor = Qt::PointingHandCursor,
                                .builder = [title, value](MouseHover *, bool hovering) -> QWidget * {
                                    auto *w = new QWidget;
                                    w->setObjectName(QStringLiteral("linkRowFill"));
                                    // A plain QWidget needs this attribute to paint the border and
                                    // background of its style sheet. The sheet selects by object
                                    // name so that the bottom border isn't inherited by the labels
                                    // and the arrow inside.
                                    w->setAttribute(Qt::WA_StyledBackground);
                                    w->setStyleSheet(QStringLiteral("#linkRowFill{background:%1;border-bottom:1px solid %2}")
                                                         .arg(hovering ? cssOf(ThemeUtil::pageBgColor()) : QStringLiteral("transparent"),
                                                              cssOf(ThemeUtil::containerSeparatorColor())));
                                    auto *line = new QHBoxLayout(w);
                                    line->setContentsMargins(4, 0, 4, 0);
                                    line->setSpacing(6);
                                    line->addWidget(plainLabel(title, 13, ThemeUtil::titleColor(), QFont::Medium));
                                    line->addStretch(1);
                                    auto *shown = plainLabel(value, 11, ThemeUtil::mutedTextColor());
                                    shown->setObjectName(QStringLiteral("linkRowValue"));
                                    line->addWidget(shown);
                                    line->addWidget(new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/arrow_right.svg"),
                                                                        .width = 11,
                                                                        .color = ThemeUtil::mutedTextColor()}));
                                    return w;
                                },
                                .onTap = [onTap](MouseHover *, QPoint) {
                                    if (onTap) onTap();
                                }});
    // The title doubles as the object name, so a row can be looked up by the text it shows; two
    // rows with one title under the same body would be indistinguishable to findChild.
    row->setObjectName(title);
    row->setAccessibleName(title);
    row->setFixedHeight(48);
    return row;
}

// The drop-down box of the group and outline choosers.
MouseHover *dropBox(const QString &objectName, const QString &text, bool placeholder, std::function<void()> onTap)
{
    // The placeholder flag changes only the text colour. The caller still supplies the words to
    // show for an empty choice, as the group chooser does when no group is set.
    auto *box = new MouseHover({.cursor = Qt::PointingHandCursor,
                                .builder = [text, placeholder](MouseHover *, bool hovering) -> QWidget * {
                                    auto *w = new QWidget;
                                    w->setObjectName(QStringLiteral("dropBoxFill"));
                                    w->setAttribute(Qt::WA_StyledBackground);
                                    w->setStyleSheet(QStringLiteral("#dropBoxFill{background:%1;border-radius:8px}")
                                                         .arg(cssOf(hovering ? ThemeUtil::pageBgColor() : faintFill())));
                                    auto *line = new QHBoxLayout(w);
                                    line->setContentsMargins(12, 0, 12, 0);
                                    auto *label = plainLabel(text, 14, placeholder ? ThemeUtil::placeholderColor() : ThemeUtil::titleColor());
                                    label->setObjectName(QStringLiteral("dropBoxText"));
                                    // The stretch factor gives the label the spare width, which
                                    // pushes the arrow to the right edge.
                                    line->addWidget(label, 1);
                                    line->addWidget(new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/arrow_down.svg"),
                                                                        .width = 12,
                                                                        .color = ThemeUtil::placeholderColor()}));
                                    return w;
                                },
                                .onTap = [onTap](MouseHover *, QPoint) {
                                    if (onTap) onTap();
                                }});
    box->setObjectName(objectName);
    box->setAccessibleName(text);
    box->setFixedHeight(43);
    return box;
}

// "添加…": a plus-in-circle icon and the label, muted until hovered.
MouseHover *addButton(const QString &label, std::function<void()> onTap)
{
    // The colour is chosen once per build and given to both icon and text, so the two change
    // together on hover.
    auto *button = new MouseHover({.cursor = Qt::PointingHandCursor,
                                   .builder = [label](MouseHover *, bool hovering) -> QWidget * {
                                       const QColor colour = hovering ? ThemeUtil::titleColor() : ThemeUtil::mutedTextColor();
                                       auto *w = new QWidget;
                                       auto *line = new QHBoxLayout(w);
                                       line->setContentsMargins(0, 0, 0, 0);
                                       line->setSpacing(5);
                                       line->addWidget(new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/add_circle_stroke.svg"),
                                                                           .width = 15,
                                                                           .color = colour}));
                                       line->addWidget(plainLabel(label, 12, colour));
                                       line->addStretch(1);
                                       return w;
                                   },
                                   .onTap = [onTap](MouseHover *, QPoint) {
                                       if (onTap) onTap();
                                   }});
    button->setObjectName(label);
    button->setAccessibleName(label);
    button->setFixedHeight(36);
    return button;
}

// Makes a bare × that turns to the error colour on hover. The object name comes from the caller
// because a page holds several of these, for example aliasRemove0 and attributeRemove0.
MouseHover *removeButton(const QString &objectName, std::function<void()> onTap)
{
    auto *button = new MouseHover({.cursor = Qt::PointingHandCursor,
                                   .builder = [](MouseHover *, bool hovering) -> QWidget * {
                                       return new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/close.svg"),
                                                                  .width = 10,
                                                                  .color = hovering ? ThemeUtil::errorColor()
                                                                                    : ThemeUtil::mutedTextColor()});
                                   },
                                   .onTap = [onTap](MouseHover *, QPoint) {
                                       if (onTap) onTap();
                                   }});
    button->setObjectName(objectName);
    button->setAccessibleName(QStringLiteral("删除"));
    // The icon is only 10 wide, but the 32 by 43 widget around it takes the click, which gives a
    // much larger target.
    button->setFixedSize(32, 43);
    return button;
}

// One palette swatch: a ring and a check mark when chosen, a soft shadow while hovered.
class ColourSwatch : public MouseHover {
public:
    // Takes a palette string and parses it once for painting. The callback is invoked without a
    // check, so it must not be empty: calling an empty std::function throws. Selection is fixed
    // for the life of the swatch; another choice appears when the body redraws and makes new
    // swatches.
    ColourSwatch(const QString &colour, bool selected, std::function<void()> onTap)
        : MouseHover({.cursor = Qt::PointingHandCursor, .onTap = [onTap](MouseHover *, QPoint) { onTap(); }}),
          m_colour(CharacterProfileContent::parseColor(colour)), m_selected(selected)
    {
        setObjectName(colour);
        setAccessibleName(selected ? QStringLiteral("当前颜色") : QStringLiteral("选择颜色"));
        setFixedSize(34, 34);
    }
    bool isSelected() const { return m_selected; }

protected:
    // The swatch passes no builder and paints itself, so a hover change has to ask for a repaint
    // explicitly.
    void hoverChanged() override { update(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 28 px circle inside the 34 px widget leaves 3 px on each side for the hover shadow.
        const QRectF circle(3, 3, 28, 28);
        if (hovering()) {
            QColor shade = m_colour;
            shade.setAlphaF(0.3);
            // Lays three translucent discs from the largest to the smallest, each shifted 1 px
            // down, so they overlap into a soft edge that is darkest near the swatch. With a base
            // alpha of 0.3 they get 0.3/4 = 0.075, 0.3/3 = 0.1 and 0.3/2 = 0.15. The opaque disc
            // drawn afterwards covers their middle.
            for (int i = 3; i >= 1; --i) {
                QColor ring = shade;
                ring.setAlphaF(shade.alphaF() / (i + 1));
                p.setPen(Qt::NoPen);
                p.setBrush(ring);
                p.drawEllipse(circle.adjusted(-i, -i + 1, i, i + 1));
            }
        }
        p.setPen(m_selected ? QPen(ThemeUtil::titleColor(), 2) : Qt::NoPen);
        p.setBrush(m_colour);
        // Qt centres the pen on the outline, so the 2 px ring reaches 1 px beyond the shape.
        // Shrinking the disc to 26 px keeps the ring within the 28 px circle.
        p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        if (m_selected) {
            QPen check(Qt::white, 2);
            check.setCapStyle(Qt::RoundCap);
            p.setPen(check);
            const QPointF c = circle.center();
            // The centre is (17, 17), so the tick runs from (12, 17) through (15.5, 20.5) to (22,
            // 13.5). It comes last because the disc would otherwise hide it.
            p.drawPolyline(QPolygonF{c + QPointF(-5, 0), c + QPointF(-1.5, 3.5), c + QPointF(5, -3.5)});
        }
    }

private:
    QColor m_colour;
    bool m_selected;
};

// A tag chip of the editor: the text and a ×; a click removes the tag.
MouseHover *tagChip(const QString &tag, std::function<void()> onTap)
{
    // The whole chip is the click target, not just the ×. The callback is called unchecked and so
    // must be set.
    auto *chip = new MouseHover({.cursor = Qt::PointingHandCursor,
                                 .builder = [tag](MouseHover *, bool hovering) -> QWidget * {
                                     auto *w = new QWidget;
                                     w->setObjectName(QStringLiteral("tagChipFill"));
                                     w->setAttribute(Qt::WA_StyledBackground);
                                     w->setStyleSheet(QStringLiteral("#tagChipFill{background:%1;border-radius:14px}")
                                                          .arg(cssOf(hovering ? ThemeUtil::containerSeparatorColor() : ThemeUtil::pageBgColor())));
                                     auto *line = new QHBoxLayout(w);
                                     line->setContentsMargins(10, 0, 8, 0);
                                     line->setSpacing(4);
                                     line->addWidget(plainLabel(tag, 11, ThemeUtil::titleColor()));
                                     line->addWidget(new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/close.svg"),
                                                                         .width = 8,
                                                                         .color = ThemeUtil::mutedTextColor()}));
                                     return w;
                                 },
                                 .onTap = [onTap](MouseHover *, QPoint) { onTap(); }});
    // The prefix keeps a tag's text from colliding with another object name, such as a tag that is
    // spelled like one of the buttons.
    chip->setObjectName(QStringLiteral("tag:") + tag);
    chip->setAccessibleName(tag);
    const QFontMetrics metrics(ThemeUtil::uiFont(11));
    // The fixed width has to repeat the builder's layout: margins 10 and 8, spacing 4, icon 8,
    // plus 2 px to spare. Text 33 px wide gives 33 + 32 = 65. Changing the margins, the icon or
    // the font size in the builder means changing this sum and the metrics above with it, or the
    // text is cut.
    chip->setFixedSize(metrics.horizontalAdvance(tag) + 10 + 8 + 4 + 8 + 2, 28);
    return chip;
}

// Shows a question with a cancel and a confirm button under its own tag, on top of the card.
// Cancelling only closes the question; onConfirm runs after a confirmed question has closed, so it
// may itself close the card or open something else. With danger set, the confirm button takes the
// danger style in place of the primary one.
void showConfirm(const QString &tag, const QString &title, const QString &text, int width, const QString &confirmText,
                 bool danger, std::function<void()> onConfirm)
{
    // Captures by value because the builder and the button callbacks can run after showConfirm()
    // has returned and its reference parameters are gone.
    auto builder = [=](const DialogHandle &) -> QWidget * {
        auto *body = new ParagraphWidget({.text = text, .pixelSize = 14, .lineHeight = 1.5, .color = &ThemeUtil::mutedTextColor},
                                         width - 60);
        auto *cancel = new CharacterDialogButton({.text = QStringLiteral("取消"), .onTap = [tag] {
                                                      core::spawnDetached(DialogLayer::dismiss(tag),
                                                                          QStringLiteral("BookCharacterEditDialog.cancelConfirm"));
                                                  }});
        auto *confirm = new CharacterDialogButton({.text = confirmText,
                                                   .onTap = [tag, onConfirm] {
                                                       // The coroutine lambda captures nothing and takes
                                                       // what it needs as parameters. Parameters are copied
                                                       // into the coroutine frame, whereas captures live in
                                                       // the lambda object, which is gone once this handler
                                                       // returns while the coroutine is still suspended.
                                                       // The other coroutine lambdas here follow the same
                                                       // rule.
                                                       auto run = [](QString tag, std::function<void()> then) -> QCoro::Task<> {
                                                           QCoro::Task<> closing = DialogLayer::dismiss(tag);
                                                           co_await std::move(closing);
                                                           if (then) then();
                                                       };
                                                       core::spawnDetached(run(tag, onConfirm),
                                                                           QStringLiteral("BookCharacterEditDialog.confirm"));
                                                   },
                                                   .primary = !danger,
                                                   .danger = danger});
        confirm->setObjectName(QStringLiteral("confirmButton"));
        return CharacterDialogFrame::create(
            {.tag = tag, .title = title, .body = body, .actions = {cancel, confirm}, .fit = {.width = width, .maxHeight = 260}});
    };
    QColor mask(0, 0, 0);
    mask.setAlphaF(0.25);
    // A click on the mask doesn't dismiss the question, so the user has to choose one of the
    // buttons.
    DialogLayer::show({.builder = builder, .maskColor = mask, .tag = tag, .clickMaskDismiss = false});
}

// The content of the card: a scrolling page above a fixed row of buttons. It shares ownership of
// the logic, draws from it and closes it on destruction. The page and the buttons are thrown away
// and made anew on each rebuild(), so a pointer to one of them must not be kept across a change.
class CharacterEditBody : public QWidget {
public:
    explicit CharacterEditBody(std::shared_ptr<BookCharacterEditDialogLogic> logic) : m_logic(std::move(logic))
    {
        setObjectName(QStringLiteral("characterEditBody"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
        CharacterPaintedRowList::thinScrollBar(m_scroll);
        column->addWidget(m_scroll, 1);
        m_actions = new QWidget(this);
        m_actionRow = new QHBoxLayout(m_actions);
        m_actionRow->setContentsMargins(0, 15, 0, 15);
        m_actionRow->setSpacing(10);
        column->addWidget(m_actions);
        // Makes the card reachable by tag. A second body with the same tag replaces the first in
        // the registry.
        openBodies().insert(m_logic->tag(), this);

        // The logic can outlive this widget, since running saves and the dialog's builder hold it
        // too. The QPointer makes a late change notification do nothing instead of touching a
        // destroyed body.
        QPointer<CharacterEditBody> guard(this);
        m_logic->onChanged = [guard] {
            if (guard) guard->rebuild();
        };
        m_logic->onToast = editToast;
        // Comes after both callbacks are set, so a change or message raised while starting isn't
        // lost. The rebuild() that follows fills the page even if start() reports nothing.
        m_logic->start();
        rebuild();
    }
    // Marks the logic closed even when others still own it. rebuild() and the code that resumes
    // after reading the characters check that mark before going on.
    ~CharacterEditBody() override { m_logic->close(); }

    std::shared_ptr<BookCharacterEditDialogLogic> logic() const { return m_logic; }

    // Draws the whole card again from the logic's state. It may run at any time after a change;
    // text being edited survives because each field writes its content to the logic as it changes
    // and the new field starts from there.
    void rebuild()
    {
        if (m_logic->isClosed()) return;
        // The frame is made once with the title of that moment, so later titles have to be pushed
        // into it. During the constructor's own rebuild() the body has no parent yet, no frame is
        // found and the title given to the frame by show() stands.
        if (auto *frame = findFrame()) {
            if (auto *title = dynamic_cast<OverflowTooltipText *>(frame->titleWidget())) title->setText(m_logic->title());
        }
        QWidget *content = m_logic->mode() == BookCharacterEditDialogLogic::Mode::details ? detailsBody() : editBody();
        // Remembers the position before the old page is taken out, so removing an alias far down
        // the page doesn't throw the user back to the top. The scroll bar limits the restored
        // value to its range if the new page is shorter.
        const int scroll = m_scroll->verticalScrollBar() ? m_scroll->verticalScrollBar()->value() : 0;
        // takeWidget() hands ownership back to the caller. The old page is deleted later, not at
        // once, because this can run inside a click handler of one of its own widgets, and
        // deleting that widget there would pull it away under the running handler.
        if (QWidget *old = m_scroll->takeWidget()) old->deleteLater();
        m_scroll->setWidget(content);
        m_scroll->verticalScrollBar()->setValue(scroll);
        rebuildActions();
    }

private:
    // Walks up all ancestors instead of asking the direct parent, because show() puts a pause
    // scope between the body and the frame. Returns null while the body isn't placed in a frame.
    StandardDialogFrame *findFrame() const
    {
        for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
            if (auto *frame = dynamic_cast<StandardDialogFrame *>(w)) return frame;
        }
        return nullptr;
    }

    // For callbacks handed to widgets and nested dialogs. A strong pointer stored there would keep
    // the logic alive after the card is gone; with a weak one, a callback that comes too late
    // fails to lock and does nothing.
    std::weak_ptr<BookCharacterEditDialogLogic> weak() const { return m_logic; }

    // The background is set through the object name, so the transparent fill applies to the page
    // alone and isn't inherited by the controls on it.
    QWidget *page()
    {
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("characterEditPage"));
        w->setStyleSheet(QStringLiteral("#characterEditPage{background:transparent}"));
        return w;
    }

    void addLinks(QVBoxLayout *column)
    {
        column->addWidget(new CharacterDialogSectionTitle(QStringLiteral("角色联动")));
        const auto logic = weak();
        const QString tag = m_logic->tag();
        // Without a stored record there are no appearances to sum up, so this row is left out
        // while the relations row below is still added.
        if (const auto shown = m_logic->character()) {
            column->addWidget(linkRow(QStringLiteral("出场记录"),
                                      CharacterCopy::appearanceSummary(shown->mentionCount, shown->chapterCount,
                                                                       shown->characterScanStatus != 0),
                                      [logic, tag] {
                                          const auto self = logic.lock();
                                          // Reads the record again at the click instead of using
                                          // the one the row was built from, so the dialog gets the
                                          // logic's current data.
                                          if (!self || !self->character()) return;
                                          std::weak_ptr<BookCharacterEditDialogLogic> weakLogic = self;
                                          BookCharacterAppearanceDialog{.bookId = self->bookId(),
                                                                        .character = *self->character(),
                                                                        .parentTag = tag,
                                                                        .onChanged = [weakLogic](const BookCharacterEntity &counted) {
                                                                            // Feeds the recounted numbers back into the logic.
                                                                            // The appearance dialog gets only a weak pointer for
                                                                            // this, so it does not extend the life of the card's
                                                                            // logic.
                                                                            if (auto s = weakLogic.lock()) s->updateCounts(counted);
                                                                        }}
                                              .show();
                                      }));
        }
        column->addWidget(linkRow(QStringLiteral("角色关系"), QStringLiteral("查看与编辑角色关系"), [logic] {
            const auto self = logic.lock();
            if (!self) return;
            // Takes a weak pointer on purpose: reading the characters must not keep a closed
            // card's logic alive. The book id is passed separately so the read doesn't need the
            // logic at all.
            auto open = [](std::weak_ptr<BookCharacterEditDialogLogic> weak, QString bookId) -> QCoro::Task<> {
                QList<BookCharacterEntity> characters;
                try {
                    QCoro::Task<QList<BookCharacterEntity>> reading =
                        TBBookCharacter(WriterSession::capture()).findCharacterList(bookId, false, std::nullopt, false);
                    characters = co_await std::move(reading);
                } catch (const std::exception &error) {
                    // A failed read is logged and leaves the list empty; the relation dialog still
                    // opens, with no characters handed to it.
                    LogUtil::e(QStringLiteral("读取角色失败: bookId=%1, error=%2").arg(bookId, QString::fromUtf8(error.what())));
                }
                const auto still = weak.lock();
                // The card may have been closed while the read was running. Both tests are needed,
                // as the logic can still exist through another owner after the body has closed it.
                if (!still || still->isClosed()) co_return;
                BookCharacterRelationDialog::show(bookId, {}, characters);
            };
            core::spawnDetached(open(self, self->bookId()), QStringLiteral("BookCharacterEditDialog.relations"));
        }));
    }

    // The read-only page. It resolves the record's group and outline ids against the lists in the
    // logic and leaves the drawing to CharacterProfileContent.
    QWidget *detailsBody()
    {
        const BookCharacterEditDialogLogic &s = *m_logic;
        auto *w = page();
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 8, 8);
        column->setSpacing(0);
        const BookCharacterEntity record = s.character().value_or(BookCharacterEntity());
        QString groupName = QStringLiteral("未分组");
        for (const BookCharacterGroupEntity &g : s.groups()) {
            // An empty id must not match, and an id with no entry in the list falls through too,
            // so both cases show the text for "no group". The outline search below works the same
            // way.
            if (!record.groupId.isEmpty() && g.id == record.groupId) {
                groupName = g.name;
                break;
            }
        }
        std::optional<ChapterEntity> outline;
        for (const ChapterEntity &o : s.outlines()) {
            if (!record.outlineChapterId.isEmpty() && o.id.value() == record.outlineChapterId) {
                outline = o;
                break;
            }
        }
        CharacterProfileContent::Params params;
        params.character = record;
        params.groupName = groupName;
        params.outlineTitle = outline ? outline->title.value() : QStringLiteral("未绑定");
        // The callback is set only when the outline was found. It copies the chapter, since the
        // local variable ends with this method; capturing this works because the callback belongs
        // to a widget inside this body.
        if (outline) params.onOpenOutline = [this, o = *outline] { openOutline(o); };
        params.showOutline = params.showHighlightColor = params.showAliasMatch = true;
        auto *profile = new CharacterProfileContent(std::move(params));
        profile->setObjectName(QStringLiteral("characterProfile"));
        column->addWidget(profile);
        addLinks(column);
        column->addStretch(1);
        return w;
    }

    // Lays out a label and its field in two columns. A required field gets " *" after its label as
    // a sign only; nothing is checked here.
    QWidget *fieldRow(const QString &label, bool required, QWidget *field)
    {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(20);
        auto *name = plainLabel(required ? label + QStringLiteral(" *") : label, 14, ThemeUtil::titleColor(), QFont::Medium);
        // 96 for the label plus the spacing of 20 starts each field at 116. The attribute rows in
        // editBody() use the same two numbers, so change them together to keep the fields in one
        // line. The top margin of 13 lowers the label towards the text inside the field.
        name->setFixedWidth(96);
        name->setContentsMargins(0, 13, 0, 0);
        line->addWidget(name, 0, Qt::AlignTop);
        line->addWidget(field, 1);
        return row;
    }

    // The editor for a new or an existing character. The controls start from the logic's draft and
    // report each change to it at once; adding and choosing go through small nested dialogs, whose
    // tags are the card's tag plus a suffix so that several cards can't clash.
    QWidget *editBody()
    {
        const BookCharacterEditDialogLogic &s = *m_logic;
        const auto logic = weak();
        const QString tag = s.tag();
        auto *w = page();
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(0, 0, 8, 8);
        column->setSpacing(0);
        // A snapshot for this build: text fields made during a save are disabled, and become
        // usable again only through a later rebuild().
        const bool saving = s.isSaving();
        const auto save = [this] { save_(); };

        column->addWidget(new CharacterDialogSectionTitle(QStringLiteral("基本资料")));
        auto *name = new CharacterTextField({.text = s.name(),
                                             .label = QStringLiteral("角色名字"),
                                             .hintText = QStringLiteral("请输入角色名字"),
                                             .limit = CharacterTextLimit::name,
                                             .enabled = !saving,
                                             .onChanged = [logic](const QString &text) {
                                                 if (auto self = logic.lock()) self->setName(text);
                                             },
                                             .onSubmitted = [save](const QString &) { save(); }});
        name->setObjectName(QStringLiteral("characterNameField"));
        column->addWidget(fieldRow(QStringLiteral("角色名字"), true, name));
        column->addSpacing(15);
        auto *summary = new CharacterTextField({.text = s.summary(),
                                                .label = QStringLiteral("一句话简介"),
                                                .hintText = QStringLiteral("用一句话描述这个角色"),
                                                .limit = CharacterTextLimit::summary,
                                                .enabled = !saving,
                                                .onChanged = [logic](const QString &text) {
                                                    if (auto self = logic.lock()) self->setSummary(text);
                                                },
                                                .onSubmitted = [save](const QString &) { save(); }});
        summary->setObjectName(QStringLiteral("characterSummaryField"));
        column->addWidget(fieldRow(QStringLiteral("一句话简介"), false, summary));

        // Group.
        column->addWidget(new CharacterDialogSectionTitle(QStringLiteral("角色分组")));
        const QString groupName = s.groupName();
        column->addWidget(dropBox(QStringLiteral("characterGroupBox"), groupName.isEmpty() ? QStringLiteral("未分组") : groupName,
                                  groupName.isEmpty(), [logic, tag] {
                                      const auto self = logic.lock();
                                      if (!self) return;
                                      // The list and the selected id are read when the box is
                                      // clicked, so the chooser shows the logic's state at that
                                      // time and not that of the last redraw.
                                      BookCharacterGroupDialog{.tag = tag + QStringLiteral("-group-selector"),
                                                               .groups = self->groups(),
                                                               .selectedId = self->groupId(),
                                                               .onSelect = [logic](const QString &id) {
                                                                   if (auto s = logic.lock()) s->selectGroup(id);
                                                               },
                                                               .onCreate = [logic, tag] {
                                                                   CharacterSingleFieldDialog{
                                                                       .tag = tag + QStringLiteral("-create-group"),
                                                                       .title = QStringLiteral("新建分组"),
                                                                       .hintText = QStringLiteral("请输入分组名称"),
                                                                       .confirmText = QStringLiteral("创建并选择"),
                                                                       .label = QStringLiteral("分组名称"),
                                                                       .limit = CharacterTextLimit::groupName,
                                                                       .onConfirm = [logic](const QString &text) {
                                                                           if (auto s = logic.lock())
                                                                               core::spawnDetached(s->createGroup(text),
                                                                                                   QStringLiteral("BookCharacterEditDialog.group"));
                                                                       }}
                                                                       .show();
                                                               }}
                                          .show();
                                  }));

        // Aliases.
        column->addWidget(new CharacterDialogSectionTitle(QStringLiteral("别名"), QStringLiteral("别名可以单独设置是否参与正文识别。")));
        if (s.aliases().isEmpty()) column->addWidget(plainLabel(QStringLiteral("暂无别名"), 12, ThemeUtil::mutedTextColor()));
        for (int i = 0; i < s.aliases().size(); ++i) {
            const core::Json &alias = s.aliases()[i];
            const auto match = alias.find("enableMatch");
            // Matching is on unless the alias explicitly says false. A missing key or a value of
            // another type counts as on: {"name":"A"} and {"enableMatch":0} give true,
            // {"enableMatch":false} gives false.
            const bool on = !(match != alias.end() && match->is_boolean() && !match->get<bool>());
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("aliasRow%1").arg(i));
            row->setFixedHeight(48);
            row->setAttribute(Qt::WA_StyledBackground);
            // The index is part of the selector, so the first row's sheet addresses #aliasRow0 and
            // its border isn't repeated on the labels and the switch within the row.
            row->setStyleSheet(QStringLiteral("#aliasRow%1{border-bottom:1px solid %2}").arg(i).arg(cssOf(ThemeUtil::containerSeparatorColor())));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(10);
            auto *texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto *aliasName = plainLabel(jsonString(alias, "name"), 13, ThemeUtil::titleColor());
            // An explicit minimum overrides the label's own, which is the full text width. A long
            // alias can then be squeezed instead of pushing the switch and the × out of the row.
            aliasName->setMinimumWidth(20);
            texts->addWidget(aliasName);
            texts->addWidget(plainLabel(on ? QStringLiteral("参与正文识别") : QStringLiteral("不参与正文识别"), 10,
                                        ThemeUtil::mutedTextColor()));
            line->addLayout(texts, 1);
            // The switch and the × identify their alias by its position at the time of this build.
            // After a removal the positions shift, so the rows must be rebuilt before another
            // index is used.
            auto *toggle = new CustomSwitch({.value = on, .onChanged = [logic, i](bool value) {
                                                 if (auto self = logic.lock()) self->setAliasMatch(i, value);
                                             }});
            toggle->setObjectName(QStringLiteral("aliasSwitch%1").arg(i));
            line->addWidget(toggle);
            line->addWidget(removeButton(QStringLiteral("aliasRemove%1").arg(i), [logic, i] {
                if (auto self = logic.lock()) self->removeAlias(i);
            }));
            column->addWidget(row);
        }
        column->addWidget(addButton(QStringLiteral("添加别名"), [logic, tag] {
            CharacterSingleFieldDialog{.tag = tag + QStringLiteral("-add-alias"),
                                       .title = QStringLiteral("添加别名"),
                                       .hintText = QStringLiteral("请输入角色别名"),
                                       .confirmText = QStringLiteral("添加"),
                                       .label = QStringLiteral("别名"),
                                       .limit = CharacterTextLimit::alias,
                                       .onConfirm = [logic](const QString &text) {
                                           if (auto self = logic.lock()) self->addAlias(text);
                                       }}
                .show();
        }));

        // Tags.
        column->addWidget(new CharacterDialogSectionTitle(QStringLiteral("自定义标签")));
        if (s.tags().isEmpty()) {
            column->addWidget(plainLabel(QStringLiteral("例如：主角、正派、反派、路人甲"), 12, ThemeUtil::mutedTextColor()));
        } else {
            auto *flow = new CharacterFlowBox(7, 7);
            flow->setObjectName(QStringLiteral("characterTagChips"));
            for (const QString &t : s.tags()) {
                // A tag is removed by its text, not by its position, so this callback doesn't
                // depend on the order of the list.
                flow->addItem(tagChip(t, [logic, t] {
                    if (auto self = logic.lock()) self->removeTag(t);
                }));
            }
            column->addWidget(flow);
        }
        column->addWidget(addButton(QStringLiteral("添加标签"), [logic, tag] {
            CharacterSingleFieldDialog{.tag = tag + QStringLiteral("-add-tag"),
                                       .title = QStringLiteral("添加标签"),
                                       .hintText = QStringLiteral("例如：主角、正派、反派、路人甲"),
                                       .confirmText = QStringLiteral("添加"),
                                       .label = QStringLiteral("自定义标签"),
                                       .limit = CharacterTextLimit::tag,
                                       .onConfirm = [logic](const QString &text) {
                                           if (auto self = logic.lock()) self->addTag(text);
                                       }}
                .show();
        }));

        // Attributes.
        std::function<void()> copyStructure;
        if (!s.attributes().isEmpty()) {
            copyStructure = [logic] {
                if (auto self = logic.lock())
                    core::spawnDetached(self->copyAttributeStructure(), QStringLiteral("BookCharacterEditDialog.copyStructure"));
            };
        }
        const std::function<void()> applyStructure = [logic] {
            if (auto self = logic.lock())
                core::spawnDetached(self->applyAttributeStructure(), QStringLiteral("BookCharacterEditDialog.applyStructure"));
        };
        column->addWidget(new CharacterDialogSectionTitle(QStringLiteral("自定义属性"), {},
                                                          new CharacterAttributeStructureActions(copyStructure, applyStructure)));
        if (s.attributes().isEmpty()) {
            column->addWidget(plainLabel(QStringLiteral("例如：介绍、性别、年龄、身高、体重"), 12, ThemeUtil::mutedTextColor()));
        }
        for (int i = 0; i < s.attributes().size(); ++i) {
            const core::Json &attribute = s.attributes()[i];
            const QString id = jsonString(attribute, "id");
            QString label = jsonString(attribute, "name");
            // The fallback keeps the label, the hint and the accessible text of the field from
            // being built around an empty name.
            if (label.isEmpty()) label = QStringLiteral("属性");
            auto *row = new QWidget;
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 4, 0, 4);
            line->setSpacing(0);
            auto *key = plainLabel(label, 14, ThemeUtil::titleColor(), QFont::Medium);
            key->setWordWrap(true);
            key->setFixedWidth(96);
            line->addWidget(key);
            line->addSpacing(20);
            // The value is read and written by attribute id, while the × beside it removes by
            // position. Only the removal depends on the list being unchanged since this build.
            auto *value = new CharacterTextField({.text = s.attributeValue(id),
                                                  .label = QStringLiteral("属性「%1」的内容").arg(label),
                                                  .hintText = QStringLiteral("请输入") + label,
                                                  .limit = CharacterTextLimit::attributeValue,
                                                  .enabled = !saving,
                                                  .keepOverLimitOriginal = true,
                                                  .showCounter = false,
                                                  .onChanged = [logic, id](const QString &text) {
                                                      if (auto self = logic.lock()) self->setAttributeValue(id, text);
                                                  }});
            // With the id in the name, openPart() can reach a certain attribute's field, whatever
            // its position is.
            value->setObjectName(QStringLiteral("attribute:") + id);
            line->addWidget(value, 1);
            line->addWidget(removeButton(QStringLiteral("attributeRemove%1").arg(i), [logic, i] {
                if (auto self = logic.lock()) self->removeAttribute(i);
            }));
            column->addWidget(row);
        }
        column->addWidget(addButton(QStringLiteral("添加属性"), [logic, tag] {
            CharacterSingleFieldDialog{.tag = tag + QStringLiteral("-add-attribute"),
                                       .title = QStringLiteral("添加属性"),
                                       .hintText = QStringLiteral("请输入属性名称"),
                                       .confirmText = QStringLiteral("添加"),
                                       .label = QStringLiteral("属性名称"),
                                       .limit = CharacterTextLimit::attributeName,
                                       .onConfirm = [logic](const QString &text) {
                                           if (auto self = logic.lock()) self->addAttribute(text);
                                       }}
                .show();
        }));

        // Outline.
        column->addWidget(new CharacterDialogSectionTitle(QStringLiteral("角色设定大纲"),
                                                          QStringLiteral("可选择绑定；仅作为角色长篇描述或笔记。")));
        // Shared by the drop-down box of an unbound character and the change button of a bound
        // one, so both open the same chooser. It offers availableOutlines(), not the full
        // outlines() list that the read-only page searches.
        const auto pickOutline = [logic, tag] {
            const auto self = logic.lock();
            if (!self) return;
            BookCharacterOutlineDialog{.tag = tag + QStringLiteral("-outline-selector"),
                                       .outlines = self->availableOutlines(),
                                       .selectedId = self->outlineChapterId(),
                                       .onSelect = [logic](const QString &id) {
                                           if (auto s = logic.lock()) s->selectOutline(id);
                                       },
                                       .onCreate = [logic, tag] {
                                           CharacterSingleFieldDialog{.tag = tag + QStringLiteral("-create-outline"),
                                                                      .title = QStringLiteral("新建角色设定大纲"),
                                                                      .hintText = QStringLiteral("请输入角色设定大纲标题"),
                                                                      .confirmText = QStringLiteral("创建并绑定"),
                                                                      .label = QStringLiteral("大纲标题"),
                                                                      .limit = CharacterTextLimit::outlineTitle,
                                                                      .onConfirm = [logic](const QString &text) {
                                                                          if (auto s = logic.lock())
                                                                              core::spawnDetached(s->createOutline(text),
                                                                                                  QStringLiteral("BookCharacterEditDialog.outline"));
                                                                      }}
                                               .show();
                                       }}
                .show();
        };
        if (const auto outline = s.selectedOutline()) {
            // A copy for the link's callback, which runs long after the local optional is gone.
            const ChapterEntity chosen = *outline;
            column->addWidget(linkRow(QStringLiteral("角色设定大纲"), chosen.title.value(), [this, chosen] { openOutline(chosen); }));
            auto *change = new CharacterLinkButton({.text = QStringLiteral("更换或解除绑定"), .weight = QFont::Medium, .onTap = pickOutline});
            change->setFixedHeight(38);
            auto *line = new QHBoxLayout;
            line->addStretch(1);
            line->addWidget(change);
            column->addLayout(line);
        } else {
            column->addWidget(dropBox(QStringLiteral("characterOutlineBox"), QStringLiteral("未绑定"), true, pickOutline));
        }

        // Colour.
        column->addWidget(new CharacterDialogSectionTitle(QStringLiteral("正文高亮颜色")));
        // Each swatch already has 3 px of empty margin around its circle, 6 px between two
        // neighbours. Taking that off leaves spacings of 4 and 2, so the visible gaps between
        // circles are 10 and 8.
        auto *swatches = new CharacterFlowBox(10 - 6, 8 - 6);
        swatches->setObjectName(QStringLiteral("characterColourSwatches"));
        for (const QString &colour : BookCharacterEditDialogLogic::palette()) {
            // The comparison is on the exact text, including case. A stored colour that isn't
            // written as in the palette leaves all swatches unmarked.
            swatches->addItem(new ColourSwatch(colour, colour == s.color(), [logic, colour] {
                if (auto self = logic.lock()) self->selectColor(colour);
            }));
        }
        column->addWidget(swatches);

        // A character still being created has no saved record to link to, so the section appears
        // only for an existing one.
        if (!s.isCreating()) addLinks(column);
        column->addStretch(1);
        return w;
    }

    // Replaces the buttons to suit the mode: close and edit for the read-only page, cancel and
    // save for the editor, with delete added at the left only when an existing character is
    // edited.
    void rebuildActions()
    {
        // takeAt() passes the layout item to the caller but not the widget in it, so the two are
        // freed separately. Stretches have no widget, hence the test.
        while (QLayoutItem *item = m_actionRow->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                // deleteLater() waits for the event loop, and until then the old button would stay
                // visible over the new ones. It can't be deleted at once because its own click may
                // have led here.
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        const auto logic = weak();
        const QString tag = m_logic->tag();
        using Mode = BookCharacterEditDialogLogic::Mode;
        const Mode mode = m_logic->mode();
        if (mode == Mode::details) {
            m_actionRow->addStretch(1);
            auto *close = new CharacterDialogButton({.text = QStringLiteral("关闭"), .onTap = [tag] {
                                                         core::spawnDetached(DialogLayer::dismiss(tag),
                                                                             QStringLiteral("BookCharacterEditDialog.close"));
                                                     }});
            close->setObjectName(QStringLiteral("characterClose"));
            auto *edit = new CharacterDialogButton({.text = QStringLiteral("编辑角色"), .onTap = [logic] {
                                                        if (auto self = logic.lock()) self->beginEditing();
                                                    },
                                                    .primary = true});
            edit->setObjectName(QStringLiteral("characterEdit"));
            m_actionRow->addWidget(close);
            m_actionRow->addWidget(edit);
            return;
        }
        if (mode == Mode::edit) {
            auto *remove = new CharacterLinkButton({.text = QStringLiteral("删除角色"),
                                                    .pixelSize = 12,
                                                    .color = &ThemeUtil::errorColor,
                                                    .hoverColor = &ThemeUtil::errorColor,
                                                    .onTap = [this] { confirmDelete(); }});
            remove->setFixedSize(76, 30);
            m_actionRow->addWidget(remove);
        }
        m_actionRow->addStretch(1);
        const bool saving = m_logic->isSaving();
        auto *cancel = new CharacterDialogButton({.text = mode == Mode::create ? QStringLiteral("取消") : QStringLiteral("取消编辑"),
                                                  .onTap = [logic, tag] {
                                                      const auto self = logic.lock();
                                                      // The logic decides whether cancelling ends the
                                                      // dialog: it closes only when cancelEditing()
                                                      // returns true, and stays open otherwise.
                                                      if (self && self->cancelEditing()) {
                                                          core::spawnDetached(DialogLayer::dismiss(tag),
                                                                              QStringLiteral("BookCharacterEditDialog.cancel"));
                                                      }
                                                  }});
        cancel->setObjectName(QStringLiteral("characterCancel"));
        auto *saveButton = new CharacterDialogButton({.text = saving ? QStringLiteral("保存中") : QStringLiteral("保存"),
                                                      .onTap = saving ? std::function<void()>() : [this] { save_(); },
                                                      .primary = true});
        saveButton->setObjectName(QStringLiteral("characterSave"));
        m_actionRow->addWidget(cancel);
        m_actionRow->addWidget(saveButton);
    }

    // Saves and then closes the card. When persistCharacter() returns false the dialog stays open
    // with the draft untouched by this method.
    void save_()
    {
        // Takes a strong pointer, unlike the widget callbacks: the logic must last until the save
        // has finished, even if the body is destroyed meanwhile.
        auto run = [](std::shared_ptr<BookCharacterEditDialogLogic> logic) -> QCoro::Task<> {
            QCoro::Task<bool> saving = logic->persistCharacter();
            if (!co_await std::move(saving)) co_return;
            QCoro::Task<> closing = DialogLayer::dismiss(logic->tag());
            co_await std::move(closing);
        };
        core::spawnDetached(run(m_logic), QStringLiteral("BookCharacterEditDialog.save"));
    }

    // Asks first, then moves the character to the trash and closes the card. The question has its
    // own tag, so the card stays open beneath it and cancelling returns to it.
    void confirmDelete()
    {
        const auto logic = weak();
        const QString tag = m_logic->tag();
        showConfirm(tag + QStringLiteral("-delete-confirm"), QStringLiteral("删除角色"),
                    QStringLiteral("删除后角色会进入回收站，正文和绑定的角色设定大纲不会被删除。"), 350, QStringLiteral("删除"), true,
                    [logic, tag] {
                        auto run = [](std::shared_ptr<BookCharacterEditDialogLogic> self, QString tag) -> QCoro::Task<> {
                            QCoro::Task<bool> moving = self->moveToTrash();
                            // A failed move keeps the card open (it said so).
                            if (!co_await std::move(moving)) co_return;
                            QCoro::Task<> closing = DialogLayer::dismiss(tag);
                            co_await std::move(closing);
                        };
                        // The weak pointer is locked only after the confirmation. From then on the
                        // coroutine holds the logic strongly until the move is done; if the card's
                        // logic has gone by then, nothing is deleted.
                        if (auto self = logic.lock()) core::spawnDetached(run(self, tag), QStringLiteral("BookCharacterEditDialog.delete"));
                    });
    }

    // Leaves the card for the outline's text. For an existing character the card closes and the
    // chapter opens; for one being created, the user is asked to save first, and declining leaves
    // everything as it was.
    void openOutline(const ChapterEntity &outline)
    {
        const auto logic = weak();
        const QString tag = m_logic->tag();
        // Closes the card before opening the chapter, then opens it only if a BookMenuLogic is
        // registered. The test comes after the wait, since the registration could change during
        // it. Tag and chapter are taken by value so they last across both waits.
        auto openInPane = [](QString tag, ChapterEntity outline) -> QCoro::Task<> {
            QCoro::Task<> closing = DialogLayer::dismiss(tag);
            co_await std::move(closing);
            if (!Get::isRegistered<BookMenuLogic>()) co_return;
            QCoro::Task<> opening = Get::find<BookMenuLogic>()->openChapterInNewPane(outline);
            co_await std::move(opening);
        };
        if (!m_logic->isCreating()) {
            core::spawnDetached(openInPane(tag, outline), QStringLiteral("BookCharacterEditDialog.openOutline"));
            return;
        }
        showConfirm(tag + QStringLiteral("-save-before-open-outline"), QStringLiteral("保存角色"),
                    QStringLiteral("当前角色还未保存，保存后才可前往大纲编辑。是否现在保存？"), 360, QStringLiteral("保存"), false,
                    [logic, tag, outline, openInPane] {
                        // The steps are strictly in order: save, close the card, open the chapter.
                        // A failed save ends the chain, so the card stays open and the new
                        // character's input isn't lost. The opening lambda is passed in as a
                        // parameter for the same lifetime reason as the other values.
                        auto run = [](std::shared_ptr<BookCharacterEditDialogLogic> self, QString tag, ChapterEntity outline,
                                      decltype(openInPane) then) -> QCoro::Task<> {
                            QCoro::Task<bool> saving = self->persistCharacter();
                            if (!co_await std::move(saving)) co_return;
                            QCoro::Task<> opening = then(tag, outline);
                            co_await std::move(opening);
                        };
                        if (auto self = logic.lock())
                            core::spawnDetached(run(self, tag, outline, openInPane), QStringLiteral("BookCharacterEditDialog.saveOutline"));
                    });
    }

    // Shared with the dialog's builder and with running saves. Destroying the body closes the
    // logic but frees it only if no other owner is left.
    std::shared_ptr<BookCharacterEditDialogLogic> m_logic;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_actions = nullptr;
    // The layout of m_actions. It stays for the life of the body, while the buttons in it are
    // replaced by rebuildActions().
    QHBoxLayout *m_actionRow = nullptr;
};

} // namespace

// Makes the logic first because its tag and title are needed for the dialog. The builder owns the
// logic strongly, so it exists before and independently of the body that will use it.
DialogHandle BookCharacterEditDialog::show() const
{
    auto logic = std::make_shared<BookCharacterEditDialogLogic>(request);
    const QString tag = logic->tag();
    auto builder = [logic, tag](const DialogHandle &) -> QWidget * {
        auto *body = new CharacterEditBody(logic);
        // Wraps the body so that the scope lies between it and the frame; findFrame() relies on
        // searching further up than one parent.
        auto *scope = new EditorReminderPauseScope(EditorWorkSurface::character, body);
        auto *frame = CharacterDialogFrame::create(
            {.tag = tag, .title = logic->title(), .body = scope, .fit = {.width = kWidth, .height = kHeight, .maxHeight = kHeight}});
        return frame;
    };
    QColor mask(0, 0, 0);
    mask.setAlphaF(0.25);
    return DialogLayer::show({.builder = builder, .maskColor = mask, .tag = tag});
}

// Loads what the editor needs and only then shows the card, so the dialog never appears half
// filled. If one of the reads throws, a message is shown and no dialog opens. Parameters are taken
// by value because the coroutine goes on after the caller's arguments may have ended.
QCoro::Task<> BookCharacterEditDialog::openForBook(QString bookId, std::optional<BookCharacterEntity> character,
                                                  bool startEditing, std::function<void()> onSaved)
{
    auto request = BookCharacterEditDialogLogic::Request{.bookId = bookId,
                                                         .character = character,
                                                         .onSaved = std::move(onSaved),
                                                         .startEditing = startEditing};
    // Captured once before the first wait, so that the three reads use the same session even if
    // the current one changes while they run.
    const WriterSession session = WriterSession::capture();
    try {
        QCoro::Task<QList<ChapterEntityPtr>> readingOutlines =
            TBChapter(session).findChapterList({.bookId = bookId, .isOutline = true, .isDeleted = false, .isExpunged = false});
        for (const ChapterEntityPtr &chapter : co_await std::move(readingOutlines)) {
            // Null entries are skipped, and of the outline chapters only those with type 5 are
            // offered for binding.
            if (chapter && chapter->type == 5) request.outlines->append(*chapter);
        }
        QCoro::Task<QList<BookCharacterGroupEntity>> readingGroups =
            TBBookCharacterGroup(session).findGroupList(bookId, std::nullopt, false);
        *request.groups = co_await std::move(readingGroups);
        QCoro::Task<QList<BookCharacterEntity>> readingCharacters =
            TBBookCharacter(session).findCharacterList(bookId, false, std::nullopt, false);
        for (const BookCharacterEntity &other : co_await std::move(readingCharacters)) {
            // Collects the outlines already bound to other characters. The edited character is
            // left out so that its own binding stays selectable: with A bound to o1 and B to o2,
            // editing A gives {o2}, while creating a new character gives {o1, o2}.
            if (character && other.id == character->id) continue;
            if (!other.outlineChapterId.isEmpty()) request.unavailableOutlineIds->insert(other.outlineChapterId);
        }
    } catch (const std::exception &error) {
        LogUtil::e(QStringLiteral("读取角色资料失败: bookId=%1, error=%2").arg(bookId, QString::fromUtf8(error.what())));
        editToast(QStringLiteral("加载失败，请稍后重试"));
        co_return;
    }
    BookCharacterEditDialog{.request = std::move(request)}.show();
}

// Returns null both for a tag that was never opened and for one whose body has been destroyed. The
// result shares ownership, so a caller that keeps it should check isClosed() before relying on it.
std::shared_ptr<BookCharacterEditDialogLogic> BookCharacterEditDialog::openLogic(const QString &tag)
{
    const auto body = openBodies().value(tag);
    return body ? body->logic() : nullptr;
}

// Searches the body's descendants at any depth by object name, or gives null if the card or the
// part isn't there. The body still owns the result, and the next rebuild() may delete it, so look
// it up anew after a change instead of storing it.
QWidget *BookCharacterEditDialog::openPart(const QString &tag, const QString &objectName)
{
    const auto body = openBodies().value(tag);
    return body ? body->findChild<QWidget *>(objectName) : nullptr;
}
