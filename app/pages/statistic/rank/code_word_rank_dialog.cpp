/*
 * Draws the ranking dialog from the state of a shared CodeWordRankLogic. Opening it shows the
 * layer first and then starts the first request, so a new dialog appears without rows and fills
 * when the answer arrives. After each change the logic calls onChanged, and the view rebuilds its
 * tabs, its rows and my own row from that state. Clicks go the other way, into the logic, which
 * stores the choice and asks again. The logic is closed when the dialog is dismissed and when the
 * view is destroyed.
 */
#include "pages/statistic/rank/code_word_rank_dialog.h"

#include "core/async.h"
#include "data/account/account.h"
#include "pages/statistic/sections/statistic_pieces.h"
#include "utils/city_util.h"
#include "utils/log_util.h"
#include "utils/pc_screen_util.h"
#include "utils/theme_util.h"
#include "widget/app_jump_util.h"
#include "widget/avatar_with_frame.h"
#include "widget/dialog/single_selection_dialog.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/user/user_avatar_with_frame.h"
#include "widget/user/user_nickname.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A flat button that paints only its text. Colour, weight and underline are fixed at construction,
// so a tab whose selection changes needs a new button; only the text can change later.
class TextButton : public QAbstractButton {
public:
    TextButton(const QString &text, QColor color, bool bold, bool underline, std::function<void()> action)
        : m_color(color), m_bold(bold), m_underline(underline)
    {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        connect(this, &QAbstractButton::clicked, this, [action] { action(); });
    }
    QSize sizeHint() const override
    {
        // Measures in bold even for a normal button, so a tab keeps its width when it becomes the
        // selected one.
        const QFontMetrics metrics(statistic_ui::font(14, true));
        return {metrics.horizontalAdvance(text()) + 8, 34};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(statistic_ui::font(14, m_bold));
        p.setPen(m_color);
        // The lowest 4 px stay free for the underline: at a height of 34 the text is centred in
        // the upper 30 and the bar fills pixel rows 31 and 32.
        p.drawText(QRect(0, 0, width(), height() - 4), Qt::AlignCenter, text());
        if (m_underline) {
            const int w = QFontMetrics(p.font()).horizontalAdvance(text());
            p.fillRect(QRect((width() - w) / 2, height() - 3, w, 2), statistic_ui::accent());
        }
    }

private:
    QColor m_color;
    bool m_bold;
    bool m_underline;
};

// Builds one row, for the ranking and for my own place alike. The row's layout makes the avatar
// and name its children; the row itself has no parent until the caller adds it to a layout. The
// name takes the spare width, which pushes the word count to the right edge.
QWidget *rankRow(const QString &rank, QWidget *avatar, QWidget *name, qint64 words)
{
    auto *row = new QWidget;
    row->setFixedHeight(CodeWordRankDialog::kRowHeight);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(20, 0, 20, 0);
    line->setSpacing(12);
    QLabel *place = statistic_ui::label(rank, 15, ThemeUtil::titleColor(), true);
    place->setFixedWidth(28);
    place->setAlignment(Qt::AlignCenter);
    line->addWidget(place);
    line->addWidget(avatar);
    line->addWidget(name, 1);
    line->addWidget(statistic_ui::label(QString::number(words) + QStringLiteral("字"), 14, ThemeUtil::titleColor()));
    return row;
}

} // namespace

void CodeWordRankDialog::show(std::shared_ptr<CodeWordRankLogic> logic)
{
    // Each opening without a given logic starts with a new one, because close() is final: a closed
    // logic sends no more requests.
    if (!logic) logic = std::make_shared<CodeWordRankLogic>();
    const QSize window = PcScreenUtil::instance().windowSize();
    DialogLayer::show({
        .builder = [logic, window](const DialogHandle &) -> QWidget * { return new CodeWordRankView(logic, window); },
        .maskColor = QColor(0, 0, 0, 64), // black at 25 %
        .tag = QString::fromLatin1(kTag),
        .clickMaskDismiss = false,
        .onDismiss = [logic] { logic->close(); },
    });
    core::spawnDetached(logic->request(), QStringLiteral("CodeWordRank.request"));
}

void CodeWordRankDialog::installJumpTarget()
{
    // The handler captures nothing and ignores its arguments, so the jump leads to the default
    // ranking.
    AppJumpUtil::setTargetHandler(QString::fromLatin1(kJumpTarget), [](QVariantMap) -> QCoro::Task<> {
        CodeWordRankDialog::show();
        co_return;
    });
}

