/*
 * Shows the friends list and the visit records in one scrolling panel, with search, paging, gift
 * notes and a button that opens the user's own courtyard. The controls call
 * PetSocialListLogic::load; the logic's change notice comes back through rebuild, which sets the
 * controls and hands the entries to rebuildRows. That compares them with the entries shown last,
 * refills or builds the rows that differ and lets PetFriendRowColumn place them from the first
 * changed row. A row measures its lines once per width and face and uses the result for its
 * height, its painting and its note.
 */
#include "pages/pet/friends/pet_friends_panel.h"

#include "core/async.h"
#include "data/account/account.h"
#include "data/account/account_request_guard.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/pet_dialog_session.h"
#include "pages/pet/panels/pet_social_settings_save.h"
#include "pages/pet/friends/pet_social_format.h"
#include "pages/pet/kit/pet_hint_popover.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "utils/motion_preferences.h"
#include "utils/theme_util.h"
#include "widget/avatar_with_frame.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"
#include "widget/svg_asset_widget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel *petFriendsText(const QString &text, int pixelSize, bool muted, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel;
    PlainTextLabel::makePlain(label);
    label->setText(text);
    label->setFont(ThemeUtil::uiFont(pixelSize, weight));
    QPalette palette = label->palette();
    const PetScenePalette colours = PetScenePalette::current();
    palette.setColor(QPalette::WindowText, muted ? colours.mutedInk() : colours.ink());
    label->setPalette(palette);
    return label;
}

// The whole note in a small card.
QWidget *petFriendNoteBubble(const QString &note, int width, int maxHeight)
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(petFriendsText(QStringLiteral("赠礼附言"), 14, false, QFont::DemiBold));
    QLabel *text = petFriendsText(note, 12, false);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *card = new PetPaper(inner, QMargins(14, 12, 14, 12), 14, true);
    card->setFixedWidth(width);
    card->setMaximumHeight(maxHeight);
    card->setObjectName(QStringLiteral("friendNote"));
    return card;
}

// The row's measures: 10 above and below, the avatar, 12 to the texts, 2 between lines.
constexpr int kPetFriendRowPad = 10;
constexpr int kPetFriendRowGap = 12;
constexpr int kPetFriendLineGap = 2;
// A cut gift note is a control of its own: at least this tall to be pressed.
constexpr int kPetGiftNoteTouch = 48;

// Without wrap the width argument is ignored and the 2000-pixel rectangle leaves the text its
// natural height; with wrap a width below 1 counts as 1, so a row not yet laid out can still be
// measured.
int petFriendTextHeight(const QFontMetrics &metrics, const QString &text, int width, bool wrap)
{
    // What a plain label of that text asks for.
    return metrics.boundingRect(QRect(0, 0, wrap ? std::max(1, width) : 2000, 2000),
                                Qt::AlignLeft | (wrap ? Qt::TextWordWrap : 0), text).height();
}

// A plain label's one line (a little more than the font's height).
int petFriendLineHeight(const QFontMetrics &metrics)
{
    // Measures one sample character rather than the real text, so a line's height does not depend
    // on its content and an empty nick still takes a line.
    return petFriendTextHeight(metrics, QStringLiteral("国"), 0, false);
}

bool petGiftNoteFits(const QString &note, int width)
{
    return QFontMetrics(ThemeUtil::uiFont(12)).horizontalAdvance(note) <= width;
}

