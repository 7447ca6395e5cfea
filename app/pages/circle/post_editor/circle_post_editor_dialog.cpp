/*
 * Builds the post editor dialog and the confirmation shown before its content is thrown away. One
 * shared logic object holds the post; opening the dialog creates it, gives it callbacks for the
 * further dialogs it may need and passes it to the content widget. Edits go from the fields into
 * the logic, and its changed signal brings the result back through refresh(), which rewrites the
 * widgets. While that runs, m_applying keeps those writes from being taken for typing. Closing and
 * submitting are only requested here; the logic decides on them.
 */
#include "pages/circle/post_editor/circle_post_editor_dialog.h"

#include "core/async.h"
#include "pages/circle/image_markup/circle_image_markup_editor_dialog.h"
#include "pages/circle/kit/circle_enter_card.h"
#include "pages/circle/kit/circle_layout.h"
#include "pages/circle/kit/circle_dialog_kit.h"
#include "pages/circle/post_editor/circle_post_editor_logic.h"
#include "pages/circle/kit/circle_style.h"
#include "pages/circle/kit/circle_image_preview_dialog.h"
#include "pages/circle/composer/circle_mention_friend_dialog.h"
#include "pages/circle/kit/circle_panel_card.h"
#include "pages/circle/post_editor/circle_post_editor_images.h"
#include "pages/circle/post_editor/circle_post_option_dialogs.h"
#include "pages/circle/kit/circle_svg_icon.h"
#include "pages/circle/post_editor/circle_topic_select_dialog.h"
#include "utils/business_text.h"
#include "utils/business_text_input_formatter.h"
#include "utils/theme_util.h"
#include "widget/custom_switch.h"
#include "widget/desktop_editable_text_context_menu.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/plain_text_label.h"
#include "widget/separator_line.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kEditorPreferredHeight = 860;

// The switch has no default, so a compiler that checks enum switches can point out a mode added
// later. A value outside the enum ends in an empty title.
QString modeTitle(CirclePostEditorLogic::Mode mode)
{
    switch (mode) {
    case CirclePostEditorLogic::Mode::create: return QStringLiteral("发布帖子");
    case CirclePostEditorLogic::Mode::republish: return QStringLiteral("重新编辑");
    case CirclePostEditorLogic::Mode::publishedEdit: return QStringLiteral("编辑帖子");
    }
    return {};
}

// Depends on mode and progress together, so refresh() asks again on each change instead of keeping
// a caption.
QString primaryLabel(CirclePostEditorLogic::Mode mode, bool submitting)
{
    switch (mode) {
    case CirclePostEditorLogic::Mode::create: return submitting ? QStringLiteral("发布中") : QStringLiteral("发布");
    case CirclePostEditorLogic::Mode::republish: return submitting ? QStringLiteral("提交中") : QStringLiteral("重新发布");
    case CirclePostEditorLogic::Mode::publishedEdit: return submitting ? QStringLiteral("提交中") : QStringLiteral("提交审核");
    }
    return {};
}

QLabel *editorLabel(const QString &text, int size = 14, QFont::Weight weight = QFont::DemiBold)
{
    return PlainTextLabel::create(text, ThemeUtil::uiFont(size, weight), ThemeUtil::titleColor());
}

// The style is bound to the object name because a plain QFrame rule would also reach the children:
// QLabel and QPlainTextEdit derive from QFrame and would each get a border of their own. HexArgb
// keeps the colour's alpha.
QFrame *editorBox()
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("circleEditorBox"));
    frame->setStyleSheet(QStringLiteral("QFrame#circleEditorBox { border: 1px solid %1; border-radius: 10px; }")
                             .arg(CircleStyle::borderColor().name(QColor::HexArgb)));
    return frame;
}

} // namespace

// ---- opening ------------------------------------------------------------------------------------