// Builds the fixed frame and leaves the province text, the tabs and the rows to apply(). The logic
// must not be null, since apply() and the destructor use it unchecked.
CodeWordRankView::CodeWordRankView(std::shared_ptr<CodeWordRankLogic> logic, QSize window) : m_logic(std::move(logic))
{
    // A window of 1000 x 700 gives 400 x 525, as three quarters of 700 is below the 620 limit. A
    // window 400 wide gives a width of 352.
    const int width = std::min(CodeWordRankDialog::kWidth, std::max(0, window.width() - 48));
    const int height = std::min(CodeWordRankDialog::kMaxHeight, window.height() * 3 / 4);
    setFixedSize(width, height);
    setAccessibleName(QStringLiteral("码字排行榜"));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(20, 16, 14, 8);
    top->addWidget(statistic_ui::label(QStringLiteral("码字排行榜"), 17, ThemeUtil::titleColor(), true), 1);
    auto *close = new StatisticIconAction(QStringLiteral("关闭"), QStringLiteral("assets/svgs/close.svg"), [] {
        core::spawnDetached(DialogLayer::dismiss(), QStringLiteral("CodeWordRank.close"));
    });
    m_close = close;
    top->addWidget(close);
    column->addLayout(top);

    auto *provinceRow = new QHBoxLayout;
    provinceRow->setContentsMargins(20, 0, 20, 0);
    provinceRow->addStretch(1);
    // The logic is shared and can outlive the view, so callbacks check this pointer before they
    // use the view.
    QPointer<CodeWordRankView> self = this;
    m_province = new TextButton(QString(), statistic_ui::accent(), false, false, [self] {
        if (self) self->openProvinceChoice();
    });
    m_province->setFixedHeight(30);
    provinceRow->addWidget(m_province);
    column->addLayout(provinceRow);

    // This row must stay the third item of the column, because apply() finds it by index 2.
    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(20, 0, 20, 0);
    tabs->setSpacing(20);
    const QStringList names = {QStringLiteral("本月排行"), QStringLiteral("本周排行"), QStringLiteral("今日排行")};
    for (int i = 0; i < names.size(); ++i) {
        // An empty placeholder that holds the tab's position until the first apply() puts a button
        // there.
        auto *tab = new QWidget;
        m_tabs << tab;
        tabs->addWidget(tab);
    }
    tabs->addStretch(1);
    column->addLayout(tabs);
    column->addWidget(statistic_ui::divider());

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_list = new QWidget;
    // The list fills itself with its palette's window colour, so that colour is set to the one the
    // dialog paints behind it.
    m_list->setAutoFillBackground(true);
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Window, ThemeUtil::containerColor());
    m_list->setPalette(palette);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);
    column->addWidget(statistic_ui::divider());
    m_mine = new QWidget;
    m_mine->setFixedHeight(CodeWordRankDialog::kRowHeight);
    // The layout installs itself on m_mine, which then owns it; apply() reaches it through
    // m_mine->layout().
    new QVBoxLayout(m_mine);
    m_mine->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_mine);

    // The logic has a single onChanged slot, so it can serve one view at a time.
    m_logic->onChanged = [self] {
        if (self) self->apply();
    };
    // Runs last because it needs the widgets above. With a new logic it shows the whole country,
    // the first tab, no rows, and "-" with 0字 for me.
    apply();
}

CodeWordRankView::~CodeWordRankView()
{
    // Closing clears onChanged and keeps answers still on their way from being applied.
    m_logic->close();
}