// A record's gift note in one line: whole when it fits; otherwise cut, with a question
// mark, and pressing it opens the whole note by the record.
class PetGiftNoteRow : public PetPressable {
public:
    PetGiftNoteRow(const QString &note, std::function<void(QWidget *, const QString &)> onNote, QWidget *parent)
        : PetPressable(nullptr, parent), m_note(note), m_onNote(std::move(onNote)), m_font(ThemeUtil::uiFont(12))
    {
        setObjectName(QStringLiteral("giftNoteRow"));
        setFadeWhenDisabled(false);
        SvgAssetWidget::Params icon;
        icon.assetPath = QStringLiteral("assets/svgs/question_mark.svg");
        icon.width = 14;
        icon.color = PetScenePalette::current().mutedInk();
        m_icon = new SvgAssetWidget(icon, this);
        m_icon->setFixedSize(14, 14);
        m_icon->hide();
        setLabel(note);
    }
    QString shownText() const
    {
        // The 20 pixels are the 14 of the icon and a gap of 6: at width 200 the text is cut to 180
        // and the icon starts at 186. paintEvent draws into the same width.
        return m_fits ? m_note : QFontMetrics(m_font).elidedText(m_note, Qt::ElideRight, std::max(0, width() - 20));
    }
    // The line's height at `width` (the row measures with it before placing the line).
    static int heightAt(const QString &note, int width)
    {
        // Uses the same fit test as resizeEvent, so the height the parent row reserves and the
        // state the note takes at that width agree: one text line when whole, 48 when it is there
        // to be pressed.
        return petGiftNoteFits(note, width) ? petFriendLineHeight(QFontMetrics(ThemeUtil::uiFont(12))) : kPetGiftNoteTouch;
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        PetPressable::resizeEvent(event);
        const bool fits = petGiftNoteFits(m_note, width());
        m_icon->move(width() - 14, (height() - 14) / 2);
        m_icon->setVisible(!fits);
        // Label and tap depend on the fit alone, so a resize that keeps it changes just the icon's
        // place. m_measured lets the first resize through even though m_fits already starts as
        // true.
        if (fits == m_fits && m_measured) return;
        m_fits = fits;
        m_measured = true;
        setLabel(fits ? m_note : QStringLiteral("赠礼附言：%1，查看全文").arg(m_note));
        setOnTap(fits ? std::function<void()>() : std::function<void()>([this] { m_onNote(this, m_note); }));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(m_font);
        p.setPen(PetScenePalette::current().ink());
        p.drawText(QRect(0, 0, m_fits ? width() : std::max(0, width() - 20), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   shownText());
    }

private:
    QString m_note;
    std::function<void(QWidget *, const QString &)> m_onNote;
    QFont m_font;
    QWidget *m_icon = nullptr;
    bool m_fits = true;
    bool m_measured = false;
};

// One row of the friends list or the visit records, drawn in one face: the 38-px avatar
// (no frame) on the left, then the nick (cut with "…") with a side text on its right,
// the body text under it (a friend's at most two lines) and a record's gift note; a line
// under the row. Only the avatar and the gift note are widgets of their own, so a page
// of rows is cheap to build, and a row takes new data in place.
class PetFriendListRow : public PetPressable {
public:
    // Everything the row takes from its entry to show, compared as a whole to decide whether it
    // must be measured and painted again. Data that is not shown, such as the user id behind the
    // tap, stays out of it.
    struct Face {
        QString avatar;
        QString nick;
        QString side; // "串门" (strong) or a record's time (muted)
        bool strongSide = false;
        QString body;
        bool twoLinesAtMost = false;
        QString note; // a gift note (records only)
        bool operator==(const Face &) const = default;
    };

