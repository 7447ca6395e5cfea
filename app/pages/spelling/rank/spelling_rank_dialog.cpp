/*
 * Draws a room's ranking as a card that is rebuilt from a shared logic object. show() creates the
 * logic, hands it to the view through the dialog's builder and then starts it. When a read brings
 * a room, the logic calls onChanged, which runs apply(); that discards the old rows and makes new
 * ones, so a row copies its texts and flags in its constructor and paints from those copies.
 * Closing the logic, on dismissal or in the view's destructor, ends the reads and drops the
 * callback into the view.
 */
#include "pages/spelling/rank/spelling_rank_dialog.h"

#include "pages/spelling/kit/room_dialog_options.h"
#include "utils/theme_util.h"
#include "widget/avatar_with_frame.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/plain_text_label.h"
#include "widget/user/user_nickname.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {

// SpellingRankRow::sizeHint() repeats this 60 as a literal, so the two have to change together.
constexpr int kRankRowHeight = 60;
// The picture's side without its frame; the frame may make the avatar widget larger.
constexpr int kRankAvatar = 36;
const QColor kRankAccent(0x00, 0x99, 0xFF);

// The writing dot at the avatar's bottom-right corner.
class RankWritingDot : public QWidget {
public:
    RankWritingDot(bool writing, QWidget *parent) : QWidget(parent), m_writing(writing)
    {
        setFixedSize(10, 10);
        // The dot overlaps the avatar, so mouse events are let through to what lies under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The ring has the card's own colour, which sets the dot apart from the avatar picture
        // behind it.
        p.setPen(QPen(ThemeUtil::containerColor(), 1.5));
        p.setBrush(m_writing ? kRankAccent : QColor(0xA0, 0xA7, 0xB2));
        // The inset is half the 1.5 pen width, which keeps the whole stroke inside the 10 px
        // widget instead of clipping it at the edges.
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }

private:
    bool m_writing;
};

} // namespace

// ---- a row --------------------------------------------------------------------------------

SpellingRankRow::SpellingRankRow(const SpellingRankLogic &logic, const RoomUserEntity &member, int index, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("spellingRankRow"));
    setFixedHeight(kRankRowHeight);
    // Everything is taken from the logic now, and no reference to it is kept. A row therefore
    // never changes after construction: a dot or score stays as it is until apply() replaces the
    // row.
    m_rank = logic.rankLabel(member, index);
    m_score = logic.scoreLabel(member);
    m_writing = logic.isWritingNow(member);
    m_progress = logic.progress(member);
    m_self = logic.isSelf(member);

    // Only an explicit false marks the picture as unavailable; an unset flag counts as available.
    auto *avatar = new AvatarWithFrame({.avatarUrl = member.userAvatar.value_or(QString()),
                                        .avatarAvailable = member.userAvatarAvailable != false,
                                        .avatarFrame = member.avatarFrame(),
                                        .size = kRankAvatar},
                                       this);
    const int side = avatar->outerSide();
    // Centres the framed avatar on the 36 px picture slot that starts at x = 44. With an outer
    // side of 48 it sits at x = 44 + (36 - 48) / 2 = 38 and y = (60 - 48) / 2 = 6, so names and
    // bars stay aligned whatever the frame's size.
    avatar->setGeometry(44 + (kRankAvatar - side) / 2, (kRankRowHeight - side) / 2, side, side);
    auto *dot = new RankWritingDot(m_writing, this);
    // Puts the dot at x = 71, y = 39. The picture ends at x = 80, y = 48, so the 10 px dot sticks
    // out by one pixel on both sides.
    dot->move(44 + kRankAvatar - 9, (kRankRowHeight + kRankAvatar) / 2 - 9);
    dot->raise();

    // A missing and an empty nickname both get the placeholder; the dereference is reached only
    // when there is a non-empty value.
    const QString nick = member.userNick.value_or(QString()).isEmpty() ? QStringLiteral("房间成员") : *member.userNick;
    auto *name = new UserNickname({.text = nick,
                                   .userId = member.userId,
                                   .currentUser = m_self,
                                   .vipActive = member.vipActive,
                                   .font = ThemeUtil::uiFont(14, QFont::Medium),
                                   .suffix = m_self ? QStringLiteral(" 自己") : QString()},
                                  this);
    name->setObjectName(QStringLiteral("spellingRankName"));
    name->setGeometry(44 + kRankAvatar + 12, 10, 200, 20);
    // Rank and score are painted, not held in labels, so assistive tools get them through this
    // name.
    setAccessibleName(m_rank + QLatin1Char(' ') + nick + QLatin1Char(' ') + m_score);
}

void SpellingRankRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int w = width();
    // Rank.
    const bool podium = m_rank == QLatin1String("1") || m_rank == QLatin1String("2") || m_rank == QLatin1String("3");
    p.setFont(ThemeUtil::uiFont(podium ? 18 : 15, QFont::Bold));
    p.setPen(podium ? kRankAccent : ThemeUtil::subtitleColor());
    p.drawText(QRect(0, 0, 36, height()), Qt::AlignCenter, m_rank);
    // Progress bar under the name.
    const int barLeft = 44 + kRankAvatar + 12;
    const int scoreWidth = 130;
    // The bar takes what the score column leaves: in a 420 px row, 420 - 92 - 130 - 12 = 186. The
    // floor of 40 keeps the width positive in a very narrow row.
    const QRectF track(barLeft, 38, std::max(40, w - barLeft - scoreWidth - 12), 6);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeUtil::containerSeparatorColor());
    p.drawRoundedRect(track, 3, 3);
    if (m_progress > 0) {
        p.setBrush(kRankAccent);
        // The filled part is at least 6 px, twice the corner radius, so its round ends keep their
        // shape: at progress 0.01 the 186 px track would give under 2 px.
        p.drawRoundedRect(QRectF(track.left(), track.top(), std::max(6.0, track.width() * m_progress), track.height()), 3, 3);
    }
    // Score.
    p.setFont(ThemeUtil::uiFont(13, QFont::Medium));
    p.setPen(ThemeUtil::titleColor());
    // Elided from the left, because the word count stands at the end: a long "闯关中 · 1200字" loses
    // its beginning first.
    p.drawText(QRect(w - scoreWidth, 0, scoreWidth, height()), Qt::AlignRight | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(m_score, Qt::ElideLeft, scoreWidth));
}

// ---- the view -----------------------------------------------------------------------------

SpellingRankView::SpellingRankView(std::shared_ptr<SpellingRankLogic> logic, std::function<void()> onClose,
                                   QWidget *parent)
    : RoomCardView(12, std::move(onClose), parent), m_logic(std::move(logic))
{
    setObjectName(QStringLiteral("spellingRankDialog"));
    setFixedWidth(SpellingRankDialog::kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 4, 4, 16);
    column->setSpacing(6);
    column->addLayout(titleRow(QStringLiteral("拼字排行"), QStringLiteral("spellingRankClose")));

    m_list = new QWidget;
    m_list->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // This stretch stays the last item, so a short ranking gathers at the top; apply() and rows()
    // both reckon with it.
    m_rows->addStretch(1);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("spellingRankList"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedHeight(SpellingRankDialog::kListHeight);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral(
        "QScrollArea { background: transparent; } QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_scroll->setWidget(m_list);
    auto *listRow = new QHBoxLayout;
    listRow->setContentsMargins(0, 0, 16, 0);
    listRow->addWidget(m_scroll);
    column->addLayout(listRow);

    m_bottom = PlainTextLabel::create(QString(), ThemeUtil::uiFont(13), ThemeUtil::subtitleColor());
    m_bottom->setObjectName(QStringLiteral("spellingRankBottom"));
    column->addWidget(m_bottom);

    // The callback holds a bare `this`, which is sound only because the destructor closes the
    // logic and so clears it.
    m_logic->onChanged = [this] { apply(); };
    // Shows the state the logic already has, so the view does not depend on being built before the
    // first read ends.
    apply();
}

SpellingRankView::~SpellingRankView()
{
    // Needed even though dismissal closes the logic too: the logic is shared and a running read
    // can outlive the view. Closing twice does no harm.
    m_logic->close();
}

QList<SpellingRankRow *> SpellingRankView::rows() const
{
    QList<SpellingRankRow *> out;
    // The trailing stretch has no widget; the cast of its null pointer gives null and the item is
    // skipped.
    for (int i = 0; i < m_rows->count(); ++i)
        if (auto *row = dynamic_cast<SpellingRankRow *>(m_rows->itemAt(i)->widget())) out << row;
    return out;
}

void SpellingRankView::apply()
{
    // Keeps nothing at the front and one item, the stretch, at the end. Inserting at i from 0 then
    // leaves the stretch last.
    roomRemoveRows(m_rows, 0, 1);
    const QList<RoomUserEntity> &members = m_logic->members();
    for (int i = 0; i < members.size(); ++i) m_rows->insertWidget(i, new SpellingRankRow(*m_logic, members[i], i));
    m_bottom->setText(m_logic->bottomLine());
}

DialogHandle SpellingRankDialog::show() const
{
    auto logic = SpellingRankLogic::create(m_roomId, m_loader);
    DialogOptions options = roomDialogOptions(kTag, false);
    // The pending re-read goes with the dialog.
    options.onDismiss = [logic] { logic->close(); };
    options.builder = [logic](const DialogHandle &handle) -> QWidget * {
        // The close callback needs its own copy of the handle, since it runs long after the
        // builder's reference is gone.
        DialogHandle self = handle;
        auto *view = new SpellingRankView(logic, [self] { self.close(); });
        view->setFocusPolicy(Qt::StrongFocus);
        return view;
    };
    DialogHandle handle = DialogLayer::show(std::move(options));
    // If the dialog was already dismissed, start() finds the logic closed and reads nothing.
    logic->start();
    return handle;
}