// Runs on each change of the logic, also right after a tab or province is picked. The new choice
// is then visible at once while the old rows stay until the answer comes.
void CodeWordRankView::apply()
{
    auto *province = static_cast<QAbstractButton *>(m_province);
    province->setText(m_logic->provinceLabel());
    province->setAccessibleName(m_logic->provinceLabel());
    // The width is fixed, so it has to be computed again from the new text.
    province->setFixedWidth(province->sizeHint().width());

    // The tabs: the selected one in the title colour, underlined.
    const QStringList names = {QStringLiteral("本月排行"), QStringLiteral("本周排行"), QStringLiteral("今日排行")};
    // Items 0 and 1 are the title row and the province row. The casts rely on this order; a row
    // inserted above the tabs would break them.
    auto *tabsLayout = static_cast<QHBoxLayout *>(static_cast<QVBoxLayout *>(layout())->itemAt(2)->layout());
    QPointer<CodeWordRankView> self = this;
    for (int i = 0; i < m_tabs.size(); ++i) {
        const bool selected = i == m_logic->tab();
        auto *button = new TextButton(names[i], selected ? ThemeUtil::titleColor() : ThemeUtil::placeholderColor(),
                                      selected, selected, [self, i] {
                                          if (self) self->m_logic->setTab(i);
                                      });
        tabsLayout->replaceWidget(m_tabs[i], button);
        // Deleted later, not now: when a tab was clicked, this code runs inside that button's own
        // clicked signal.
        m_tabs[i]->deleteLater();
        m_tabs[i] = button;
    }

    // takeAt() hands over the layout item but not the widget, so both are released here. The
    // trailing stretch is an item without a widget, hence the check.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    m_rowTexts.clear();
    const QList<CodeWordRankEntity> &entries = m_logic->entries();
    for (int i = 0; i < entries.size(); ++i) {
        const CodeWordRankEntity &entry = entries[i];
        AvatarWithFrame::Params avatar;
        avatar.avatarUrl = entry.avatar.value_or(QString());
        avatar.avatarAvailable = entry.avatarAvailable.value_or(true);
        avatar.avatarFrame = entry.avatarFrame();
        avatar.size = 32;
        UserNickname::Params nick;
        nick.text = entry.nick.value_or(QString());
        nick.userId = entry.userId;
        nick.vipActive = entry.vipActive;
        auto *name = new UserNickname(nick);
        const qint64 words = entry.wordCount.value_or(0);
        // The rank is the position in the received list, not a field of the entry: entry 0 shows
        // "1". myRankText() counts the same way, so my row agrees with the list.
        m_rows->addWidget(rankRow(QString::number(i + 1), new AvatarWithFrame(avatar), name, words));
        m_rowTexts << RowText{QString::number(i + 1), nick.text, QString::number(words) + QStringLiteral("字")};
    }
    // The list is stretched to the height of the scroll area; this keeps a short ranking at the
    // top.
    m_rows->addStretch(1);

    QLayout *mine = m_mine->layout();
    while (QLayoutItem *item = mine->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const Account &account = Account::instance();
    // Without a signed-in user the avatar address is empty.
    const QString myAvatar = account.user() ? account.user()->avatar.value_or(QString()) : QString();
    UserNickname::Params me;
    me.text = QStringLiteral("我");
    me.currentUser = true;
    mine->addWidget(rankRow(m_logic->myRankText(), new UserAvatarWithFrame(myAvatar, 32), new UserNickname(me),
                            m_logic->myWordCount()));
    m_myRow = {m_logic->myRankText(), me.text, QString::number(m_logic->myWordCount()) + QStringLiteral("字")};
}

void CodeWordRankView::openProvinceChoice()
{
    QPointer<CodeWordRankView> self = this;
    // The view is passed as a parameter, not captured: parameters are copied into the coroutine's
    // frame, while captures live in the lambda object, which is gone once this function returns.
    auto choose = [](QPointer<CodeWordRankView> view) -> QCoro::Task<> {
        try {
            QCoro::Task<> loading = CityUtil::instance().loadProvinceCityList();
            co_await std::move(loading);
        } catch (const std::exception &error) {
            // A failed load is only logged; the choice still opens with the provinces CityUtil
            // has.
            LogUtil::w(QStringLiteral("省份列表读取失败：%1").arg(QString::fromUtf8(error.what())));
        }
        // The dialog may have been closed during the load.
        if (!view) co_return;
        const Account &account = Account::instance();
        const std::optional<QString> provinceCity = account.user() ? account.user()->provinceCity : std::nullopt;
        const QStringList options = CodeWordRankLogic::provinceOptions(provinceCity, CityUtil::instance().provinces());
        SingleSelectionDialog dialog;
        dialog.title = QStringLiteral("请选择省份");
        dialog.items = options;
        dialog.selectedIndex = 0;
        // Copies the pointer and the options, so the callback does not depend on this coroutine's
        // frame. The index is checked against the very list that was shown.
        dialog.onSelected = [view, options](int index) {
            if (view && index >= 0 && index < options.size()) view->m_logic->pickProvince(options[index]);
        };
        dialog.show();
    };
    core::spawnDetached(choose(self), QStringLiteral("CodeWordRank.province"));
}

void CodeWordRankView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The corners outside the rounded path stay unpainted, so what lies behind the dialog shows
    // there.
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, ThemeUtil::containerColor());
}