void CirclePostEditorDialog::show() const
{
    // One editor at a time: a second call while the tag is showing does nothing, so a started post
    // is not covered by another editor.
    if (DialogLayer::isShowing(QString::fromLatin1(kTag))) return;
    // The post and the callback are copied into the logic, so this object does not have to outlive
    // the call.
    std::shared_ptr<CirclePostEditorLogic> logic = CirclePostEditorContent::makeLogic(post, onSubmitted);
    // The builder and the content widget share ownership of the logic. The back handler holds it
    // weakly, so it does not prolong its life.
    DialogLayer::show({
        .builder = [logic](const DialogHandle &) -> QWidget * { return new CirclePostEditorContent(logic); },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 66), // black at 26 %
        .tag = QString::fromLatin1(kTag),
        .clickMaskDismiss = false,
        .backDismiss = false,
        // Escape asks like the close icon: nothing typed is lost without a confirmation.
        .onBackRequest = [weak = std::weak_ptr<CirclePostEditorLogic>(logic)] {
            if (auto l = weak.lock()) l->_requestClose();
        },
    });
}

std::shared_ptr<CirclePostEditorLogic> CirclePostEditorContent::makeLogic(
    std::optional<CirclePostEntity> post, std::function<void(const CirclePostEditorSubmitResult &)> onSubmitted)
{
    auto logic = CirclePostEditorLogic::create(std::move(post), std::move(onSubmitted));
    // The logic opens other dialogs only through these callbacks and so needs no widget code of
    // its own. Each dialog object made below is a temporary that ends with its statement, which is
    // why the arguments are moved into it.
    CirclePostEditorLogic::Openers o;
    o.poll = [](std::optional<core::Json> initial, std::function<void(core::Json)> onSave) {
        CirclePollDialog{std::move(initial), std::move(onSave)}.show();
    };
    o.redPacket = [](std::optional<core::Json> initial, std::function<void(core::Json)> onSave) {
        CircleRedPacketDialog{std::move(initial), std::move(onSave)}.show();
    };
    o.topic = [](QString initial, std::function<void(const QString &)> onSelected) {
        CircleTopicSelectDialog{std::move(initial), std::move(onSelected)}.show();
    };
    o.mentionFriend = [](QSet<qint64> selected, std::function<void(const CircleAuthorEntity &)> onSelected) {
        CircleMentionFriendDialog{std::move(selected), std::move(onSelected)}.show();
    };
    // The one opener that hands a result back to the logic as a return value. The others report
    // through a callback, and the preview reports nothing.
    o.markup = [](std::optional<QString> file, QString key) { return CircleImageMarkupEditorDialog::show(file, key); };
    o.preview = [](QList<CirclePostImageEntity> images, int index) { CircleImagePreviewDialog{images, index}.show(); };
    o.discardConfirm = [](bool changing, std::function<void()> onDiscard) {
        CirclePostEditorDialog::showDiscardConfirm(changing, std::move(onDiscard));
    };
    // Done before the logic is handed out, so a content widget never works with one that lacks its
    // openers.
    logic->setOpeners(std::move(o));
    return logic;
}

// ---- the discard confirmation ------------------------------------------------------------------

namespace {

// Does not close itself; the two callbacks do that. Both are called without a check for an empty
// function, so the caller has to supply both, as showDiscardConfirm() does.
class CirclePostDiscardCard : public CircleEnterCard<QWidget> {
public:
    CirclePostDiscardCard(bool changing, std::function<void()> onCancel, std::function<void()> onDiscard)
        // Enter takes the safe choice: discarding loses the text, so only a click on "放弃" does it.
        : CircleEnterCard<QWidget>(onCancel)
    {
        // Only the width is taken from the computed size. The height follows from the content,
        // which differs between the two wordings.
        setFixedWidth(CircleDialogKit::panelSize(400, 200, 0.9, 0.9).width());
        QVBoxLayout *layout = circlePanelColumn(this, 12, QMargins(22, 20, 22, 18), 10);
        layout->addWidget(editorLabel(changing ? QStringLiteral("放弃修改") : QStringLiteral("放弃发布"), 16));
        auto *text = PlainTextLabel::create(changing ? QStringLiteral("关闭后本次修改不会保存，新上传的图片会被清理，是否确认放弃？")
                                                     : QStringLiteral("关闭后将删除本次已上传的图片和草稿，是否确认放弃？"),
                                            ThemeUtil::uiFont(14), CircleStyle::secondaryTextColor());
        // The card's width is fixed, so the sentence has to wrap to stay fully readable.
        text->setWordWrap(true);
        layout->addWidget(text);
        layout->addSpacing(8);
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addStretch(1);
        auto *cancel = new CircleEditorButton(QStringLiteral("取消"), CircleEditorButton::Kind::secondary);
        QObject::connect(cancel, &QAbstractButton::clicked, this, [onCancel] { onCancel(); });
        auto *discard = new CircleEditorButton(QStringLiteral("放弃"), CircleEditorButton::Kind::primary);
        QObject::connect(discard, &QAbstractButton::clicked, this, [onDiscard] { onDiscard(); });
        row->addWidget(cancel);
        row->addWidget(discard);
        layout->addLayout(row);
    }
};

} // namespace