    explicit PetFriendListRow(std::function<void(QWidget *, const QString &)> onNote)
        : PetPressable(nullptr), m_onNote(std::move(onNote)), m_nickFont(ThemeUtil::uiFont(14, QFont::DemiBold)),
          m_sideStrongFont(ThemeUtil::uiFont(12, QFont::DemiBold)), m_textFont(ThemeUtil::uiFont(12))
    {
        setFadeWhenDisabled(false);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setFace(Face face, std::function<void()> onTap, const QString &label)
    {
        // Tap, label and description are set before the comparison below, since two entries can
        // look the same and still lead to different users.
        setOnTap(std::move(onTap));
        setLabel(label);
        // What the label leaves out (the side text) is still there for assistive technology.
        setAccessibleDescription(face.side);
        if (face == m_face && m_avatar) return;
        if (!m_avatar || face.avatar != m_face.avatar) {
            AvatarWithFrame::Params avatar;
            avatar.avatarUrl = face.avatar;
            avatar.avatarAvailable = !face.avatar.isEmpty();
            avatar.size = PetFriendsPanel::kAvatarSide;
            if (m_avatar) {
                m_avatar->setParams(avatar);
            } else {
                m_avatar = new AvatarWithFrame(avatar, this);
                m_avatar->move(0, kPetFriendRowPad);
            }
        }
        if (face.note != m_face.note) {
            delete m_noteRow;
            m_noteRow = nullptr;
            if (!face.note.isEmpty()) {
                m_noteRow = new PetGiftNoteRow(face.note, m_onNote, this);
                // A child created under a parent already shown stays hidden until it is shown
                // itself; under a hidden row it appears together with the row.
                if (isVisible()) m_noteRow->show();
            }
        }
        m_face = std::move(face);
        // Both caches are keyed by width alone: a new face at an unchanged width would otherwise
        // keep the old heights. They must be dropped before placeNote, which measures again.
        m_measuredWidth = -1;
        m_linesWidth = -1;
        placeNote();
        updateGeometry();
        update();
    }
    QStringList texts() const
    {
        QStringList out{m_face.nick};
        if (!m_face.side.isEmpty()) out << m_face.side;
        out << m_face.body;
        if (m_noteRow) out << m_noteRow->shownText();
        return out;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (width != m_measuredWidth) {
            m_measuredWidth = width;
            // With a 38-px avatar the texts start at 50, so a 300-px row measures them at 250. The
            // row is as tall as the taller of avatar and texts plus 10 above and below: 38 gives
            // 58, and a longer text makes it grow.
            const Lines &lines = linesAt(std::max(0, width - textLeft()));
            int content = lines.top + lines.topExtra + kPetFriendLineGap + lines.body + lines.bodyExtra;
            if (lines.note > 0) content += kPetFriendLineGap + lines.note;
            m_measuredHeight = 2 * kPetFriendRowPad + std::max(m_avatar ? m_avatar->height() : 0, content);
        }
        return m_measuredHeight;
    }
    QSize sizeHint() const override { return {width(), heightForWidth(width())}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        PetPressable::resizeEvent(event);
        placeNote();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const PetScenePalette colours = PetScenePalette::current();
        const int left = textLeft();
        const int width = std::max(0, this->width() - left);
        const Lines &lines = linesAt(width);
        int y = kPetFriendRowPad;
        p.setFont(m_nickFont);
        p.setPen(colours.ink());
        // A side text takes its own width and 2 pixels from the nick: 250 for both with a side of
        // 40 leaves the nick 208.
        const int nickWidth = std::max(0, width - (lines.side > 0 ? lines.side + kPetFriendLineGap : 0));
        const int topHeight = lines.top + lines.topExtra;
        // The nick moves down by half of topExtra, while the side text is centred in the whole
        // topHeight, so both sit on about the same middle line.
        p.drawText(QRect(left, y + lines.topExtra / 2, nickWidth, lines.top), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(m_nickFont).elidedText(m_face.nick, Qt::ElideRight, nickWidth));
        if (lines.side > 0) {
            p.setFont(m_face.strongSide ? m_sideStrongFont : m_textFont);
            p.setPen(m_face.strongSide ? colours.ink() : colours.mutedInk());
            p.drawText(QRect(left + width - lines.side, y, lines.side, topHeight), Qt::AlignLeft | Qt::AlignVCenter,
                       m_face.side);
        }
        y += topHeight + kPetFriendLineGap;
        p.setFont(m_textFont);
        p.setPen(colours.mutedInk());
        const int bodyHeight = lines.body + lines.bodyExtra;
        const int whole = lines.bodyWhole;
        p.save();
        // A body of 45 pixels shown at 30 is drawn at its full height and cut by this clip. The
        // restore after it is needed for the divider, which lies below the body and starts at x 0,
        // outside the clip.
        p.setClipRect(QRect(left, y, width, bodyHeight));
        // Centred in its line as a label's text; a body cut at two lines shows its start.
        if (whole <= bodyHeight)
            p.drawText(QRect(left, y, width, bodyHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, m_face.body);
        else
            p.drawText(QRect(left, y, width, whole), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_face.body);
        p.restore();
        QColor line = colours.line();
        line.setAlphaF(0.5);
        p.fillRect(QRect(0, height() - 1, this->width(), 1), line);
    }

private:
    // The result of one measuring pass: heights, except side, which is a width. body plus
    // bodyExtra is the room the body gets, and bodyWhole tells paintEvent whether the text was
    // cut.
    struct Lines {
        int top = 0;
        int side = 0; // the side text's width
        int body = 0;
        int bodyWhole = 0; // the body's height uncut
        int note = 0;
        int topExtra = 0; // what the lines get beyond their texts' heights
        int bodyExtra = 0;
    };
    int textLeft() const { return (m_avatar ? m_avatar->width() : 0) + kPetFriendRowGap; }
    // The lines at `width`, measured again only for a new width or face: the row is
    // measured to be placed, then painted and its note placed at that same width.
    const Lines &linesAt(int width) const
    {
        // The returned reference points into m_lines, so a call with another width overwrites what
        // an earlier caller holds.
        if (width != m_linesWidth) {
            m_lines = measure(width);
            m_linesWidth = width;
        }
        return m_lines;
    }
    Lines measure(int width) const
    {
        Lines lines;
        const QFontMetrics nick(m_nickFont);
        const QFontMetrics text(m_textFont);
        lines.top = petFriendLineHeight(nick);
        if (!m_face.side.isEmpty()) {
            const QFontMetrics side(m_face.strongSide ? m_sideStrongFont : m_textFont);
            // The side text shares the nick's line, so the line is as high as the taller font
            // needs. Its width is capped at 72 pixels, which keeps a long one from pushing the
            // nick out.
            lines.top = std::max(lines.top, petFriendLineHeight(side));
            lines.side = std::min(72, side.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, m_face.side).width());
        }
        lines.body = petFriendTextHeight(text, m_face.body, width, true);
        lines.bodyWhole = lines.body;
        if (m_face.twoLinesAtMost) lines.body = std::min(lines.body, text.lineSpacing() * 2);
        if (!m_face.note.isEmpty()) lines.note = PetGiftNoteRow::heightAt(m_face.note, width);
        // Texts shorter than the avatar spread over its height as a column of labels
        // would: beside a side text the two lines share it evenly, none below its text;
        // a nick alone keeps its height and the body takes the rest.
        int content = lines.top + kPetFriendLineGap + lines.body;
        if (lines.note > 0) content += kPetFriendLineGap + lines.note;
        // With an avatar of 38, a top line of 16 and a body of 14 the content is 32 and extra is
        // 6. Beside a side text shared is 36, top becomes 18 and the extras are 2 and 4; without
        // one the body takes all 6. Either way the lines and their gap add up to 38.
        const int extra = (m_avatar ? m_avatar->height() : 0) - content;
        if (extra > 0 && lines.note == 0) {
            if (lines.side > 0) {
                const int shared = lines.top + lines.body + extra;
                // The clamp keeps either line from dropping below its text: a top of 14 and a body
                // of 20 share 36, but top is held at 16 instead of 18, so the body keeps its 20.
                const int top = std::clamp(shared - shared / 2, lines.top, shared - lines.body);
                lines.topExtra = top - lines.top;
            }
            lines.bodyExtra = extra - lines.topExtra;
        }
        return lines;
    }
    void placeNote()
    {
        if (!m_noteRow) return;
        const int left = textLeft();
        const int width = std::max(0, this->width() - left);
        const Lines &lines = linesAt(width);
        // y adds up the pad, the top line, the body and the gap after each, in the order
        // heightForWidth counts them; a part added to one has to be added to the other and to
        // paintEvent.
        m_noteRow->setGeometry(left,
                               kPetFriendRowPad + lines.top + lines.topExtra + kPetFriendLineGap + lines.body
                                   + lines.bodyExtra + kPetFriendLineGap,
                               width, lines.note);
    }

    std::function<void(QWidget *, const QString &)> m_onNote;
    QFont m_nickFont;
    QFont m_sideStrongFont;
    QFont m_textFont;
    Face m_face;
    AvatarWithFrame *m_avatar = nullptr;
    PetGiftNoteRow *m_noteRow = nullptr;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
    mutable int m_linesWidth = -1;
    mutable Lines m_lines;
};

PetFriendListRow::Face petFriendFace(const PetFriendEntity &friendEntity)
{
    return {.avatar = friendEntity.avatar,
            .nick = friendEntity.nick,
            .side = friendEntity.open ? QStringLiteral("串门") : QString(),
            .strongSide = true,
            .body = friendEntity.open ? friendEntity.petName : QStringLiteral("小院未开放"),
            .twoLinesAtMost = true};
}

PetFriendListRow::Face petRecordFace(const PetSocialRecordEntity &record)
{
    // giftNote is carried over for gifts alone, so another kind of record has no note row whatever
    // the field holds. twoLinesAtMost stays false, so a record's text wraps to its full height.
    return {.avatar = record.avatar,
            .nick = record.nick,
            .side = petsocial::recordTime(record.occurredAt, core::Clock::instance().now()),
            .body = petsocial::recordText(record),
            .note = record.kind == QLatin1String("gift") ? record.giftNote : QString()};
}

} // namespace

// The rows one under the other at their heights for the column's width: a page added
// places only its own rows, where a layout would measure and place every row again. A
// row's height follows from its data and the width alone, so the panel places the rows
// from the first one it changed, and a new width places them all.
class PetFriendRowColumn : public QWidget {
public:
    using QWidget::QWidget;
    const QList<PetPressable *> &rows() const { return m_rows; }
    PetFriendListRow *row(qsizetype index) const { return static_cast<PetFriendListRow *>(m_rows[index]); }
    void append(PetFriendListRow *row)
    {
        row->setParent(this);
        m_rows.append(row);
        // -1 stands for not yet measured. place has to run from this index or an earlier one
        // before the heights are summed, or the -1 would count.
        m_heights.append(-1);
    }
    void truncate(qsizetype count)
    {
        while (m_rows.size() > count) {
            QWidget *row = m_rows.takeLast();
            m_heights.removeLast();
            // The row may be running the tap that changed the list: it goes later.
            row->hide();
            // Leaving the column at once keeps the removed row out of its children until deletion.
            // truncate does not resize the column; the next place does.
            row->setParent(nullptr);
            row->deleteLater();
        }
    }
    // Measures the rows from `from` on again and places those that moved or changed.
    void place(qsizetype from = 0)
    {
        from = std::clamp<qsizetype>(from, 0, m_rows.size());
        int y = 0;
        // Rows before from keep their place and count by their stored heights: three rows of 58
        // with from 2 start at 116. With from at the row count nothing is measured, yet the sum
        // still shrinks the column after a truncate.
        for (qsizetype i = 0; i < from; ++i) y += m_heights[i];
        const int w = width();
        for (qsizetype i = from; i < m_rows.size(); ++i) {
            QWidget *row = m_rows[i];
            const int h = row->heightForWidth(w);
            m_heights[i] = h;
            const QRect target(0, y, w, h);
            if (row->geometry() != target) row->setGeometry(target);
            // A row given to a column already on screen stays hidden until shown. Its geometry is
            // set first, so it does not appear at an old place.
            if (row->isHidden()) row->show();
            y += h;
        }
        if (y != m_height) {
            m_height = y;
            setFixedHeight(y);
        }
    }
    QSize sizeHint() const override { return {0, m_height}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // place sets the column's own height and so can bring another resize; acting on width
        // alone keeps that one from placing all rows again.
        if (event->oldSize().width() != width()) place();
    }

private:
    QList<PetPressable *> m_rows;
    QList<int> m_heights;
    int m_height = 0;
};

PetFriendsPanel::PetFriendsPanel(std::function<void(qint64)> onVisit) : PetFriendsPanel(std::move(onVisit), Services()) {}

PetFriendsPanel::PetFriendsPanel(std::function<void(qint64)> onVisit, Services services, QWidget *parent)
    : QWidget(parent), m_onVisit(std::move(onVisit)), m_services(std::move(services))
{
    if (!m_services.toast)
        m_services.toast = [](const QString &text) {
            core::spawnDetached(HUDUtil::showToast(text), QStringLiteral("PetFriendsPanel.toast"));
        };
    m_logic = PetSocialListLogic::create(m_services.list);
    std::function<qint64()> session = m_services.list.session;
    if (!session) session = [] { return Account::instance().sessionGeneration(); };
    // The guard holds a bare pointer to the logic, so the logic has to exist first, and the
    // destructor disposes of the guard before the logic.
    m_guard = std::make_unique<AccountRequestGuard>(session, [logic = m_logic.get()] { return logic->valid(); });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_searchHeader = new QWidget;
    auto *searchLine = new QHBoxLayout(m_searchHeader);
    searchLine->setContentsMargins(18, 10, 18, 10);
    m_search = new QLineEdit;
    m_search->setPlaceholderText(QStringLiteral("搜索好友"));
    m_search->setFont(ThemeUtil::uiFont(14));
    m_search->setMinimumHeight(std::max(38, QFontMetrics(m_search->font()).height() + 24));
    searchLine->addWidget(m_search);
    // textEdited reports typing but not setText, so text set by code would start no search.
    connect(m_search, &QLineEdit::textEdited, this, [this] { searchChanged(); });
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // Enter searches at once; a debounce still waiting would load the same text a second time.
        m_debounce.cancel();
        core::spawnDetached(m_logic->load(false, m_search->text()), QStringLiteral("PetFriendsPanel.search"));
    });

    m_scroll = petpanel::paperScroll();
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(18, 8, 18, 18);
    column->setSpacing(10);
    m_open = new PetGameButton(QStringLiteral("开启我的小院"), [this] { openCourtyard(); }, true);
    column->addWidget(m_open);
    m_snack = petFriendsText(QString(), 12, true);
    m_snack->setWordWrap(true);
    column->addWidget(m_snack);
    m_rowsColumn = new PetFriendRowColumn;
    column->addWidget(m_rowsColumn);
    m_note = petFriendsText(QString(), 13, true);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    column->addWidget(m_note);
    m_retry = new PetGameButton(QStringLiteral("重试"), [this] {
        // With a page already there the retry asks for more, as the button below does; with none
        // it loads from the start.
        core::spawnDetached(m_logic->load(m_logic->page() > 0), QStringLiteral("PetFriendsPanel.retry"));
    }, false);
    column->addWidget(m_retry);
    m_more = new PetGameButton(QStringLiteral("查看更多"), [this] {
        core::spawnDetached(m_logic->load(true), QStringLiteral("PetFriendsPanel.more"));
    }, false);
    column->addWidget(m_more);
    column->addStretch(1);
    m_scroll->setWidget(body);
    // The note is anchored to a row, which scrolling moves away from under it.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { closeNote(); });
    body->setAutoFillBackground(false); // the panel's paper shows through

    m_tabs = new QWidget;
    auto *tabsLine = new QVBoxLayout(m_tabs);
    tabsLine->setContentsMargins(18, 0, 18, 0);
    outer->addWidget(m_tabs);
    outer->addWidget(m_searchHeader);
    outer->addWidget(m_scroll, 1);

    // Listening starts before the first load, so its progress reaches rebuild. The direct call
    // that follows builds the tab strip and sets the controls without waiting for a change.
    m_subscription = m_logic->listen([this] { rebuild(); });
    // The own courtyard's state (the switches, the snack counters) comes with the home.
    rebuild();
    core::spawnDetached(m_logic->load(), QStringLiteral("PetFriendsPanel.load"));
}

