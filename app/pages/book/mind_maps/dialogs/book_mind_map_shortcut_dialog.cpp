/*
 * Turns the engine's shortcut definitions into titled sections and shows them as rows in a
 * scrolling, read-only card. The builder functions filter and group the definitions and attach the
 * Chinese titles and notes; the card then creates a heading per section and a row per item. Each
 * row paints its text and key cap itself, and a single geometry function supplies both the painted
 * rectangles and the height the layout asks for. The card adds up these width-dependent heights to
 * choose its own size, up to the limit set from the window in show().
 */
#include "pages/book/mind_maps/dialogs/book_mind_map_shortcut_dialog.h"

#include "pages/book/mind_maps/dialogs/mind_map_dialog_parts.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/accessible_info.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using mind_map::MindMapShortcutAction;
using mind_map::MindMapShortcutSection;
using namespace mind_map_dialogs;

namespace book_mind_map_shortcut_help {

// The switch has no default, so compilers that check enum switches can point out an action without
// a title. A value that matches no case gives an empty string.
QString actionTitle(MindMapShortcutAction action)
{
    switch (action) {
    case MindMapShortcutAction::addChild: return QStringLiteral("添加子节点");
    case MindMapShortcutAction::addSibling: return QStringLiteral("添加同级节点");
    case MindMapShortcutAction::editNode: return QStringLiteral("编辑节点");
    case MindMapShortcutAction::deleteSelection: return QStringLiteral("删除选中内容");
    case MindMapShortcutAction::copyNode: return QStringLiteral("复制节点分支");
    case MindMapShortcutAction::pasteNode: return QStringLiteral("粘贴为子节点");
    case MindMapShortcutAction::undo: return QStringLiteral("撤销");
    case MindMapShortcutAction::redo: return QStringLiteral("重做");
    case MindMapShortcutAction::centerRoot: return QStringLiteral("居中显示根节点");
    case MindMapShortcutAction::zoomIn: return QStringLiteral("放大画布");
    case MindMapShortcutAction::zoomOut: return QStringLiteral("缩小画布");
    case MindMapShortcutAction::zoomWithWheel: return QStringLiteral("指针位置缩放");
    case MindMapShortcutAction::multiSelect: return QStringLiteral("多选节点");
    case MindMapShortcutAction::panCanvas: return QStringLiteral("平移画布");
    case MindMapShortcutAction::exitFocusMode: return QStringLiteral("退出聚焦模式");
    }
    return {};
}

// Unlike the titles, notes are optional: an action not listed here falls to the default, and its
// row is laid out without a note line.
std::optional<QString> _actionNote(MindMapShortcutAction action)
{
    switch (action) {
    case MindMapShortcutAction::addChild:
    case MindMapShortcutAction::editNode:
    case MindMapShortcutAction::copyNode: return QStringLiteral("需先选择一个节点");
    case MindMapShortcutAction::addSibling: return QStringLiteral("根节点不可用");
    case MindMapShortcutAction::deleteSelection: return QStringLiteral("根节点不会被删除");
    case MindMapShortcutAction::pasteNode: return QStringLiteral("粘贴到当前选中节点下");
    default: return std::nullopt;
    }
}

// Written without a default for the same reason as actionTitle.
QString sectionTitle(MindMapShortcutSection section)
{
    switch (section) {
    case MindMapShortcutSection::node: return QStringLiteral("节点操作");
    case MindMapShortcutSection::historyAndView: return QStringLiteral("历史与视图");
    case MindMapShortcutSection::canvas: return QStringLiteral("画布操作");
    }
    return {};
}

} // namespace book_mind_map_shortcut_help

