/*
 * Builds the courtyard page and redraws it from the home held by the scene logic. The courtyard
 * listens to the scene, and its `refresh` shows or hides the sections and passes the update on to
 * those that can show the present state. The pure rules near the top turn a home into fractions,
 * day counts, badge texts and the task card, so the widgets mostly copy results. Taps start work
 * on the scene, open a panel or call the callbacks given at construction. Sizes take a separate
 * path, from resize events through `arrange` and `placeStage`.
 */
#include "pages/pet/courtyard/pet_courtyard.h"

#include "core/async.h"
#include "entity/pet/pet_home_entity.h"
#include "pages/pet/kit/pet_panel_text.h"
#include "pages/pet/panels/pet_scene_panel_open.h"
#include "pages/pet/panels/pet_boarding_logic.h"
#include "pages/pet/coordinator/pet_coordinator_api.h"
#include "pages/pet/courtyard/pet_scene_logic.h"
#include "pages/pet/courtyard/pet_courtyard_welcome.h"
#include "pages/pet/kit/pet_kit_controls.h"
#include "pages/pet/kit/pet_scene_kit.h"
#include "pages/pet/courtyard/pet_scene_notice.h"
#include "pages/pet/courtyard/pet_scene_stage.h"
#include "pages/pet/courtyard/pet_scene_updates.h"
#include "utils/text_scale.h"
#include "utils/theme_util.h"
#include "widget/hud_util.h"
#include "widget/plain_text_label.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// In the order health, satiety, mood; `PetSceneVitals::refresh` picks them by the same index as
// its values.
const QColor kPetVitalColours[3] = {QColor(0xD0, 0x5A, 0x4E), QColor(0xE0, 0xA1, 0x3A), QColor(0x3E, 0xA5, 0x93)};

// A dock tile: its icon over its label, with a count pill or a new-memory dot.
class PetDockTile final : public QWidget {
public:
    PetDockTile(QWidget *icon, const QString &label)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(4, 8, 4, 6);
        column->setSpacing(4);
        column->addWidget(icon, 0, Qt::AlignHCenter);
        m_label = PlainTextLabel::create(label, ThemeUtil::uiFont(petpanel::px(12), QFont::DemiBold),
                                         PetScenePalette::current().ink());
        m_label->setAlignment(Qt::AlignCenter);
        column->addWidget(m_label);
    }
    // Both marks are stored, but painting prefers the badge: the dot shows when the badge text is
    // empty.
    void set(const QString &badge, bool dot)
    {
        m_badge = badge;
        m_dot = dot;
        update();
    }
    QString badge() const { return m_badge; }
    bool dot() const { return m_dot; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const PetScenePalette palette = PetScenePalette::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!m_badge.isEmpty()) {
            QFont font = ThemeUtil::uiFont(10, QFont::DemiBold);
            // Five pixels of room on each side of the text and never narrower than the pill is
            // high: a text of 5 px gives 16, a round pill, and one of 20 px gives 30.
            const int w = std::max(16, QFontMetrics(font).horizontalAdvance(m_badge) + 10);
            const QRectF pill(width() - w - 2, 2, w, 16);
            p.setPen(Qt::NoPen);
            p.setBrush(palette.alert());
            p.drawRoundedRect(pill, 8, 8);
            p.setPen(Qt::white);
            p.setFont(font);
            p.drawText(pill, Qt::AlignCenter, m_badge);
        } else if (m_dot) {
            p.setPen(Qt::NoPen);
            p.setBrush(palette.alert());
            p.drawEllipse(QRectF(width() - 9 - 6, 6, 9, 9));
        }
    }

private:
    QLabel *m_label = nullptr;
    QString m_badge;
    bool m_dot = false;
};