PetFriendsPanel::~PetFriendsPanel()
{
    if (m_noteBubble && m_noteBubble->isOpen()) m_noteBubble->close();
    m_debounce.cancel();
    m_guard->dispose();
    m_logic->dispose();
}

PetPressable *PetFriendsPanel::tab(bool history) const
{
    const auto *tabs = m_tabs->findChild<PetPanelTabs *>();
    // The strip is built in rebuild, and one with a different number of controls gives null
    // instead of an index out of range. The order follows the list there: friends at 0, records at
    // 1.
    return tabs && tabs->tabControls().size() == 2 ? tabs->tabControls()[history ? 1 : 0] : nullptr;
}

void PetFriendsPanel::selectTab(bool history)
{
    if (history == m_logic->showHistory()) return;
    closeNote();
    m_debounce.cancel();
    if (QWidget *focused = focusWidget()) focused->clearFocus();
    m_scroll->verticalScrollBar()->setValue(0);
    // The records take no search text. Going back to the friends passes what the field still
    // holds, so the list matches the text on view again.
    const std::optional<QString> search = history ? std::nullopt : std::optional<QString>(m_search->text());
    core::spawnDetached(m_logic->load(false, search, history), QStringLiteral("PetFriendsPanel.tab"));
}

void PetFriendsPanel::visit(qint64 userId)
{
    closeNote();
    if (m_logic->valid() && m_onVisit) m_onVisit(userId);
}