QList<BookMindMapShortcutHelpSection>
buildBookMindMapShortcutHelpSections(const std::vector<mind_map::MindMapShortcutDefinition> &definitions)
{
    using namespace book_mind_map_shortcut_help;
    QList<BookMindMapShortcutHelpSection> sections;
    // This list fixes both the order and the set of sections shown, so a new section has to be
    // added here as well as in sectionTitle. Definitions of canvas A, node B and node C come out
    // as node (B, C), then canvas (A).
    for (const auto section :
         {MindMapShortcutSection::node, MindMapShortcutSection::historyAndView, MindMapShortcutSection::canvas}) {
        BookMindMapShortcutHelpSection built{.title = sectionTitle(section), .items = {}};
        for (const auto &definition : definitions) {
            if (!definition.shownInHelp || definition.section != section) continue;
            built.items.append({.title = actionTitle(definition.action),
                                .keys = definition.label(),
                                .note = _actionNote(definition.action)});
        }
        if (!built.items.isEmpty()) sections.append(built);
    }
    return sections;
}

QList<BookMindMapShortcutHelpSection> buildBookMindMapShortcutHelpSections()
{
    return buildBookMindMapShortcutHelpSections(mind_map::MindMapShortcuts::definitions());
}

// --- BookMindMapShortcutRow ----------------------------------------------------------

namespace {

// The vertical padding applies above and below the content, the cap padding on each side of the
// key text, and the text gap only when text and cap stand side by side.
constexpr int kShortcutRowPadV = 9;
constexpr int kShortcutCapPadH = 8;
constexpr int kShortcutCapHeight = 24;
constexpr int kShortcutTextGap = 12;

// The three font helpers are shared by geometryAt and paintEvent. Measuring with one font and
// drawing with another would clip or misplace the text.
QFont shortcutTitleFont()
{
    return dialogFont(13);
}
QFont shortcutNoteFont()
{
    return dialogFont(11);
}
QFont shortcutKeyFont()
{
    return dialogFont(12);
}

} // namespace

BookMindMapShortcutRow::BookMindMapShortcutRow(BookMindMapShortcutHelpItem item, QWidget *parent)
    : QWidget(parent), m_item(std::move(item))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The height depends on whether the cap fits beside the text, so layouts have to ask
    // heightForWidth instead of trusting the size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Title, keys and note are painted and not child widgets, so the label joins them into one
    // spoken sentence.
    QString label = m_item.title + QStringLiteral("，快捷键 ") + m_item.keys;
    if (m_item.note) label += QStringLiteral("，") + *m_item.note;
    AccessibleInfo::setRole(this, QAccessible::StaticText);
    AccessibleInfo::setLabel(this, label);
    setAccessibleName(label);
}

// Lays out the row for a given width, without touching the widget. With a title 18 high and a note
// of 15, the text block is 18 + 17 = 35. At width 400 the height is 35 + 18 = 53, with the text at
// 9 and the cap at 14. At width 300 the cap goes below, at 9 + 35 + 6 = 50, and the height is 83.
BookMindMapShortcutRow::Geometry BookMindMapShortcutRow::geometryAt(int width) const
{
    const QFontMetricsF title(shortcutTitleFont());
    const QFontMetricsF note(shortcutNoteFont());
    const QFontMetricsF keys(shortcutKeyFont());
    const int titleH = int(std::ceil(title.height()));
    // Includes the gap of 2 above the note, which is why the note rectangles below use noteH - 2.
    // Without a note they are meaningless, and paintEvent does not use them.
    const int noteH = m_item.note ? int(std::ceil(note.height())) + 2 : 0;
    const int textH = titleH + noteH;
    // A cap wider than the row is cut to the row's width, and its text is then elided when
    // painted.
    const int capW = std::min(width, int(std::ceil(keys.horizontalAdvance(m_item.keys))) + 2 * kShortcutCapPadH);

    Geometry g;
    if (width >= kSideBySideWidth) {
        g.height = std::max(kMinHeight, std::max(textH, kShortcutCapHeight) + 2 * kShortcutRowPadV);
        // With a very wide cap the remainder can be negative: 320 - 320 - 12 is -12, which becomes
        // 0.
        const int textW = std::max(0, width - capW - kShortcutTextGap);
        const int textTop = (g.height - textH) / 2;
        g.title = QRect(0, textTop, textW, titleH);
        g.note = QRect(0, textTop + titleH + 2, textW, noteH - 2);
        g.keyCap = QRect(width - capW, (g.height - kShortcutCapHeight) / 2, capW, kShortcutCapHeight);
    } else {
        g.height = std::max(kMinHeight, kShortcutRowPadV + textH + 6 + kShortcutCapHeight + kShortcutRowPadV);
        g.title = QRect(0, kShortcutRowPadV, width, titleH);
        g.note = QRect(0, kShortcutRowPadV + titleH + 2, width, noteH - 2);
        g.keyCap = QRect(width - capW, kShortcutRowPadV + textH + 6, capW, kShortcutCapHeight);
    }
    return g;
}

