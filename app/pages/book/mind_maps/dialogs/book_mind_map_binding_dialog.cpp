/*
 * Runs the dialog that ties a mind map node to a chapter or outline, from a request copied by
 * show() to the callback run after closing. The content reads the book into one catalogue when it
 * opens and shares it with the target list. The shown kind, the selected target id and the unbind
 * choice drive what is displayed. A click changes that state, then refresh() updates the bar, tabs
 * and buttons, and rebuildList() hands the list fresh inputs. confirm() turns the state into a
 * result and leaves through the closer.
 */
#include "pages/book/mind_maps/dialogs/book_mind_map_binding_dialog.h"

#include "pages/book/mind_maps/dialogs/book_mind_map_binding_target_list.h"
#include "pages/book/mind_maps/dialogs/mind_map_dialog_parts.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/centered_single_line_text_field.h"
#include "widget/mouse_hover.h"
#include "widget/svg_asset_widget.h"
#include "widget/ui_style.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

using mind_map::NodeBindingData;
using namespace mind_map_dialogs;

namespace {

constexpr int kBindingSidePad = 20;

// A kind tab: the label, underlined in the accent blue while it is the shown kind; only
// the other tab reacts to clicks.
class BindingKindTab : public MouseHover {
public:
    // The tap handler goes to the base before m_selected is initialised, which works because the
    // member is read at tap time. setState() must follow, since until then the tab has no label
    // and no fitted width.
    BindingKindTab(std::function<void()> onTap)
        : MouseHover({.cursor = Qt::PointingHandCursor, .onTap = [this, onTap](MouseHover *, QPoint) {
                          if (!m_selected && onTap) onTap();
                      }})
    {
        setFixedHeight(30);
        AccessibleInfo::setRole(this, QAccessible::PageTab);
    }
    void setState(const QString &label, bool selected)
    {
        m_label = label;
        m_selected = selected;
        setCursor(selected ? Qt::ArrowCursor : Qt::PointingHandCursor);
        AccessibleInfo::setLabel(this, label);
        AccessibleInfo::setSelected(this, selected);
        setAccessibleName(label);
        // Measured in the font paintEvent() uses for this state, as the medium weight can be wider
        // than the normal one. A text of 41.3 px gives 42 + 2 = 44.
        setFixedWidth(int(std::ceil(QFontMetricsF(font(selected)).horizontalAdvance(label))) + 2);
        update();
    }
    bool isSelectedTab() const { return m_selected; }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font(m_selected));
        p.setPen(m_selected ? ThemeUtil::titleColor() : ThemeUtil::mutedTextColor());
        // The bottom 2 px are kept for the underline: with the fixed height of 30 the text is
        // centred in 0..27 and the bar fills 28 and 29.
        p.drawText(QRect(0, 0, width(), height() - 2), Qt::AlignLeft | Qt::AlignVCenter, m_label);
        if (m_selected) p.fillRect(QRect(0, height() - 2, width(), 2), UiStyle::accentColor());
    }

private:
    static QFont font(bool selected) { return dialogFont(13, selected ? QFont::Medium : QFont::Normal); }
    QString m_label;
    bool m_selected = false;
};

// A rounded box painted in a colour read at paint time.
class BindingFilledBox : public QWidget {
public:
    // An empty fill getter leaves the inside unpainted, as in the list box; without a border
    // getter no outline is drawn.
    BindingFilledBox(ColorGetter fill, double radius, std::optional<ColorGetter> border = std::nullopt)
        : m_fill(std::move(fill)), m_radius(radius), m_border(std::move(border))
    {
    }
    void setFill(ColorGetter fill)
    {
        m_fill = std::move(fill);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half pixel inset centres the 1 px border on pixel centres, so the antialiased line
        // stays inside the widget and does not smear over two pixels.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        if (m_fill) p.fillPath(box, m_fill());
        if (m_border) {
            p.setPen(QPen((*m_border)(), 1));
            p.drawPath(box);
        }
    }

private:
    ColorGetter m_fill;
    double m_radius;
    std::optional<ColorGetter> m_border;
};