QString PetFriendsPanel::openNoteTag() const
{
    return m_noteBubble && m_noteBubble->isOpen() ? m_noteBubble->tag() : QString();
}

void PetFriendsPanel::closeNote()
{
    if (m_noteBubble && m_noteBubble->isOpen()) m_noteBubble->close();
}

void PetFriendsPanel::showNote(QWidget *row, const QString &note)
{
    closeNote();
    if (!row || !row->isVisible()) return;
    if (m_noteTag.isEmpty()) m_noteTag = PetHintPopover::tag(QStringLiteral("pet.friends.note."));
    // note is captured by value: the reference comes from the row's own text, and the row may be
    // dropped before the bubble is built.
    m_noteBubble = PetHintPopover::show(row, this, m_noteTag, [note](const PetHintPlacement &place) -> QWidget * {
        return petFriendNoteBubble(note, place.width, place.maxHeight);
    });
}

void PetFriendsPanel::searchChanged()
{
    m_debounce = core::Scheduler::instance().after(kSearchDebounceMs, [this] {
        // The text is read when the timer fires, so the search runs on what the field holds then,
        // not on the edit that started the wait.
        core::spawnDetached(m_logic->load(false, m_search->text()), QStringLiteral("PetFriendsPanel.search"));
    }, this);
}