QRect BookMindMapShortcutRow::titleRect() const
{
    return geometryAt(width()).title;
}

QRect BookMindMapShortcutRow::keyCapRect() const
{
    return geometryAt(width()).keyCap;
}

int BookMindMapShortcutRow::heightForWidth(int width) const
{
    return geometryAt(width).height;
}

// Hints at the narrowest width that still puts the cap beside the text.
QSize BookMindMapShortcutRow::sizeHint() const
{
    return {kSideBySideWidth, heightForWidth(kSideBySideWidth)};
}

// A minimum width of 0 lets a narrow window squeeze the row; the texts elide instead of forcing
// the card wider.
QSize BookMindMapShortcutRow::minimumSizeHint() const
{
    return {0, kMinHeight};
}

void BookMindMapShortcutRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Geometry g = geometryAt(width());
    // The separator takes the bottom pixel line of the row, the last row of a section included.
    p.fillRect(QRect(0, height() - 1, width(), 1), ThemeUtil::containerSeparatorColor());

    p.setFont(shortcutTitleFont());
    p.setPen(ThemeUtil::titleColor());
    p.drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(shortcutTitleFont()).elidedText(m_item.title, Qt::ElideRight, g.title.width()));
    if (m_item.note) {
        p.setFont(shortcutNoteFont());
        p.setPen(ThemeUtil::mutedTextColor());
        p.drawText(g.note, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(shortcutNoteFont()).elidedText(*m_item.note, Qt::ElideRight, g.note.width()));
    }

    QPainterPath cap;
    // The inset of half a pixel centres the 1-pixel pen on whole pixels; on the bare edge the
    // antialiased outline would blur and be cut off.
    cap.addRoundedRect(QRectF(g.keyCap).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.fillPath(cap, ThemeUtil::pageBgColor());
    p.setPen(QPen(ThemeUtil::containerSeparatorColor(), 1));
    p.drawPath(cap);
    p.setFont(shortcutKeyFont());
    p.setPen(ThemeUtil::subtitleColor());
    // The limit leaves 2 pixels on each side. A cap of natural width has 16 pixels to spare, so
    // keys are shortened only when geometryAt had to cut the cap.
    p.drawText(g.keyCap, Qt::AlignCenter,
               QFontMetricsF(shortcutKeyFont()).elidedText(m_item.keys, Qt::ElideRight, g.keyCap.width() - 4));
}

// --- The dialog ----------------------------------------------------------------------

namespace {

constexpr int kShortcutSidePad = 20;

// The list takes the height of its content and scrolls beyond what the card allows.
class ShortcutList : public QScrollArea {
public:
    explicit ShortcutList(QWidget *parent = nullptr) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        viewport()->setAutoFillBackground(false);
    }
    // Asks the layout for the height at this width, since the wrapped note and the rows grow as
    // they get narrower. A plain size hint would not take the card's width into account. Returns 0
    // as long as no widget is set.
    int contentHeight(int width) const
    {
        QWidget *inner = widget();
        if (!inner) return 0;
        return inner->layout() ? inner->layout()->totalHeightForWidth(width) : inner->sizeHint().height();
    }
};