void CirclePostEditorDialog::showDiscardConfirm(bool changingPost, std::function<void()> onDiscard)
{
    const QString tag = QString::fromLatin1(CirclePostEditorLogic::kDiscardTag);
    // Shared and not a plain captured bool, because the callback is copied into std::function and
    // into the click handler. All copies have to see the same flag.
    auto done = std::make_shared<bool>(false);
    // A click on the mask or the back key closes the card without running onDiscard, so both count
    // as cancel.
    DialogLayer::show({
        .builder = [changingPost, onDiscard, done](const DialogHandle &handle) -> QWidget * {
            return new CirclePostDiscardCard(
                changingPost, [handle] { handle.close(); },
                [handle, onDiscard, done] {
                    // A card that is on its way out can still receive a click; the flag lets the
                    // discard run only once.
                    if (*done) return;
                    *done = true;
                    // The card is told to close before the callback runs, so the confirmation does
                    // not wait for whatever the discard does. With an empty callback, closing is
                    // all that happens.
                    handle.close();
                    if (onDiscard) onDiscard();
                });
        },
        .alignment = Qt::AlignCenter,
        .maskColor = QColor(0, 0, 0, 56), // black at 22 %
        .tag = tag,
        .clickMaskDismiss = true,
        .backDismiss = true,
    });
}

// ---- the screen ---------------------------------------------------------------------------------