void PetFriendsPanel::openCourtyard()
{
    PetCoordinatorApi &coordinator = m_logic->coordinator();
    // Before the home is there, or while another action runs, the press does nothing. Saving
    // starts from the home's present settings, so the other switches go out unchanged.
    if (!coordinator.home() || coordinator.acting()) return;
    PetSocialSettings settings = PetSocialSettings::of(coordinator.home()->social);
    settings.allowVisits = true;
    core::spawnDetached(petsocial::saveSettings(&coordinator, settings, m_guard->start(), m_services.toast),
                        QStringLiteral("PetFriendsPanel.open"));
}

void PetFriendsPanel::rebuild()
{
    closeNote(); // every change of the list closes an open note
    const PetSocialListLogic &logic = *m_logic;
    PetCoordinatorApi &coordinator = logic.coordinator();
    const bool shown = logic.valid() && coordinator.home().has_value();
    const bool history = logic.showHistory();

    // The tab strip is rebuilt only when the shown tab changed.
    auto *tabs = m_tabs->findChild<PetPanelTabs *>();
    if (!tabs || tabs->property("history").toBool() != history) {
        // The old strip may be running the tap that switched tabs: let it finish first.
        if (tabs) {
            tabs->hide();
            // Detached now rather than at its deletion, because the next rebuild looks the strip
            // up with findChild and could meet the old one.
            tabs->setParent(nullptr);
            tabs->deleteLater();
        }
        tabs = new PetPanelTabs({{false, QStringLiteral("好友")}, {true, QStringLiteral("来访记录")}}, history,
                                [this](const QVariant &value) { selectTab(value.toBool()); });
        tabs->setProperty("history", history);
        m_tabs->layout()->addWidget(tabs);
    }
    m_tabs->setVisible(shown);
    m_searchHeader->setVisible(shown && !history);
    m_scroll->setVisible(shown);
    if (!shown) {
        rebuildRows();
        return;
    }
    const PetHomeEntity &home = *coordinator.home();
    m_open->setVisible(!history && !home.social.allowVisits && home.pet.hatchedAt > 0);
    m_open->setEnabled(!coordinator.acting());
    m_open->pressable()->setOnTap(coordinator.acting() ? std::function<void()>() : [this] { openCourtyard(); });
    m_snack->setVisible(!history);
    m_snack->setText(petsocial::freeSnackLine(home));
    rebuildRows();

    const bool empty = history ? logic.records().isEmpty() : logic.friends().isEmpty();
    QString note;
    // One line serves three states in this order: loading hides an older error, and an error hides
    // the empty text. With entries and neither of them the note stays empty and is hidden. For an
    // empty friends list a blank or all-space search field gives the general hint, while other
    // text reports no match.
    if (logic.loading()) note = history ? QStringLiteral("正在加载记录…") : QStringLiteral("正在加载好友…");
    else if (!logic.error().isEmpty()) note = logic.error();
    else if (empty) {
        if (history) note = QStringLiteral("还没有来访记录");
        else note = m_search->text().trimmed().isEmpty() ? QStringLiteral("互相关注的好友会出现在这里")
                                                         : QStringLiteral("没有找到好友");
    }
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    m_retry->setVisible(!logic.error().isEmpty());
    m_retry->pressable()->setOnTap(logic.loading() ? std::function<void()>() : [this] {
        core::spawnDetached(m_logic->load(m_logic->page() > 0), QStringLiteral("PetFriendsPanel.retry"));
    });
    m_more->setVisible(!logic.loading() && logic.error().isEmpty() && logic.hasMore());
}

