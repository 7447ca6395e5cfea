/*
 * Builds the activity-notice and help-centre dialogs and registers both as jump targets. Each
 * show() creates a logic object, hands it to a content widget through the dialog layer and starts
 * the first load. The logic reports changes through onChanged, and the content answers by building
 * its whole body again from the logic's current state. Both contents share the NoticePanel frame,
 * which has a title bar, an optional header row and a scroll area. The content's destructor closes
 * the logic.
 */
#include "widget/notice/notice_dialogs.h"

#include "core/async.h"
#include "core/clock.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/app_jump_util.h"
#include "widget/cached_image.h"
#include "widget/decoration/user_center_parts.h"
#include "widget/desktop_dialog_action_button.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/empty_data_placeholder.h"
#include "widget/notice/notice_logic.h"
#include "widget/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Word wrap lets long titles and answers grow downwards; the panel has a fixed width and no
// horizontal scroll bar.
QLabel *noticeLabel(const QString &text, int pixelSize, QColor color, QFont::Weight weight = QFont::Normal)
{
    // Notice titles and help answers come from the service: shown as plain text.
    auto *label = PlainTextLabel::create(text, ThemeUtil::uiFont(pixelSize, weight), color);
    label->setWordWrap(true);
    return label;
}

// A rounded card in the page colour; clickable when given a callback.
class NoticeCard : public UserCenterTapWidget {
public:
    explicit NoticeCard(std::function<void()> onTap = {}) : UserCenterTapWidget(std::move(onTap)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeUtil::pageBgColor());
        // The card paints only its background; its content consists of child widgets laid out on
        // top.
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

// One category chip.
class FaqChip : public UserCenterTapWidget {
public:
    FaqChip(QString label, bool selected, std::function<void()> onTap)
        : UserCenterTapWidget(std::move(onTap)), m_label(std::move(label)), m_selected(selected)
    {
        // Measured with the same font that paintEvent() uses, plus 14 pixels on each side: a label
        // 40 wide gives a chip of 68. The height of 30 is twice the corner radius, which makes the
        // ends half circles.
        setFixedSize(QFontMetrics(ThemeUtil::uiFont(13)).horizontalAdvance(m_label) + 28, 30);
        setAccessibleName(m_label);
    }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? ThemeUtil::titleColor() : ThemeUtil::pageBgColor());
        p.drawRoundedRect(QRectF(rect()), 15, 15);
        p.setPen(m_selected ? ThemeUtil::containerColor() : ThemeUtil::subtitleColor());
        p.setFont(ThemeUtil::uiFont(13));
        p.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    bool m_selected;
};

// What the list shows instead of entries: a failed load says so and offers a reload; an
// empty list is said to be empty only when the reply really was.
QWidget *noticeStateBody(const std::optional<QString> &error, bool loading, std::function<void()> retry)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addStretch(1);
    // The error is tested before the loading flag, so an error that is still set hides the loading
    // text. "No data" appears only when there is neither an error nor a load under way.
    if (error) {
        box->setObjectName(QStringLiteral("noticeLoadError"));
        auto *message = noticeLabel(*error, 14, ThemeUtil::subtitleColor());
        message->setObjectName(QStringLiteral("noticeLoadErrorText"));
        message->setAlignment(Qt::AlignCenter);
        column->addWidget(message);
        // `retry` is used in this branch alone, so it can be moved into the button.
        auto *reload = new DesktopDialogActionButton({.label = QStringLiteral("重新加载"), .onPressed = std::move(retry)});
        reload->setObjectName(QStringLiteral("noticeReload"));
        column->addWidget(reload, 0, Qt::AlignHCenter);
    } else if (loading) {
        box->setObjectName(QStringLiteral("noticeLoading"));
        auto *message = noticeLabel(QStringLiteral("加载中"), 14, ThemeUtil::subtitleColor());
        message->setAlignment(Qt::AlignCenter);
        column->addWidget(message);
    } else {
        column->addWidget(new EmptyDataPlaceholder(QStringLiteral("暂无数据")), 0, Qt::AlignCenter);
    }
    // Together with the stretch at the top this centres the message vertically.
    column->addStretch(1);
    return box;
}

QCoro::Task<> closeTopNoticeDialog()
{
    QCoro::Task<> closing = DialogLayer::dismiss();
    co_await std::move(closing);
}

// Both dialogs open through here with the same dimmed mask. A click on the mask does not close
// them; the top bar's button does.
void showNoticePanel(const QString &tag, std::function<QWidget *()> build)
{
    DialogLayer::show({.builder = [build](const DialogHandle &) { return build(); },
                       .maskColor = QColor(0, 0, 0, 64),
                       .tag = tag,
                       .clickMaskDismiss = false});
}

} // namespace