CirclePostEditorContent::CirclePostEditorContent(std::shared_ptr<CirclePostEditorLogic> logic, QWidget *parent)
    : QWidget(parent), m_logic(std::move(logic))
{
    // The size is fixed once here, and sizeHint() reports the same value to the dialog layer.
    setFixedSize(CircleDialogKit::panelSize(CirclePostEditorDialog::kWidth, kEditorPreferredHeight, 0.88, 0.88));
    QVBoxLayout *column = circlePanelColumn(this, 12, QMargins(0, 0, 0, 0), 0);

    // Top bar.
    QHBoxLayout *top = circleRow(nullptr, QMargins(20, 12, 14, 12), 8);
    auto *icon = CircleSvgIcon::squared(QStringLiteral("assets/svgs/edit.svg"), 20, CircleDialogKit::accentBlue());
    top->addWidget(icon);
    m_titleLabel = editorLabel(modeTitle(m_logic->mode()), 17);
    top->addWidget(m_titleLabel);
    // Created without regard to the current state; the refresh() at the end of the constructor
    // decides whether it shows.
    m_spinner = new CircleSpinner(16, CircleDialogKit::accentBlue());
    m_spinner->setFixedSize(16, 16);
    top->addWidget(m_spinner);
    top->addStretch(1);
    auto *close = new CircleDialogIconButton(QStringLiteral("assets/svgs/close.svg"), QStringLiteral("关闭"));
    // Goes through the logic and not straight to the dialog layer, so the logic can ask for
    // confirmation first.
    connect(close, &QAbstractButton::clicked, this, [this] { m_logic->_requestClose(); });
    m_close = close;
    top->addWidget(close);
    column->addLayout(top);
    column->addWidget(separatorLine(nullptr));

    // Body.
    m_scroll = new QScrollArea;
    // The body follows the viewport's width, so with the horizontal bar off only vertical
    // scrolling is left.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget;
    QVBoxLayout *bodyLayout = circleColumn(body, QMargins(20, 16, 20, 16), 10);

    bodyLayout->addWidget(editorLabel(QStringLiteral("标题")));
    auto *titleBox = editorBox();
    titleBox->setFixedHeight(42);
    auto *titleLayout = new QHBoxLayout(titleBox);
    // One pixel on each side keeps the field off the box's border: 40 for the field plus 2 gives
    // the box height of 42.
    titleLayout->setContentsMargins(1, 1, 1, 1);
    m_title = new QLineEdit;
    m_title->setFixedHeight(40);
    m_title->setAccessibleName(QStringLiteral("标题"));
    CircleStyle::applyInputDecoration(m_title, CircleStyle::singleLineInputDecoration(QStringLiteral("请输入帖子标题"), 13.5, 40), 40);
    BusinessTextInputFormatter::forController(m_title, CirclePostEditorLogic::kMaxTitleLength,
                                              QStringLiteral("tb_circle_post.title"));
    DesktopEditableTextContextMenu::install(m_title);
    // Filled before the signal is connected, so loading an existing title is not reported to the
    // logic as an edit. The content field below keeps the same order.
    m_title->setText(m_logic->title());
    // The guard breaks the loop: refresh() writes the title into the field, and without it that
    // write would come back as a new edit.
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!m_applying) m_logic->setTitle(text);
    });
    titleLayout->addWidget(m_title);
    bodyLayout->addWidget(titleBox);

    bodyLayout->addWidget(editorLabel(QStringLiteral("正文")));
    auto *contentBox = editorBox();
    QVBoxLayout *contentLayout = circleColumn(contentBox, QMargins(10, 8, 10, 8), 6);
    m_content = new QPlainTextEdit;
    m_content->setFrameShape(QFrame::NoFrame);
    m_content->setMinimumHeight(200);
    m_content->setFont(ThemeUtil::uiFont(14));
    m_content->setPlaceholderText(QStringLiteral("分享你的写作进度、灵感、问题或经验"));
    m_content->setAccessibleName(QStringLiteral("正文"));
    m_content->viewport()->setAutoFillBackground(false);
    DesktopEditableTextContextMenu::install(m_content);
    BusinessTextInputFormatter::forController(m_content, CirclePostEditorLogic::kMaxContentLength,
                                              QStringLiteral("tb_circle_post.content"));
    m_content->setPlainText(m_logic->content());
    connect(m_content, &QPlainTextEdit::textChanged, this, [this] {
        if (m_applying) return;
        const QTextCursor cursor = m_content->textCursor();
        // Text and selection go over together, so the logic never pairs new text with a cursor
        // position from the old one.
        m_logic->setContent(m_content->toPlainText(), cursor.selectionStart(), cursor.selectionEnd());
    });
    // Covers cursor moves that leave the text alone, such as arrow keys or a click. refresh()
    // places the cursor by the position stored this way whenever it has to replace the text.
    connect(m_content, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (m_applying) return;
        const QTextCursor cursor = m_content->textCursor();
        m_logic->setSelection(cursor.selectionStart(), cursor.selectionEnd());
    });
    contentLayout->addWidget(m_content, 1);
    auto *mentionBar = new QHBoxLayout;
    mentionBar->setSpacing(8);
    m_mention = new CircleEditorButton(QStringLiteral("@好友"), CircleEditorButton::Kind::link);
    connect(m_mention, &QAbstractButton::clicked, this, [this] { m_logic->_showMentionFriendDialog(); });
    mentionBar->addWidget(m_mention);
    m_mentionCaption = PlainTextLabel::create(QString(), ThemeUtil::uiFont(12), CircleStyle::mutedTextColor());
    // With the Ignored policy a long row of names cannot push the dialog wider; the label takes
    // what space is left and cuts off the rest.
    m_mentionCaption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    mentionBar->addWidget(m_mentionCaption, 1);
    m_counter = PlainTextLabel::create(QString(), ThemeUtil::uiFont(12), CircleStyle::mutedTextColor());
    mentionBar->addWidget(m_counter);
    contentLayout->addLayout(mentionBar);
    bodyLayout->addWidget(contentBox);

    auto *imageBox = editorBox();
    QVBoxLayout *imageLayout = circleColumn(imageBox, QMargins(20, 12, 20, 14), 10);
    auto *imageBar = new QHBoxLayout;
    m_imageCount = editorLabel(QString());
    imageBar->addWidget(m_imageCount, 1);
    m_addImage = new CircleEditorButton(QStringLiteral("添加图片"), CircleEditorButton::Kind::secondary);
    // Picking images is an asynchronous task, so it is started detached and the click handler
    // returns at once. Progress comes back through the changed signal.
    connect(m_addImage, &QAbstractButton::clicked, this,
            [this] { core::spawnDetached(m_logic->_pickImages(), QStringLiteral("CirclePostEditor.pick")); });
    imageBar->addWidget(m_addImage);
    imageLayout->addLayout(imageBar);
    m_strip = new CirclePostEditorImageStrip(m_logic);
    imageLayout->addWidget(m_strip);
    bodyLayout->addWidget(imageBox);

    // Only the empty frame and its layout are made here; the rows come from buildOptionPanel(),
    // which refresh() calls.
    m_options = editorBox();
    m_optionLayout = new QVBoxLayout(m_options);
    m_optionLayout->setContentsMargins(16, 4, 16, 4);
    m_optionLayout->setSpacing(0);
    bodyLayout->addWidget(m_options);
    // Takes up spare height, so the boxes stay at the top at their own size when the content is
    // short.
    bodyLayout->addStretch(1);
    m_scroll->setWidget(body);
    // Has to come after setWidget(), because QScrollArea turns the background fill on for the
    // widget it is given.
    body->setAutoFillBackground(false); // the panel shows through
    column->addWidget(m_scroll, 1);

    // Bottom bar.
    column->addWidget(separatorLine(nullptr));
    QHBoxLayout *bottom = circleRow(nullptr, QMargins(20, 12, 20, 12), 10);
    auto *info = CircleSvgIcon::squared(QStringLiteral("assets/svgs/circle_detail_info.svg"), 16, CircleStyle::mutedTextColor());
    bottom->addWidget(info);
    m_hint = PlainTextLabel::create(QString(), ThemeUtil::uiFont(12), CircleStyle::mutedTextColor());
    // Same reason as for the mention caption: the hint must not set a minimum width. refresh()
    // shortens its text to the width it has.
    m_hint->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bottom->addWidget(m_hint, 1);
    m_cancel = new CircleEditorButton(QStringLiteral("取消"), CircleEditorButton::Kind::secondary);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_logic->_requestClose(); });
    bottom->addWidget(m_cancel);
    m_primary = new CircleEditorButton(primaryLabel(m_logic->mode(), false), CircleEditorButton::Kind::primary);
    connect(m_primary, &QAbstractButton::clicked, this, [this] { m_logic->_requestSubmit(); });
    bottom->addWidget(m_primary);
    column->addLayout(bottom);

    // Connected once all widgets exist, since refresh() touches nearly all of them. The direct
    // call that follows does the first fill, as the signal only tells of later changes.
    connect(m_logic.get(), &CirclePostEditorLogic::changed, this, [this] { refresh(); });
    refresh();
}