const QList<PetPressable *> &PetFriendsPanel::rows() const
{
    return m_rowsColumn->rows();
}

QStringList PetFriendsPanel::rowTexts(qsizetype index) const
{
    if (index < 0 || index >= m_rowsColumn->rows().size()) return {};
    return m_rowsColumn->row(index)->texts();
}

void PetFriendsPanel::rebuildRows()
{
    const PetSocialListLogic &logic = *m_logic;
    const bool history = logic.showHistory();
    static const QList<PetFriendEntity> noFriends;
    static const QList<PetSocialRecordEntity> noRecords;
    // The tab not on view, or an invalid logic, gets an empty list here. For an invalid logic
    // count is therefore 0 and the truncate below removes all rows.
    const QList<PetFriendEntity> &friends = logic.valid() && !history ? logic.friends() : noFriends;
    const QList<PetSocialRecordEntity> &records = logic.valid() && history ? logic.records() : noRecords;
    const qsizetype count = history ? records.size() : friends.size();
    // Rows of the other tab are not reused: kept becomes 0 below, so a newly shown tab builds all
    // its rows.
    if (history != m_rowsHistory) m_rowsColumn->truncate(0);
    m_rowsColumn->truncate(count);
    const auto onNote = [this](QWidget *target, const QString &note) { showNote(target, note); };
    // A row whose entry changed (a friend met again on a later page) takes the new data in
    // place; appending a page builds only its own rows.
    const auto fill = [&](PetFriendListRow *row, qsizetype i) {
        if (history) {
            const PetSocialRecordEntity &record = records[i];
            // Copied out because the tap outlives this call, while record refers into the logic's
            // list.
            const qint64 userId = record.userId;
            PetFriendListRow::Face face = petRecordFace(record);
            const QString label = record.nick + QStringLiteral("，") + face.body;
            // A record whose user id is below 1 has nobody to visit and gets no tap.
            row->setFace(std::move(face), record.userId >= 1 ? std::function<void()>([this, userId] { visit(userId); }) : nullptr,
                         label);
        } else {
            const PetFriendEntity &friendEntity = friends[i];
            const qint64 userId = friendEntity.userId;
            PetFriendListRow::Face face = petFriendFace(friendEntity);
            const QString label = friendEntity.nick + QStringLiteral("，") + face.body;
            row->setFace(std::move(face), friendEntity.open ? std::function<void()>([this, userId] { visit(userId); }) : nullptr,
                         label);
        }
    };
    const qsizetype kept = m_rowsColumn->rows().size();
    // Starts at kept, so when no kept row changed, placing begins at the first new row. With 20
    // rows shown, entry 3 changed and 40 entries now, row 3 is refilled, 20 to 39 are built and
    // place runs from 3.
    qsizetype firstChanged = kept;
    for (qsizetype i = 0; i < kept; ++i) {
        // The size tests come first, so a row without a remembered entry counts as changed and is
        // filled again.
        const bool same = history ? i < m_shownRecords.size() && records[i] == m_shownRecords[i]
                                  : i < m_shownFriends.size() && friends[i] == m_shownFriends[i];
        if (same) continue;
        fill(m_rowsColumn->row(i), i);
        firstChanged = std::min(firstChanged, i);
    }
    for (qsizetype i = kept; i < count; ++i) {
        auto *row = new PetFriendListRow(onNote);
        fill(row, i);
        m_rowsColumn->append(row);
    }
    m_rowsHistory = history;
    // The entries are remembered after the comparison above, which needs the previous ones; the
    // list of the tab not on view is emptied.
    m_shownFriends = history ? QList<PetFriendEntity>() : friends;
    m_shownRecords = history ? records : QList<PetSocialRecordEntity>();
    m_rowsColumn->place(firstChanged);
}