// The clear icon at the end of the search field.
class BindingSearchClear : public MouseHover {
public:
    explicit BindingSearchClear(std::function<void()> onTap)
        : MouseHover({.cursor = Qt::PointingHandCursor, .onTap = [onTap](MouseHover *, QPoint) {
                          if (onTap) onTap();
                      }})
    {
        setFixedSize(28, 28);
        AccessibleInfo::setRole(this, QAccessible::Button);
        AccessibleInfo::setLabel(this, QStringLiteral("清空搜索"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        SvgAssetWidget::paint(p, rect(), QStringLiteral("assets/svgs/close.svg"), 10,
                              hovering() ? ThemeUtil::titleColor() : ThemeUtil::mutedTextColor());
    }
    void hoverChanged() override { update(); }
};

// "解除绑定" in the error colour, or "已选择解除" muted once chosen.
class BindingUnbindLink : public MouseHover {
public:
    // setChosen(false) gives the link its first label, cursor and width. Once chosen, taps are
    // ignored here.
    explicit BindingUnbindLink(std::function<void()> onTap)
        : MouseHover({.cursor = Qt::PointingHandCursor, .onTap = [this, onTap](MouseHover *, QPoint) {
                          if (!m_chosen && onTap) onTap();
                      }})
    {
        setFixedHeight(30);
        AccessibleInfo::setRole(this, QAccessible::Button);
        setChosen(false);
    }
    void setChosen(bool chosen)
    {
        // Set first, because text() picks the wording from m_chosen and the width below is
        // measured from that wording.
        m_chosen = chosen;
        const QString label = text();
        AccessibleInfo::setLabel(this, label);
        setAccessibleName(label);
        setCursor(chosen ? Qt::ArrowCursor : Qt::PointingHandCursor);
        setFixedWidth(int(std::ceil(QFontMetricsF(dialogFont(12)).horizontalAdvance(label))) + 2);
        update();
    }
    QString text() const { return m_chosen ? QStringLiteral("已选择解除") : QStringLiteral("解除绑定"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(dialogFont(12));
        p.setPen(m_chosen ? ThemeUtil::mutedTextColor() : ThemeUtil::errorColor());
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    bool m_chosen = false;
};

} // namespace

// --- The request ---------------------------------------------------------------------

QSize BookMindMapBindingDialog::cardSize(QSize window)
{
    // A 1000 × 600 window gives 952 clamped to 620, by 552. The lower bound wins over the 48 px
    // gap: a window 300 wide still gets a card 320 wide.
    return {std::clamp(window.width() - 48, 320, 620), std::clamp(window.height() - 48, 320, 580)};
}

// Works on a copy that the builder captures by value, so the request object can go away once this
// returns. The tag is settled first because the layer and the content's closer must both use the
// same one.
DialogHandle BookMindMapBindingDialog::show() const
{
    BookMindMapBindingDialog request = *this;
    if (request.tag.isEmpty()) request.tag = QStringLiteral("mind-map-binding");
    const QSize size = cardSize(PcScreenUtil::instance().windowSize());
    const QString tag = request.tag;
    return DialogLayer::show({
        .builder = [request, size](const DialogHandle &) -> QWidget * {
            return new BookMindMapBindingDialogContent(request, size);
        },
        .maskColor = ThemeUtil::dialogMaskColor(),
        .tag = tag,
        .clickMaskDismiss = true,
        .backDismiss = true,
    });
}

// --- The content ---------------------------------------------------------------------

BookMindMapBindingDialogContent::BookMindMapBindingDialogContent(BookMindMapBindingDialog request, QSize cardSize,
                                                                 QWidget *parent)
    : DialogCard(cardSize.width(), parent), m_request(std::move(request)), m_cardSize(cardSize),
      m_closer(closeOnceThen(m_request.tag, QStringLiteral("BookMindMapBindingDialog")))
{
    // m_closer is initialised from the member m_request.tag, not from the moved-from parameter,
    // which relies on m_request being declared before m_closer in the header.
    setObjectName(QStringLiteral("bookMindMapBindingDialog"));
    const int m = shadowMargin();
    // The card size leaves the shadow out, so the margin is added on both sides; sizeHint() must
    // give the same sum.
    setFixedSize(cardSize.width() + 2 * m, cardSize.height() + 2 * m);

    // Opening: the catalogue once, the valid binding's target preselected, the kind of the
    // binding (chapters without one).
    m_catalog = std::make_shared<const MindMapBindingCatalog>(MindMapBindingCatalog::fromBook(m_request.book));
    // A stale binding, or one whose target is not in the catalogue, opens with nothing selected,
    // so the author has to pick a target or unbind before confirming.
    if (m_request.currentBinding && !m_request.currentBinding->isStale) {
        if (const MindMapBindingTarget *found = m_catalog->findTarget(m_request.currentBinding->targetId))
            m_selectedTargetId = found->id();
    }
    // The type is read even from a stale binding, so the dialog opens on the tab it belonged to. A
    // text other than "outline" falls to chapters.
    m_kind = m_request.currentBinding && m_request.currentBinding->type == QStringLiteral("outline")
        ? MindMapBindingTargetKind::outline
        : MindMapBindingTargetKind::chapter;

    auto *column = new QVBoxLayout(this);
    // The card's own margins keep the children off its shadow.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: title, the node, the close icon.
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("bindingHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(kBindingSidePad, 16, 8, 0);
    headerRow->setSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = new ElidedText(QStringLiteral("绑定大纲或章节"), dialogFont(16, QFont::Medium), &ThemeUtil::titleColor);
    title->setObjectName(QStringLiteral("bindingTitle"));
    titles->addWidget(title);
    auto *node = new ElidedText(nodeLine(), dialogFont(12), &ThemeUtil::mutedTextColor);
    node->setObjectName(QStringLiteral("bindingNode"));
    titles->addWidget(node);
    headerRow->addLayout(titles, 1);
    // No follow-up is passed, so this closes without reaching onConfirm; the cancel button does
    // the same.
    auto *close = new DialogCloseButton(32, [this] { m_closer(nullptr); });
    close->setObjectName(QStringLiteral("bindingClose"));
    headerRow->addWidget(close, 0, Qt::AlignTop);
    column->addWidget(header);
    column->addSpacing(14);

    // Current binding.
    auto *barBox = new BindingFilledBox(&ThemeUtil::pageBgColor, 6);
    m_currentBarBox = barBox;
    barBox->setObjectName(QStringLiteral("bindingCurrentBar"));
    barBox->setMinimumHeight(38);
    auto *barRow = new QHBoxLayout(barBox);
    barRow->setContentsMargins(12, 0, 12, 0);
    m_currentBar = new ElidedText(currentBindingText(), dialogFont(12), &ThemeUtil::mutedTextColor);
    m_currentBar->setObjectName(QStringLiteral("bindingCurrentText"));
    barRow->addWidget(m_currentBar);
    auto *barWrap = new QHBoxLayout;
    barWrap->setContentsMargins(kBindingSidePad, 0, kBindingSidePad, 0);
    barWrap->addWidget(barBox);
    column->addLayout(barWrap);
    column->addSpacing(10);

    // Kind tabs.
    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(kBindingSidePad, 0, kBindingSidePad, 0);
    tabs->setSpacing(24);
    auto *chapterTab = new BindingKindTab([this] { setKind(MindMapBindingTargetKind::chapter); });
    chapterTab->setObjectName(QStringLiteral("bindingChapterTab"));
    auto *outlineTab = new BindingKindTab([this] { setKind(MindMapBindingTargetKind::outline); });
    outlineTab->setObjectName(QStringLiteral("bindingOutlineTab"));
    // Kept as plain QWidget pointers, because the header cannot name classes from this file's
    // unnamed namespace; refresh() casts them back.
    m_chapterTab = chapterTab;
    m_outlineTab = outlineTab;
    tabs->addWidget(chapterTab);
    tabs->addWidget(outlineTab);
    tabs->addStretch(1);
    column->addLayout(tabs);
    column->addSpacing(10);

    // Search.
    auto *searchBox = new BindingFilledBox(&ThemeUtil::pageBgColor, 5);
    searchBox->setObjectName(QStringLiteral("bindingSearchBox"));
    searchBox->setFixedHeight(38);
    auto *searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(10, 0, 4, 0);
    searchRow->setSpacing(4);
    searchRow->addWidget(new SvgAssetWidget({.assetPath = QStringLiteral("assets/svgs/full_search.svg"),
                                             .width = 14,
                                             .color = ThemeUtil::placeholderColor()}));
    // Edits rebuild the list at once. The field is created before the list, which is why
    // rebuildList() tolerates a missing m_list.
    m_search = new CenteredSingleLineTextField({.hintText = QStringLiteral("搜索标题、分卷名称或大纲类型"),
                                                .height = 36,
                                                .fontSize = 13,
                                                .horizontalPadding = 4,
                                                .autofocus = true,
                                                .onChanged = [this](const QString &) { rebuildList(); }});
    m_search->setObjectName(QStringLiteral("bindingSearchField"));
    searchRow->addWidget(m_search, 1);
    // The text is emptied first, because rebuildList() reads it back from the field; the same call
    // then hides this icon.
    auto *clear = new BindingSearchClear([this] {
        m_search->lineEdit()->clear();
        rebuildList();
    });
    clear->setObjectName(QStringLiteral("bindingSearchClear"));
    m_clear = clear;
    searchRow->addWidget(clear);
    auto *searchWrap = new QHBoxLayout;
    searchWrap->setContentsMargins(kBindingSidePad, 0, kBindingSidePad, 0);
    searchWrap->addWidget(searchBox);
    column->addLayout(searchWrap);
    column->addSpacing(10);

    // The list in a thin bordered box.
    auto *listBox = new BindingFilledBox(ColorGetter{}, 7, ColorGetter(&ThemeUtil::containerSeparatorColor));
    listBox->setObjectName(QStringLiteral("bindingListBox"));
    auto *listLayout = new QVBoxLayout(listBox);
    listLayout->setContentsMargins(1, 1, 1, 1);
    // The list shares ownership of the catalogue, into which its rows point. It starts with the
    // opening kind and selection, so this constructor needs no rebuildList().
    m_list = new BookMindMapBindingTargetList({.catalog = m_catalog,
                                               .kind = m_kind,
                                               .searchText = {},
                                               .selectedTargetId = m_selectedTargetId,
                                               .onSelected = [this](const MindMapBindingTarget &t) { selectTarget(t); }});
    m_list->setObjectName(QStringLiteral("bindingTargetList"));
    listLayout->addWidget(m_list);
    auto *listWrap = new QHBoxLayout;
    listWrap->setContentsMargins(kBindingSidePad, 0, kBindingSidePad, 0);
    listWrap->addWidget(listBox);
    column->addLayout(listWrap, 1);

    // Footer.
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("bindingFooter"));
    footer->setFixedHeight(69);
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(kBindingSidePad, 0, kBindingSidePad, 0);
    footerRow->setSpacing(10);
    // Without a binding there is nothing to remove: m_unbind stays null and refresh() skips it.
    if (m_request.currentBinding) {
        auto *unbind = new BindingUnbindLink([this] { chooseUnbind(); });
        unbind->setObjectName(QStringLiteral("bindingUnbind"));
        m_unbind = unbind;
        footerRow->addWidget(unbind);
    }
    footerRow->addStretch(1);
    auto *cancel = new DialogButton({.label = QStringLiteral("取消"), .action = [this] { m_closer(nullptr); }, .width = 76});
    cancel->setObjectName(QStringLiteral("bindingCancel"));
    footerRow->addWidget(cancel);
    m_confirm = new DialogButton({.label = confirmText(), .action = {}, .primary = true, .width = 86});
    m_confirm->setObjectName(QStringLiteral("bindingConfirm"));
    footerRow->addWidget(m_confirm);
    column->addWidget(footer);

    // Completes what was built blank: the tabs get their labels, the clear icon is hidden and the
    // confirm button gets its action. It comes last because it dereferences those parts.
    refresh();
}

QSize BookMindMapBindingDialogContent::sizeHint() const
{
    const int m = shadowMargin();
    return {m_cardSize.width() + 2 * m, m_cardSize.height() + 2 * m};
}

QString BookMindMapBindingDialogContent::searchText() const
{
    return m_search ? m_search->text() : QString();
}

// Finds the target the node is bound to now, not the one picked in the dialog. The pointer belongs
// to the catalogue; null means no binding or a target the catalogue does not hold.
const MindMapBindingTarget *BookMindMapBindingDialogContent::currentTarget() const
{
    return m_request.currentBinding ? m_catalog->findTarget(m_request.currentBinding->targetId) : nullptr;
}

// A target missing from the catalogue counts as invalid even if the binding was not flagged stale.
// Having no binding at all is not invalid.
bool BookMindMapBindingDialogContent::currentInvalid() const
{
    return m_request.currentBinding && (m_request.currentBinding->isStale || !currentTarget());
}

const MindMapBindingTarget *BookMindMapBindingDialogContent::selectedTarget() const
{
    return m_selectedTargetId ? m_catalog->findTarget(*m_selectedTargetId) : nullptr;
}

// Decides whether confirming would change anything. For a node bound to A, picking B is allowed;
// picking A is refused while the binding is valid and allowed once it is stale. Choosing to unbind
// is allowed whatever is selected.
bool BookMindMapBindingDialogContent::canConfirm() const
{
    if (m_unbindChosen) return m_request.currentBinding.has_value();
    const MindMapBindingTarget *target = selectedTarget();
    if (!target) return false;
    // Binding the same target again only repairs an invalid binding.
    if (m_request.currentBinding && target->id() == m_request.currentBinding->targetId) return currentInvalid();
    return true;
}

QString BookMindMapBindingDialogContent::confirmText() const
{
    if (m_unbindChosen) return QStringLiteral("确认解除");
    return m_request.currentBinding ? QStringLiteral("确认更换") : QStringLiteral("确认绑定");
}

QString BookMindMapBindingDialogContent::nodeLine() const
{
    const QString topic = m_request.nodeTopic.trimmed();
    return QStringLiteral("节点：") + (topic.isEmpty() ? QStringLiteral("未命名节点") : topic);
}

QString BookMindMapBindingDialogContent::currentBindingText() const
{
    if (!m_request.currentBinding) return QStringLiteral("当前绑定：未绑定");
    // The label stored in the binding is shown, not the target's title from the catalogue, so
    // there is still a name when the target cannot be found.
    QString text = QStringLiteral("当前绑定：") + m_request.currentBinding->label;
    if (currentInvalid()) text += QStringLiteral("（已失效）");
    return text;
}

// Keeps the selection and the unbind choice, so a chapter picked earlier can still be confirmed
// while outlines are shown.
void BookMindMapBindingDialogContent::setKind(MindMapBindingTargetKind kind)
{
    if (kind == m_kind) return;
    m_kind = kind;
    refresh();
    rebuildList();
}

// Picking a target takes back an earlier unbind choice. Both members are set before refresh() and
// rebuildList(), which derive the display from them.
void BookMindMapBindingDialogContent::selectTarget(const MindMapBindingTarget &target)
{
    m_selectedTargetId = target.id();
    m_unbindChosen = false;
    refresh();
    rebuildList();
}

// The selected id is remembered, but canConfirm(), confirmText() and rebuildList() put the unbind
// choice before it until a row is picked again.
void BookMindMapBindingDialogContent::chooseUnbind()
{
    if (!m_request.currentBinding || m_unbindChosen) return;
    m_unbindChosen = true;
    refresh();
    rebuildList();
}

void BookMindMapBindingDialogContent::confirm()
{
    // Checked again here because confirm() is public and can be called without the button.
    // isClosing() turns away a second confirmation while the first is closing the dialog.
    if (!canConfirm() || isClosing(m_closer)) return;
    std::optional<NodeBindingData> result;
    if (!m_unbindChosen) {
        const MindMapBindingTarget *target = selectedTarget();
        if (!target) return;
        // The type comes from the target's own kind and not from m_kind, since the other tab may
        // be shown by now. Repairing an invalid binding clears its stale flag.
        result = NodeBindingData{.type = mindMapBindingKindName(target->kind),
                                 .targetId = target->id(),
                                 .label = target->bindingLabel(),
                                 .isStale = false};
    }
    // Copied out, with the result captured by value, because the follow-up runs after the dialog
    // has closed and must not reach into this object.
    auto callback = m_request.onConfirm;
    m_closer([callback, result] {
        if (callback) callback(result);
    });
}

void BookMindMapBindingDialogContent::rebuildList()
{
    if (!m_list) return;
    // While unbinding is chosen the list gets no selection, so the check mark disappears although
    // m_selectedTargetId keeps its value.
    m_list->setInputs({.catalog = m_catalog,
                       .kind = m_kind,
                       .searchText = searchText(),
                       .selectedTargetId = m_unbindChosen ? std::nullopt : m_selectedTargetId,
                       .onSelected = [this](const MindMapBindingTarget &t) { selectTarget(t); }});
    if (m_clear) m_clear->setVisible(!searchText().isEmpty());
}

// Brings the parts outside the list in line with the state, so it has to follow each change to
// m_kind, m_selectedTargetId or m_unbindChosen.
void BookMindMapBindingDialogContent::refresh()
{
    const bool invalid = currentInvalid();
    m_currentBar->setText(currentBindingText());
    m_currentBar->setColor(invalid ? ColorGetter(&ThemeUtil::errorColor) : ColorGetter(&ThemeUtil::mutedTextColor));
    // The cast holds because the constructor stores a BindingFilledBox here. The fill is a getter,
    // so the tint for an invalid binding is worked out from the theme at each paint.
    static_cast<BindingFilledBox *>(m_currentBarBox)
        ->setFill(invalid ? ColorGetter([] { return withOpacity(ThemeUtil::errorColor(), 0.06); })
                          : ColorGetter(&ThemeUtil::pageBgColor));

    // The counts are asked of the catalogue without the search text, so filtering does not change
    // them.
    static_cast<BindingKindTab *>(m_chapterTab)
        ->setState(QStringLiteral("章节 ") + QString::number(m_catalog->chapterCount()),
                   m_kind == MindMapBindingTargetKind::chapter);
    static_cast<BindingKindTab *>(m_outlineTab)
        ->setState(QStringLiteral("大纲 ") + QString::number(m_catalog->outlineCount()),
                   m_kind == MindMapBindingTargetKind::outline);

    if (m_unbind) static_cast<BindingUnbindLink *>(m_unbind)->setChosen(m_unbindChosen);
    if (m_clear) m_clear->setVisible(!searchText().isEmpty());

    m_confirm->setLabel(confirmText());
    // An empty function replaces the action when confirming is not allowed, so one installed
    // earlier does not outlive the state that permitted it.
    m_confirm->setAction(canConfirm() ? std::function<void()>([this] { confirm(); }) : std::function<void()>{});
}