void ActivityNoticeDialog::show()
{
    auto logic = std::make_shared<NoticeListLogic>();
    // The builder captures the logic by value and the content takes its own reference, so both
    // work on the same object.
    showNoticePanel(QString::fromLatin1(kTag), [logic] { return new ActivityNoticeContent(logic); });
    // Runs detached, so opening does not wait for the service; the list is filled in when the
    // logic reports a change.
    core::spawnDetached(logic->load(), QStringLiteral("ActivityNoticeDialog.load"));
}

void FaqCenterDialog::show()
{
    auto logic = std::make_shared<FaqListLogic>();
    showNoticePanel(QString::fromLatin1(kTag), [logic] { return new FaqCenterContent(logic); });
    // Selecting the first category is also what loads its questions, so no separate load call is
    // needed.
    core::spawnDetached(logic->selectTab(0), QStringLiteral("FaqCenterDialog.load"));
}

void installNoticeJumpTargets()
{
    AppJumpUtil::setTargetHandler(QStringLiteral("activityNotice"), [](QVariantMap) -> QCoro::Task<> {
        // The handler ends as soon as the dialog has been requested; it waits neither for the load
        // nor for the dialog to close. The arguments of the jump are ignored.
        ActivityNoticeDialog::show();
        co_return;
    });
    AppJumpUtil::setTargetHandler(QStringLiteral("faqCenter"), [](QVariantMap) -> QCoro::Task<> {
        FaqCenterDialog::show();
        co_return;
    });
}

NoticePanel::NoticePanel(const QString &title, QWidget *parent) : DialogCard(kMaxWidth, parent)
{
    const int m = shadowMargin();
    // The shadow margin is added on both sides, since the card's shadow is part of the widget. The
    // card is at least 300 high: a screen limit of 250 still gives 300, one of 700 gives 700, each
    // plus twice the margin.
    setFixedSize(kMaxWidth + 2 * m, int(std::max(300.0, PcScreenUtil::instance().dialogMaxHeight())) + 2 * m);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(new UserCenterTopBar(title, [] {
        core::spawnDetached(closeTopNoticeDialog(), QStringLiteral("NoticePanel.close"));
    }));
    m_header = new QWidget;
    // Hidden until a subclass fills it, so a panel without a header row loses no space.
    m_header->hide();
    layout->addWidget(m_header);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the card's own background show behind the list.
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);
}

// The scroll area owns its widget and deletes the previous body when a new one is set, so pointers
// into the old body must not be kept across this call.
void NoticePanel::setBody(QWidget *body)
{
    m_body = body;
    m_scroll->setWidget(body);
    body->setAutoFillBackground(false); // setWidget turns it on
}

ActivityNoticeContent::ActivityNoticeContent(std::shared_ptr<NoticeListLogic> logic, QWidget *parent)
    : NoticePanel(QStringLiteral("活动通知"), parent), m_logic(std::move(logic))
{
    // The callback holds a plain `this`, while the logic is shared and can outlive the widget; the
    // destructor therefore closes the logic.
    m_logic->onChanged = [this] { rebuild(); };
    // Gives the panel a body at once, before the first change is reported.
    rebuild();
}

ActivityNoticeContent::~ActivityNoticeContent()
{
    m_logic->close();
}

// Starts from a new body each time instead of updating rows, so nothing of the previous state can
// linger. With no notices the state body takes the place of the list.
void ActivityNoticeContent::rebuild()
{
    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(20, 6, 20, 20);
    list->setSpacing(8);
    if (m_logic->notices().isEmpty()) {
        // The reload button holds the logic weakly, so a button kept around does not keep the
        // logic alive; once the logic has gone a click does nothing.
        std::weak_ptr<NoticeListLogic> weak = m_logic;
        list->addWidget(noticeStateBody(m_logic->loadError(), m_logic->loading(), [weak] {
                            if (auto logic = weak.lock()) core::spawnDetached(logic->load(), QStringLiteral("ActivityNoticeDialog.reload"));
                        }),
                        1);
        setBody(body);
        return;
    }
    for (const NoticeEntity &notice : m_logic->notices()) {
        const QString date = NoticeListLogic::createdAtText(notice);
        // A notice without a date text gets no label, so no empty line appears above its card.
        if (!date.isEmpty()) {
            auto *dateLabel = noticeLabel(date, 12, ThemeUtil::subtitleColor());
            dateLabel->setObjectName(QStringLiteral("noticeDate"));
            list->addWidget(dateLabel);
        }
        // The notice is captured by value, because the logic's list may be replaced while the card
        // is still on screen.
        auto *card = new NoticeCard([notice] { core::spawnDetached(NoticeListLogic::open(notice), QStringLiteral("notice.open")); });
        // Notices without an id all get the name notice_0, so the name is not a unique key.
        card->setObjectName(QStringLiteral("notice_%1").arg(notice.id.value_or(0)));
        auto *cl = new QVBoxLayout(card);
        cl->setContentsMargins(0, 0, 0, 10);
        cl->setSpacing(8);
        CachedImage::Params image;
        image.url = notice.imgUrl.value_or(QString());
        image.height = 250;
        image.fit = ImageFit::cover;
        auto *picture = new CachedImage(std::move(image));
        // Fixed so that the card keeps its height whatever the size of the picture, or without
        // one.
        picture->setFixedHeight(250);
        // Mouse events pass through the picture, and through the title below, to the card, so the
        // whole card is one click target.
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        cl->addWidget(picture);
        auto *title = noticeLabel(notice.title.value_or(QString()), 14, ThemeUtil::titleColor(), QFont::Medium);
        title->setContentsMargins(12, 0, 12, 0);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        cl->addWidget(title);
        list->addWidget(card);
        list->addSpacing(8);
    }
    // Takes up the spare height, so a short list stays at the top.
    list->addStretch(1);
    setBody(body);
}