CirclePostEditorContent::~CirclePostEditorContent()
{
    // The logic is shared and can outlive this widget. Qt would drop the connection only in the
    // QObject destructor, after the members here are gone, so a signal sent in between would run
    // refresh() on destroyed members.
    disconnect(m_logic.get(), nullptr, this, nullptr);
}

QSize CirclePostEditorContent::sizeHint() const
{
    return size();
}

QString CirclePostEditorContent::titleText() const
{
    // This and the three getters below read the label itself, so they give what the last refresh()
    // put on screen.
    return m_titleLabel->text();
}

QString CirclePostEditorContent::mentionCaption() const
{
    return m_mentionCaption->text();
}

QString CirclePostEditorContent::counterText() const
{
    return m_counter->text();
}

QString CirclePostEditorContent::imageCountText() const
{
    return m_imageCount->text();
}

void CirclePostEditorContent::refresh()
{
    // Stays set until the last line. A return added in between would leave it on, and from then on
    // no typing would reach the logic.
    m_applying = true;
    const CirclePostEditorLogic &logic = *m_logic;
    const bool busy = logic.busy();
    m_titleLabel->setText(modeTitle(logic.mode()));
    m_spinner->setVisible(busy);
    // Written only when it differs, because setText() moves the cursor to the end and clears the
    // undo history. After normal typing both sides are equal and the field is left alone.
    if (m_title->text() != logic.title()) m_title->setText(logic.title());
    if (m_content->toPlainText() != logic.content()) {
        // Replacing the text resets the cursor to the start, so it is put back from the logic's
        // selection. Only the end of a selection is restored, not the marked range.
        m_content->setPlainText(logic.content());
        QTextCursor cursor = m_content->textCursor();
        // Limited to the text length, since QTextCursor rejects a position beyond the document:
        // with 12 characters and a stored end of 20 the cursor goes to 12.
        cursor.setPosition(std::min<int>(logic.selectionEnd(), int(logic.content().size())));
        m_content->setTextCursor(cursor);
    }

    const QList<CircleAuthorEntity> active = logic._activeMentionFriends();
    m_mention->setText(active.isEmpty() ? QStringLiteral("@好友") : QStringLiteral("@好友 %1").arg(active.size()));
    m_mention->setEnabled(!busy);
    QStringList names;
    for (const CircleAuthorEntity &user : active) {
        // A missing nickname and one made of blanks are treated alike and get the general word for
        // a user, so no bare "@" appears.
        const QString nick = user.nick.value_or(QString()).trimmed();
        names << QLatin1Char('@') + (nick.isEmpty() ? QStringLiteral("用户") : nick);
    }
    m_mentionCaption->setText(names.isEmpty() ? QStringLiteral("可提及互关好友") : names.join(QLatin1Char(' ')));
    // Counted with BusinessText::length() and not with the string's size, so the number shown need
    // not equal the QString length. The limit is the one given to the field's formatter.
    m_counter->setText(QStringLiteral("%1/%2").arg(BusinessText::length(logic.content())).arg(CirclePostEditorLogic::kMaxContentLength));

    m_imageCount->setText(QStringLiteral("图片 %1/%2").arg(logic.images().size()).arg(CirclePostEditorLogic::kMaxImages));
    m_addImage->setText(logic.uploading() ? QStringLiteral("上传中") : QStringLiteral("添加图片"));
    // Off during an upload and once the maximum is reached; removing an image turns it on again
    // with the next refresh.
    m_addImage->setEnabled(!logic.uploading() && logic.images().size() < CirclePostEditorLogic::kMaxImages);
    // The two captions may differ in width, so the layout is told to ask for the size again.
    m_addImage->updateGeometry();
    m_strip->refresh();

    // Runs on each change and not just at the start, so the options follow the logic like the rest
    // of the dialog.
    buildOptionPanel();

    const QString hint = QStringLiteral("图片最多9张，发布后会按社区规则展示或进入审核。");
    m_hint->setToolTip(hint);
    // The label may still be very narrow, so at least 40 px are assumed: a width of 0 is treated
    // as 40. The tooltip keeps the full sentence for when it is shortened.
    m_hint->setText(m_hint->fontMetrics().elidedText(hint, Qt::ElideRight, std::max(40, m_hint->width())));
    m_cancel->setEnabled(!busy);
    m_primary->setText(primaryLabel(logic.mode(), logic.submitting()));
    m_primary->setSpinning(logic.submitting());
    // Stays off after a finished submission as well, so a click while the dialog closes cannot
    // send the post twice. A running upload is not part of this test; such a click goes to
    // _requestSubmit().
    m_primary->setEnabled(!logic.submitting() && !logic.submitted());
    m_applying = false;
}