// Assembles the header and the list once, in the constructor. Nothing here edits shortcuts, so it
// keeps no selection or callback state.
class ShortcutDialogCard : public DialogCard {
public:
    ShortcutDialogCard(int cardWidth, int maxCardHeight) : DialogCard(cardWidth), m_maxCardHeight(maxCardHeight)
    {
        setObjectName(QStringLiteral("book-mind-map-shortcut-dialog"));
        auto *column = new QVBoxLayout(this);
        // The card's own margins keep the children off its shadow.
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        m_header = new DialogHeader(QStringLiteral("脑图快捷键"), QStringLiteral("关闭脑图快捷键说明"), [] {
            spawnDismiss();
        });
        m_header->closeButton()->setObjectName(QStringLiteral("book-mind-map-shortcut-dialog-close"));
        column->addWidget(m_header);

        // Created without a parent; adding it to the column layout below makes the card its owner.
        m_list = new ShortcutList;
        m_list->setObjectName(QStringLiteral("book-mind-map-shortcut-list"));
        auto *inner = new QWidget;
        inner->setAutoFillBackground(false);
        auto *body = new QVBoxLayout(inner);
        body->setContentsMargins(kShortcutSidePad, 14, kShortcutSidePad, 18);
        body->setSpacing(0);
        auto *note = PlainTextLabel::create(QStringLiteral("快捷键仅在脑图画布获得焦点且未编辑文字时生效。"), dialogFont(12),
                                            ThemeUtil::mutedTextColor());
        note->setWordWrap(true);
        note->setObjectName(QStringLiteral("shortcutNote"));
        body->addWidget(note);
        const auto sections = buildBookMindMapShortcutHelpSections();
        for (const auto &section : sections) {
            // Added before every section, so the first one also stands clear of the note.
            body->addSpacing(14);
            auto *title = new ElidedText(section.title, dialogFont(13, QFont::Bold), &ThemeUtil::titleColor);
            title->setObjectName(QStringLiteral("shortcutSectionTitle"));
            body->addWidget(title);
            body->addSpacing(4);
            // The row takes the item by value and so outlives the local list of sections.
            for (const auto &item : section.items) body->addWidget(new BookMindMapShortcutRow(item));
        }
        m_list->setWidget(inner);
        // setWidget turns the background on: the card shows through instead.
        inner->setAutoFillBackground(false);
        column->addWidget(m_list, 1);
    }

    // Measures the list at the card's full width, then limits the height before adding the shadow
    // margin on each side. Content beyond the limit is reached by scrolling.
    QSize sizeHint() const override
    {
        const int m = shadowMargin();
        const int content = DialogHeader::kHeight + m_list->contentHeight(maxCardWidth());
        return {maxCardWidth() + 2 * m, std::min(m_maxCardHeight, content) + 2 * m};
    }

private:
    // Static, so the header's callback needs no pointer to the card: the open dialog is looked up
    // by tag at the time of the click.
    static void spawnDismiss()
    {
        DialogLayer::find(QString::fromLatin1(BookMindMapShortcutDialog::kTag)).close();
    }

    int m_maxCardHeight;
    DialogHeader *m_header;
    ShortcutList *m_list;
};

} // namespace

DialogHandle BookMindMapShortcutDialog::show() const
{
    const QSize window = PcScreenUtil::instance().windowSize();
    // Keeps 32 pixels of the window's width free and never goes negative. A window 400 wide gives
    // a card of 368 and, after two side paddings of 20, rows of 328, wide enough for the cap
    // beside the text. At 380 the rows get 308 and the cap moves below.
    const int cardWidth = std::max(0, std::min(440, window.width() - 32));
    const int maxHeight = std::max(0, std::min(620, window.height() - 32));
    return DialogLayer::show({
        .builder = [cardWidth, maxHeight](const DialogHandle &) -> QWidget * {
            return new ShortcutDialogCard(cardWidth, maxHeight);
        },
        .maskColor = ThemeUtil::dialogMaskColor(),
        .tag = QString::fromLatin1(kTag),
        .clickMaskDismiss = true,
        .backDismiss = true,
    });
}