FaqCenterContent::FaqCenterContent(std::shared_ptr<FaqListLogic> logic, QWidget *parent)
    : NoticePanel(QStringLiteral("帮助中心"), parent), m_logic(std::move(logic)), m_deferredRebuild(this, [this] { rebuild(); })
{
    // The chips live in the panel's header, outside the scroll area, so they stay in view while
    // the answers scroll.
    m_chips = m_header;
    auto *row = new QHBoxLayout(m_chips);
    row->setContentsMargins(20, 4, 20, 10);
    row->setSpacing(8);
    m_chips->show();
    // A tap on a chip can itself cause the change, and rebuild() clears the chips. The change is
    // therefore only requested here instead of rebuilding inside the tap's own call.
    m_logic->onChanged = [this] { m_deferredRebuild.request(); };
    rebuild();
}

FaqCenterContent::~FaqCenterContent()
{
    m_logic->close();
}

void FaqCenterContent::rebuild()
{
    auto *row = static_cast<QHBoxLayout *>(m_chips->layout());
    // The row layout is kept and refilled; its chips are made again because a chip's selected
    // state is fixed when it is built.
    clearLayoutWidgets(row);
    std::weak_ptr<FaqListLogic> weak = m_logic;
    const auto &categories = FaqListLogic::categories();
    for (int i = 0; i < categories.size(); ++i) {
        // The index is captured by value and the logic weakly, so a chip neither depends on the
        // loop variable nor prolongs the logic's life.
        auto *chip = new FaqChip(categories[i].label, i == m_logic->selectedTab(), [weak, i] {
            if (auto logic = weak.lock()) core::spawnDetached(logic->selectTab(i), QStringLiteral("FaqCenterDialog.tab"));
        });
        chip->setObjectName(QStringLiteral("faqTab_%1").arg(i));
        row->addWidget(chip);
    }
    // Added again on each pass to keep the chips to the left.
    row->addStretch(1);

    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(20, 0, 20, 20);
    list->setSpacing(10);
    if (m_logic->questions().isEmpty()) {
        // Reloading selects the current tab again, read at the time of the click, so it fetches
        // the category shown then.
        list->addWidget(noticeStateBody(m_logic->loadError(), m_logic->loading(), [weak] {
                            if (auto logic = weak.lock())
                                core::spawnDetached(logic->selectTab(logic->selectedTab()), QStringLiteral("FaqCenterDialog.reload"));
                        }),
                        1);
        setBody(body);
        return;
    }
    for (const FaqEntity &faq : m_logic->questions()) {
        // No callback is given: a help card shows question and answer in full and opens nothing.
        auto *card = new NoticeCard;
        auto *cl = new QVBoxLayout(card);
        cl->setContentsMargins(14, 12, 14, 12);
        cl->setSpacing(8);
        auto *question = noticeLabel(QStringLiteral("问: ") + faq.title.value_or(QString()), 14, ThemeUtil::titleColor(), QFont::Medium);
        question->setObjectName(QStringLiteral("faqQuestion"));
        cl->addWidget(question);
        auto *line = new QWidget;
        line->setFixedHeight(1);
        // A plain widget does not paint its palette colour by itself; without this the separator
        // would be invisible.
        line->setAutoFillBackground(true);
        line->setPalette(QPalette(ThemeUtil::containerSeparatorColor()));
        cl->addWidget(line);
        auto *answer = noticeLabel(QStringLiteral("答: ") + faq.content.value_or(QString()), 13, ThemeUtil::subtitleColor());
        answer->setObjectName(QStringLiteral("faqAnswer"));
        cl->addWidget(answer);
        list->addWidget(card);
    }
    list->addStretch(1);
    setBody(body);
}