// One vital: label and value on one line above the bar, or label above value when narrow.
class PetVitalColumn final : public QWidget {
public:
    // There is no layout here: the three widgets become children, which Qt deletes with the
    // column, and `place` sets their geometry by hand.
    PetVitalColumn(QLabel *label, QLabel *value, PetBar *bar) : m_label(label), m_value(value), m_bar(bar)
    {
        label->setParent(this);
        value->setParent(this);
        bar->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The height hint depends on the mode, so the parent layout has to be told; `place` then moves
    // the children even if the column's own size stays the same.
    void setStacked(bool stacked)
    {
        if (stacked == m_stacked) return;
        m_stacked = stacked;
        updateGeometry();
        place();
    }
    // With the fixed vertical policy this is the real height. A label of 16, a value of 18 and a
    // bar of 6 give 18 + 4 + 6 = 28 on one line and 16 + 2 + 18 + 4 + 6 = 46 stacked.
    QSize sizeHint() const override
    {
        const int l = m_label->sizeHint().height();
        const int v = m_value->sizeHint().height();
        return {60, (m_stacked ? l + 2 + v : std::max(l, v)) + 4 + m_bar->height()};
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    void place()
    {
        const int w = width();
        const int l = m_label->sizeHint().height();
        const int v = m_value->sizeHint().height();
        int y = 0;
        if (m_stacked) {
            m_label->setGeometry(0, 0, w, l);
            m_value->setGeometry(0, l + 2, w, v);
            m_value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            y = l + 2 + v;
        } else {
            const int h = std::max(l, v);
            m_label->setGeometry(0, 0, w, h);
            // Both labels get the same rectangle; the value's right alignment keeps the two texts
            // apart.
            m_value->setGeometry(0, 0, w, h);
            m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            y = h;
        }
        m_bar->setGeometry(0, y + 4, w, m_bar->height());
    }

    QLabel *m_label;
    QLabel *m_value;
    PetBar *m_bar;
    bool m_stacked = false;
};

// The outfit picture for the wardrobe tile.
class PetDockPicture final : public QWidget {
public:
    explicit PetDockPicture(const QString &path) : m_image(QStringLiteral(":/") + path)
    {
        setFixedSize(34, 34);
        // An outfit layer sits in a canvas of the whole pet: show only what it draws.
        if (m_image.hasAlphaChannel()) {
            // A known format of 32 bits per pixel, so that the scan lines can be read as `QRgb`.
            const QImage argb = m_image.convertToFormat(QImage::Format_ARGB32);
            QRect used;
            for (int y = 0; y < argb.height(); ++y) {
                const QRgb *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
                // Pixels with an alpha of 8 or less, out of 255, count as empty, so a faint haze
                // at the edges does not widen the crop.
                for (int x = 0; x < argb.width(); ++x)
                    if (qAlpha(line[x]) > 8) used |= QRect(x, y, 1, 1);
            }
            // A wholly transparent picture leaves `used` invalid and is kept at its full size.
            if (used.isValid()) m_image = argb.copy(used);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_image.isNull()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Fits the picture into the square without distortion: 200 x 100 becomes 34 x 17 and is
        // drawn 8.5 px from the top.
        const QSizeF drawn = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        p.drawImage(QRectF(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn), m_image);
    }

private:
    QImage m_image;
};

} // namespace

// ---- pure rules ----

double petBarFraction(double value, double divisor)
{
    // Written as a negation so that a NaN divisor gives 0 as well as zero and negative ones.
    // Otherwise the result stays within 0 and 1: 300 of 200 gives 1.
    if (!(divisor > 0)) return 0;
    return std::clamp(value / divisor, 0.0, 1.0);
}

// Counts periods of 24 hours from the hatching, not calendar days, and the first one is day 1. An
// elapsed time of 90000000 ms is one full period and a bit, so day 2; a service time before the
// hatching still gives 1.
qint64 petDaysTogether(const PetHomeEntity &home)
{
    const qint64 elapsed = home.serverTime - home.pet.hatchedAt;
    return std::clamp<qint64>(elapsed / 86400000 + 1, 1, 99999);
}

// 99 is shown as it is, 100 and more as "99+".
QString petBadgeText(qint64 count)
{
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

// The first matching case wins, so the order matters: boarding covers whatever else is true, the
// unhatched cases come before the status, and a dead pet is not shown as cared for because of
// today's reward. A case without a bar value makes the card hide its bar.
PetTaskCardState taskCardState(const PetHomeEntity &home)
{
    using B = PetTaskCardState::Button;
    PetTaskCardState s;
    // A time of 0 means not hatched yet; the sections below use the same test.
    const bool hatched = home.pet.hatchedAt > 0;
    const QString hatchProgress =
        QString::number(home.hatchWords) + QStringLiteral(" / ") + QString::number(home.rules.hatchWords) + QStringLiteral(" 字");
    const double hatchBar = petBarFraction(double(home.hatchWords), double(home.rules.hatchWords));
    const double careBar = petBarFraction(double(home.todayCareWords), double(home.rules.feedWords));
    if (home.boarding.active) {
        s = {QStringLiteral("安心托管中"), petBoardingTime(home.boarding), QStringLiteral("查看托管"), B::boarding, std::nullopt};
    } else if (!hatched && home.hatchWords >= home.rules.hatchWords) {
        s = {QStringLiteral("可以孵化啦"), hatchProgress, QStringLiteral("孵化"), B::hatch, hatchBar};
    } else if (!hatched) {
        s = {QStringLiteral("等奎洛醒来"), hatchProgress, QStringLiteral("去码字"), B::write, hatchBar};
    } else if (home.status == QLatin1String("dead")) {
        // Before the revival task has started the line names the days the rules ask for;
        // afterwards it shows the days reached against the number kept with the pet.
        const QString subtitle = home.pet.taskStartedAt <= 0
                                     ? QStringLiteral("累计 ") + QString::number(home.rules.reviveDays) + QStringLiteral(" 天码字复活")
                                     : QStringLiteral("已达标 ") + QString::number(home.pet.taskDays) + QStringLiteral(" / ")
                                           + QString::number(home.pet.taskRequiredDays) + QStringLiteral(" 天");
        s = {QStringLiteral("带奎洛回来"), subtitle, QStringLiteral("复活"), B::care, std::nullopt};
    } else if (home.todayRewardMask & 1) {
        s = {QStringLiteral("今日基础照料完成"), QStringLiteral("今天 ") + QString::number(home.todayCareWords) + QStringLiteral(" 字"),
             QString(), B::none, careBar};
    } else {
        s = {QStringLiteral("码字就能照料"),
             QString::number(home.todayCareWords) + QStringLiteral(" / ") + QString::number(home.rules.feedWords) + QStringLiteral(" 字"),
             QStringLiteral("去码字"), B::write, careBar};
    }
    return s;
}

// ---- bar ----

PetBar::PetBar(int height, QWidget *parent) : QWidget(parent)
{
    setFixedHeight(height);
    // The bar lies inside pressable cards, so mouse events must pass through to what is beneath
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PetBar::setFraction(double fraction, const QColor &color)
{
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    m_color = color;
    update();
}

void PetBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double r = height() / 2.0;
    p.setBrush(PetScenePalette::current().well());
    p.drawRoundedRect(QRectF(rect()), r, r);
    if (m_fraction <= 0) return;
    p.setBrush(m_color);
    // At least as wide as high, so the rounded ends keep their shape: 2% of a bar 100 px wide and
    // 6 px high is drawn 6 px wide, not 2. A fraction of 0 has already returned with just the
    // track drawn.
    p.drawRoundedRect(QRectF(0, 0, std::max(double(height()), width() * m_fraction), height()), r, r);
}

// ---- title block ----

PetTitleBlock PetTitleBlock::build(const QFont &titleFont)
{
    auto *texts = new QWidget;
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    PetTitleBlock block;
    // The labels start without a valid colour; `colour` has to run before they are shown, which
    // the owners' `refresh` does.
    block.title = PlainTextLabel::create(QString(), titleFont, QColor());
    block.subtitle = PlainTextLabel::create(QString(), ThemeUtil::uiFont(petpanel::px(12)), QColor());
    column->addWidget(block.title);
    column->addWidget(block.subtitle);
    block.area = new PetPressable(texts);
    // These titles are often without a tap action and must stay fully readable then.
    block.area->setFadeWhenDisabled(false);
    return block;
}

// Reads the current palette on each call, so a refresh after a theme change recolours the texts.
void PetTitleBlock::colour() const
{
    const PetScenePalette palette = PetScenePalette::current();
    petpanel::setColour(title, palette.ink());
    petpanel::setColour(subtitle, palette.mutedInk());
}

// ---- header ----

PetSceneHeader::PetSceneHeader(std::shared_ptr<PetSceneLogic> scene, std::function<void()> onSettings, QWidget *parent)
    : QWidget(parent), m_scene(std::move(scene)), m_onSettings(std::move(onSettings))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    m_titles = PetTitleBlock::build(ThemeUtil::uiFont(petpanel::px(20), QFont::Bold));
    row->addWidget(m_titles.area, 1);
    m_settings = new PetRoundAction(QStringLiteral("assets/svgs/settings_stroke.svg"), QStringLiteral("小院设置"), {});
    row->addWidget(m_settings, 0, Qt::AlignVCenter);
    refresh();
}

void PetSceneHeader::refresh()
{
    const std::optional<PetHomeEntity> &home = m_scene->home();
    const bool hatched = home && home->pet.hatchedAt > 0;
    // The tap handler holds the scene weakly, so it does not itself keep the scene alive, and does
    // nothing once the scene is gone.
    const std::weak_ptr<PetSceneLogic> weak = m_scene;
    if (hatched) {
        const QString days = QString::number(petDaysTogether(*home));
        m_titles.title->setText(home->pet.name);
        m_titles.subtitle->setText(home->progress.stageName + QStringLiteral(" · 相遇第 ") + days + QStringLiteral(" 天"));
        m_titles.subtitle->show();
        m_titles.area->setLabel(home->pet.name + QStringLiteral("，相伴第 ") + days + QStringLiteral(" 天，点击改名"));
        // The same widget is reused by each refresh, so the handler is replaced or cleared every
        // time; otherwise an earlier rename action would stay behind when the scene may not act.
        if (m_scene->canAct())
            m_titles.area->setOnTap([weak] {
                if (const auto s = weak.lock()) core::spawnDetached(s->rename(), QStringLiteral("PetSceneHeader.rename"));
            });
        else m_titles.area->setOnTap({});
    } else {
        m_titles.title->setText(QStringLiteral("书页小院"));
        m_titles.subtitle->clear();
        m_titles.subtitle->hide();
        m_titles.area->setLabel(QStringLiteral("书页小院，等待与你相遇"));
        m_titles.area->setOnTap({});
    }
    m_titles.colour();
    // Without a home the settings button gets an empty action.
    m_settings->pressable()->setOnTap(home ? m_onSettings : std::function<void()>());
}

// ---- vitals ----

bool PetSceneVitals::stacks(int cardInnerWidth)
{
    // Three columns share the width left by two gaps of 12 px, and each needs room for 4.5
    // characters of the scaled text size. When that size is 14 the limit is 63 px per column: an
    // inner width of 213 stays on one line, 212 stacks.
    return (cardInnerWidth - 24) / 3.0 < 4.5 * TextScale::scaled(14);
}

PetSceneVitals::PetSceneVitals(std::shared_ptr<PetSceneLogic> scene, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_scene(std::move(scene))
{
    // The order health, satiety, mood is shared with the values and colours in `refresh`.
    static const char *const names[3] = {"健康", "饱食", "心情"};
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    for (int i = 0; i < 3; ++i) {
        m_labels[i] = PlainTextLabel::create(QString::fromUtf8(names[i]), ThemeUtil::uiFont(petpanel::px(12)), QColor());
        m_values[i] = PlainTextLabel::create(QString(), ThemeUtil::uiFont(petpanel::px(14), QFont::DemiBold), QColor());
        m_bars[i] = new PetBar(6);
        m_columns[i] = new PetVitalColumn(m_labels[i], m_values[i], m_bars[i]);
        row->addWidget(m_columns[i], 1);
    }
    // The 14 px at the left and right are the 28 that `arrange` takes off the width; change them
    // together.
    auto *paper = new PetPaper(inner, QMargins(14, 10, 14, 10), 14, false);
    m_pressable = new PetPressable(paper, this);
    m_pressable->setFadeWhenDisabled(false);
    m_pressable->setOnTap(std::move(onTap));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pressable);
    arrange();
    refresh();
}

void PetSceneVitals::arrange()
{
    // All three columns switch together, so the row never mixes the two forms. Before the first
    // real size a negative inner width is raised to 0.
    m_stacked = stacks(std::max(0, width() - 28));
    for (QWidget *column : m_columns) static_cast<PetVitalColumn *>(column)->setStacked(m_stacked);
}

void PetSceneVitals::resizeEvent(QResizeEvent *)
{
    arrange();
}

void PetSceneVitals::refresh()
{
    const PetScenePalette palette = PetScenePalette::current();
    const std::optional<PetHomeEntity> &home = m_scene->home();
    // Keeps the former numbers; the courtyard hides this section until the pet has hatched.
    if (!home) return;
    const double values[3] = {home->pet.health, home->pet.satiety, home->pet.mood};
    QStringList rounded;
    for (int i = 0; i < 3; ++i) {
        // The text is rounded but the bar is not: 79.6 reads "80" over a bar filled to 0.796.
        const QString text = QString::number(qint64(std::llround(values[i])));
        rounded << text;
        m_values[i]->setText(text);
        petpanel::setColour(m_values[i], palette.ink());
        petpanel::setColour(m_labels[i], palette.mutedInk());
        m_bars[i]->setFraction(petBarFraction(values[i], 100), kPetVitalColours[i]);
    }
    m_pressable->setLabel(QStringLiteral("健康 ") + rounded[0] + QStringLiteral("，饱食 ") + rounded[1]
                          + QStringLiteral("，心情 ") + rounded[2] + QStringLiteral("，点击查看照料"));
}

// ---- task ----

PetSceneTask::PetSceneTask(std::shared_ptr<PetSceneLogic> scene, std::function<void()> onCare,
                           std::function<void()> onWrite, std::function<void()> onBoarding,
                           std::function<void(const QString &)> onReward, std::function<void()> onWeekly, QWidget *parent)
    : QWidget(parent), m_scene(std::move(scene)), m_onCare(std::move(onCare)), m_onWrite(std::move(onWrite)),
      m_onBoarding(std::move(onBoarding))
{
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_quill = new PetIllustratedIcon(QStringLiteral("quill"), 34);
    row->addWidget(m_quill, 0, Qt::AlignVCenter);
    m_titles = PetTitleBlock::build(ThemeUtil::uiFont(petpanel::px(15), QFont::DemiBold));
    row->addWidget(m_titles.area, 1);
    // The button sits in a holder, which `refresh` hides as a whole when the card has nothing to
    // press.
    m_buttonHolder = new QWidget;
    auto *holderLayout = new QHBoxLayout(m_buttonHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_button = new PetGameButton(QString(), {}, true);
    holderLayout->addWidget(m_button);
    row->addWidget(m_buttonHolder, 0, Qt::AlignVCenter);
    column->addLayout(row);
    m_bar = new PetBar(5);
    column->addWidget(m_bar);
    m_updates = new PetSceneUpdates(m_scene, std::move(onReward), std::move(onWeekly));
    column->addWidget(m_updates);
    // `resizeEvent` counts on the 14 px at each side when it works out the row's width.
    auto *paper = new PetPaper(inner, QMargins(14, 12, 14, 12), 14, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(paper);
    refresh();
}

void PetSceneTask::refresh()
{
    using B = PetTaskCardState::Button;
    const PetScenePalette palette = PetScenePalette::current();
    const std::optional<PetHomeEntity> &home = m_scene->home();
    if (!home) return;
    // Kept as a member, so the button, the bar and the labels below all come from one reading of
    // the home.
    m_state = taskCardState(*home);
    m_titles.title->setText(m_state.title);
    m_titles.subtitle->setText(m_state.subtitle);
    m_titles.colour();
    m_buttonHolder->setVisible(m_state.button != B::none);
    m_button->labelWidget()->setText(m_state.buttonLabel);
    m_button->pressable()->setLabel(m_state.buttonLabel);
    // Counts one full text size per character, as wide as a Chinese character, plus 32 px of
    // padding: three characters at size 14 give 3 * 14 + 32 = 74.
    m_button->setFixedWidth(int(std::ceil(m_state.buttonLabel.size() * TextScale::scaled(14) + 32)));
    const std::weak_ptr<PetSceneLogic> weak = m_scene;
    // Starts empty and is set on the button in every case, so the action of an earlier state
    // cannot stay. For hatching it remains empty while the scene may not act.
    std::function<void()> tap;
    switch (m_state.button) {
    case B::boarding: tap = m_onBoarding; break;
    case B::hatch:
        if (m_scene->canAct())
            tap = [weak] {
                if (const auto s = weak.lock()) core::spawnDetached(s->hatch(), QStringLiteral("PetSceneTask.hatch"));
            };
        break;
    case B::write: tap = m_onWrite; break;
    case B::care: tap = m_onCare; break;
    case B::none: break;
    }
    m_button->pressable()->setOnTap(tap);
    m_titles.area->setLabel(m_state.title + QStringLiteral("，") + m_state.subtitle);
    // The title has its own action, which may differ from the button's: with a write button the
    // title still opens the care panel.
    m_titles.area->setOnTap(home->boarding.active ? m_onBoarding : m_onCare);
    m_bar->setVisible(m_state.bar.has_value());
    if (m_state.bar) m_bar->setFraction(*m_state.bar, palette.accent());
    m_updates->refresh();
}

// The 28 px are the card's side margins: a width of 348 leaves 320 and shows the quill, 347 does
// not.
void PetSceneTask::resizeEvent(QResizeEvent *)
{
    // The quill shows on a row of at least 320 px while the text is not enlarged much.
    m_quill->setVisible(width() - 28 >= 320 && TextScale::scaled(14) <= 17);
}

// ---- dock ----

PetSceneDock::PetSceneDock(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The position is the tile's identity: `setTiles` and the index getters count in this same
    // order.
    QList<QWidget *> icons = {new PetIllustratedIcon(QStringLiteral("backpack"), 34),
                              new PetDockPicture(QStringLiteral("assets/pet/quillo-outfits-v02/images/ink-bow.png")),
                              new PetIllustratedIcon(QStringLiteral("friends"), 34),
                              new PetIllustratedIcon(QStringLiteral("diary"), 34)};
    const QStringList labels = {QStringLiteral("背包"), QStringLiteral("装扮"), QStringLiteral("好友"), QStringLiteral("日记")};
    for (int i = 0; i < 4; ++i) {
        auto *tile = new PetDockTile(icons[i], labels[i]);
        auto *paper = new PetPaper(tile, QMargins(0, 0, 0, 0), 12, false);
        auto *pressable = new PetPressable(paper);
        // The three lists grow in step, so one index finds the pressable, the paper to dim and the
        // face with the badge.
        m_tiles << pressable;
        m_papers << paper;
        m_faces << tile;
        row->addWidget(pressable, 1);
        Tile value;
        value.label = labels[i];
        m_values << value;
    }
}

// A tile that cannot be used yet speaks its hint first; then the new mark goes before the count.
// The count is spoken in full, so 120 is heard as 120 although the badge shows "99+".
QString PetSceneDock::accessibleLabel(const Tile &tile)
{
    if (!tile.action && !tile.hint.isEmpty()) return tile.label + QStringLiteral("，") + tile.hint;
    if (tile.newMark) return tile.label + QStringLiteral("，有新纪念");
    if (tile.count >= 1) return tile.label + QStringLiteral("，") + QString::number(tile.count) + QLatin1Char(' ') + tile.unit;
    return tile.label;
}

void PetSceneDock::setTiles(const QList<Tile> &tiles)
{
    // Values are matched by position; more tiles than were built are ignored, and with fewer the
    // remaining ones keep their state.
    for (int i = 0; i < std::min<qsizetype>(tiles.size(), m_tiles.size()); ++i) {
        const Tile &t = tiles[i];
        m_values[i] = t;
        auto *pressable = static_cast<PetPressable *>(m_tiles[i]);
        pressable->setLabel(accessibleLabel(t));
        if (t.action) {
            pressable->setFadeWhenDisabled(true);
            pressable->setOnTap(t.action);
            // Removes the dimming left from a time when the tile had just a hint; Qt deletes the
            // removed effect.
            m_papers[i]->setGraphicsEffect(nullptr);
        } else if (!t.hint.isEmpty()) {
            // Pressable for its hint, drawn dimmed.
            const QString hint = t.hint;
            pressable->setOnTap([hint] { core::spawnDetached(HUDUtil::showToast(hint), QStringLiteral("PetSceneDock.hint")); });
            pressable->setFadeWhenDisabled(false);
            // A new effect each time is fine: the paper takes ownership, and Qt deletes the former
            // effect when another is installed.
            auto *dim = new QGraphicsOpacityEffect(m_papers[i]);
            dim->setOpacity(0.48);
            m_papers[i]->setGraphicsEffect(dim);
        } else {
            pressable->setOnTap({});
        }
        // A count of 0 becomes an empty text, not "0", which also lets the new mark's dot show.
        static_cast<PetDockTile *>(m_faces[i])->set(t.count > 0 ? petBadgeText(t.count) : QString(), t.newMark);
    }
}

// An index outside the dock gives null, so callers must check it.
PetPressable *PetSceneDock::tile(int index) const
{
    return index >= 0 && index < m_tiles.size() ? static_cast<PetPressable *>(m_tiles[index]) : nullptr;
}

QString PetSceneDock::badge(int index) const
{
    return index >= 0 && index < m_faces.size() ? static_cast<PetDockTile *>(m_faces[index])->badge() : QString();
}

bool PetSceneDock::hasNewMark(int index) const
{
    return index >= 0 && index < m_faces.size() && static_cast<PetDockTile *>(m_faces[index])->dot();
}

// ---- courtyard ----

double PetCourtyard::stageSizeFor(double width, double height)
{
    // Takes 63% of the width or the height left under the speech space, whichever is smaller,
    // within 64 and 240. A width of 300 allows 189 and a width of 400 would allow 252 but is held
    // at 240. In a very low area the lower bound wins over the space left.
    return std::clamp(std::min(0.63 * width, height - PetSceneStage::speechSpaceFor()), 64.0, 240.0);
}

PetCourtyard::PetCourtyard(std::shared_ptr<PetSceneLogic> scene, std::function<void()> onWrite,
                           std::function<void()> onFriends, QWidget *parent)
    : QWidget(parent), m_scene(std::move(scene)), m_onWrite(std::move(onWrite)), m_onFriends(std::move(onFriends))
{
    m_column = new QWidget(this);
    auto *layout = new QVBoxLayout(m_column);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    m_header = new PetSceneHeader(m_scene, [this] { panel(QStringLiteral("settings")); });
    m_welcome = new PetCourtyardWelcome(m_scene);
    m_vitals = new PetSceneVitals(m_scene, [this] { panel(QStringLiteral("care")); });
    m_notice = new PetSceneNotice(m_scene->coordinator());
    m_stageArea = new QWidget;
    // Matches the smallest size `stageSizeFor` can give.
    m_stageArea->setMinimumHeight(64);
    m_stage = new PetSceneStage(m_scene, 160, m_stageArea);
    const std::weak_ptr<PetSceneLogic> weak = m_scene;
    // Shared by the two callbacks of the task card, which differ in their journal target; it does
    // nothing once the scene is gone.
    auto journal = [weak](std::optional<PetJournalTarget> target) {
        if (const auto s = weak.lock()) showPetScenePanel(s, QStringLiteral("journal"), std::move(target));
    };
    m_task = new PetSceneTask(
        m_scene, [this] { panel(QStringLiteral("care")); }, [this] { if (m_onWrite) m_onWrite(); },
        [this] { panel(QStringLiteral("boarding")); },
        [journal](const QString &key) { journal(PetJournalTarget{QStringLiteral("keepsakes"), key}); },
        [journal] { journal(PetJournalTarget{QStringLiteral("weeklyWriting"), QString()}); });
    m_dock = new PetSceneDock;
    layout->addWidget(m_header);
    // The welcome and the stage area have the same stretch, but `refresh` shows one or the other,
    // so the visible one gets the spare height.
    layout->addWidget(m_welcome, 1);
    layout->addWidget(m_vitals);
    layout->addWidget(m_notice);
    layout->addWidget(m_stageArea, 1);
    layout->addWidget(m_task);
    layout->addSpacing(10);
    layout->addWidget(m_dock);
    // The layout can resize the stage area while the courtyard keeps its size, so its own resize
    // events are watched too.
    m_stageArea->installEventFilter(this);
    // The callback uses `this`, so the subscription is a member and goes away with the widget.
    m_subscription = m_scene->listen([this] { refresh(); });
    refresh();
}

PetCourtyard::~PetCourtyard() = default;

void PetCourtyard::panel(const QString &name)
{
    showPetScenePanel(m_scene, name);
}

// Visibility is settled for every section before the early return, so losing the home brings back
// the welcome and hides the rest. The stage, the task card and the dock are updated after it,
// since they need a home.
void PetCourtyard::refresh()
{
    const std::optional<PetHomeEntity> &home = m_scene->home();
    const bool hatched = home && home->pet.hatchedAt > 0;
    m_header->refresh();
    m_welcome->setVisible(!home);
    if (!home) m_welcome->refresh();
    m_vitals->setVisible(hatched);
    if (hatched) m_vitals->refresh();
    m_notice->setVisible(bool(home));
    m_stageArea->setVisible(bool(home));
    m_task->setVisible(bool(home));
    m_dock->setVisible(bool(home));
    if (!home) return;
    m_stage->refresh();
    m_task->refresh();

    QList<PetSceneDock::Tile> tiles;
    qint64 items = 0;
    // Adds up quantities, not kinds, and a negative one counts as 0: 3, -1 and 2 give 5.
    for (const PetItemEntity &item : home->inventory) items += std::max<qint64>(0, item.quantity);
    PetSceneDock::Tile backpack{QStringLiteral("背包"), [this] { panel(QStringLiteral("backpack")); }, items,
                                QStringLiteral("件道具"), {}, false};
    // Has a hint and no action until the pet has hatched, so the dock draws it dimmed and answers
    // a tap with the hint.
    PetSceneDock::Tile wardrobe{QStringLiteral("装扮"), {}, 0, {}, QStringLiteral("孵化后可装扮"), false};
    if (hatched) wardrobe.action = [this] { panel(QStringLiteral("wardrobe")); };
    PetSceneDock::Tile friends{QStringLiteral("好友"), [this] { if (m_onFriends) m_onFriends(); },
                               std::max<qint64>(0, home->social.unreadVisitors), QStringLiteral("位来访好友"), {}, false};
    // Carries no count, since a badge would cover the dot that marks entries newer than the last
    // one read.
    PetSceneDock::Tile diary{QStringLiteral("日记"), [this] { panel(QStringLiteral("journal")); }, 0, {}, {},
                             home->progress.readId < home->progress.latestId};
    m_dock->setTiles({backpack, wardrobe, friends, diary});
    // The sections just shown or hidden change the room for the stage, so the column is placed
    // again.
    arrange();
}

// Leaves 14 px at each side, stops at `kMaxWidth` and centres the column; a window narrower than
// 28 px gives a width of 0, not a negative one.
void PetCourtyard::arrange()
{
    const int columnWidth = std::clamp(width() - 28, 0, kMaxWidth);
    m_column->setGeometry((width() - columnWidth) / 2, 0, columnWidth, height());
    placeStage();
}

void PetCourtyard::placeStage()
{
    {
        const QSize area = m_stageArea->size();
        const double size = stageSizeFor(area.width(), area.height());
        m_stage->setStageSize(size);
        // The stage takes the speech space plus the pet, but no more than the area has, and stands
        // on its bottom edge. In an area 500 high, a speech space of 60 and a size of 200 give a
        // height of 260 placed at 240.
        const int h = std::min(area.height(), int(std::ceil(PetSceneStage::speechSpaceFor() + size)));
        m_stage->setGeometry(0, area.height() - h, area.width(), h);
    }
}

void PetCourtyard::resizeEvent(QResizeEvent *)
{
    arrange();
}

// Just looks on: the event goes to the base class and is not swallowed, so the stage area still
// handles its own resize.
bool PetCourtyard::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_stageArea && event->type() == QEvent::Resize) placeStage();
    return QWidget::eventFilter(watched, event);
}
