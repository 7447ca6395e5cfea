/*
 * Lays out the whole strip once, in the constructor, from the session's state at that moment, so a
 * later change shows only after the widget is built again. A few flags worked out first choose the
 * labels and decide which buttons get a callback. A tap that acts on the session becomes a
 * coroutine handed to the run function, holding the session only weakly. The speed helpers share
 * one list, so a row number in the dropdown is also an index into the speeds.
 */
#include "pages/book/speech/speech_playback_controls.h"

#include "pages/book/editor/rich_text_editing_controller.h"
#include "pages/book/speech/speech_action.h"
#include "pages/book/speech/speech_session.h"
#include "utils/theme_util.h"
#include "widget/dialog/dropdown_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A small ring while the session waits for audio.
class BusyIndicator final : public QWidget {
public:
    explicit BusyIndicator(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("SpeechBusyIndicator"));
        setFixedSize(12, 12);
    }

protected:
    // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise. The arc
    // starts at twelve o'clock and covers 270 degrees, leaving the upper left quarter open. The
    // 1.5 inset leaves room for the 1.6 wide pen: its outer edge falls at 0.7, inside the 12 px
    // widget.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(SpeechPanelColors::current().accent, 1.6, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(1.5, 1.5, 9, 9), 90 * 16, -270 * 16);
    }
};

QLabel *label(const QString &text, int size, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(ThemeUtil::uiFont(size, weight));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

} // namespace

const QList<double> &SpeechPlaybackControls::speeds()
{
    static const QList<double> list = {0.75, 1.0, 1.25, 1.5, 2.0};
    return list;
}

// The 'g' format writes no trailing zeros, and 15 digits keep a value such as 1.25 whole.
QString SpeechPlaybackControls::speedLabel(double speed)
{
    QString text = QString::number(speed, 'g', 15);
    if (text.endsWith(QStringLiteral(".0"))) text.chop(2);
    return text;
}

// Rows follow the order of speeds(), which chooseSpeed relies on when it turns a picked row back
// into a speed.
QStringList SpeechPlaybackControls::speedRows()
{
    QStringList rows;
    for (double speed : speeds())
        rows << speedLabel(speed) + QStringLiteral("×") + (speed == 1.0 ? QStringLiteral("（正常）") : QString());
    return rows;
}

// Compares for exact equality: 1.25 gives row 2, while a speed that is not in the list, such as
// 1.1, gives -1.
int SpeechPlaybackControls::speedRowFor(double speed)
{
    return int(speeds().indexOf(speed));
}

// The session must not be null, since it is dereferenced at once. Both arguments are moved into
// members, so the body has to use m_session and m_run and not the emptied parameters.
SpeechPlaybackControls::SpeechPlaybackControls(std::shared_ptr<SpeechSession> session, Run run, QWidget *parent)
    : QWidget(parent), m_session(std::move(session)), m_run(std::move(run))
{
    setObjectName(QStringLiteral("SpeechPlaybackControls"));
    SpeechSession &s = *m_session;
    const SpeechPanelColors colors = SpeechPanelColors::current();
    // Reading needs an authorized session, a chosen voice and at least one sentence. Stopping,
    // whether of a preview or of the reading, does not depend on this flag.
    const bool canRead = s.authorized() && !s.voiceId.isEmpty() && !s.sentences.isEmpty();
    // A preview is kept apart from reading, so that the main button offers to stop the sample and
    // not to pause the text.
    const bool reading = s.active && !s.previewing;
    const bool paused = s.paused;
    std::weak_ptr<SpeechSession> weak = m_session;
    // Wraps a session call into a tap handler. It copies run and the weak pointer and does not
    // capture this, because the action may still be running after the strip has been replaced. The
    // lock is taken when the action runs: a session that is gone makes it a no-op, and a live one
    // is held until the call finishes.
    auto act = [run = m_run, weak](std::function<QCoro::Task<>(SpeechSession &)> op) {
        return [run, weak, op] {
            run([weak, op]() -> QCoro::Task<> {
                auto s = weak.lock();
                if (s) co_await op(*s);
            });
        };
    };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(10);

    // Voice, status and speed.
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *name = label(voiceName(), 13, QFont::Medium, colors.title, this);
    name->setObjectName(QStringLiteral("SpeechVoiceName"));
    // Names come from voice data, so plain text keeps any markup in them from being interpreted.
    name->setTextFormat(Qt::PlainText);
    name->setMinimumWidth(10);
    // With the Ignored policy the length of the name does not affect the layout's width, so a long
    // one cannot widen the panel.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(name);
    const QString status = statusText();
    if (!status.isEmpty()) {
        auto *statusRow = new QHBoxLayout;
        statusRow->setSpacing(5);
        if (s.preparing) statusRow->addWidget(new BusyIndicator(this));
        auto *statusLabel = label(status, 12, QFont::Normal, colors.secondaryText, this);
        statusLabel->setObjectName(QStringLiteral("SpeechStatus"));
        statusLabel->setWordWrap(true);
        statusRow->addWidget(statusLabel, 1);
        texts->addLayout(statusRow);
    }
    head->addLayout(texts, 1);
    const QString chip = speedLabel(s.speed) + QStringLiteral("×");
    // The handler reads m_speedChip when tapped, by which time the assignment has been made;
    // capturing the pointer's value here would store null.
    m_speedChip = new SpeechAction({chip,
                                    [this] { chooseSpeed(m_speedChip); },
                                    SpeechActionStyle::chip,
                                    QStringLiteral("朗读语速 ") + chip + QStringLiteral(" 倍"),
                                    {},
                                    QStringLiteral("assets/svgs/arrow_bottom.svg")},
                                   this);
    m_speedChip->setObjectName(QStringLiteral("SpeechSpeedChip"));
    head->addWidget(m_speedChip, 0, Qt::AlignTop);
    column->addLayout(head);

    // The sentence being read.
    if ((reading || paused) && !s.currentText().isEmpty()) {
        auto *sentence = label(s.currentText(), 13, QFont::Normal, colors.title, this);
        sentence->setObjectName(QStringLiteral("SpeechCurrentSentence"));
        sentence->setTextFormat(Qt::PlainText);
        sentence->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        column->addWidget(sentence);
    }

    // Transport.
    SpeechAction::Params main;
    main.style = SpeechActionStyle::primary;
    // The preview case comes first and needs no canRead, so a sample can be stopped even when
    // reading is not possible. Start and continue make the same start() call; only the label
    // differs.
    if (s.previewing) {
        main.label = QStringLiteral("停止试听");
        main.icon = QStringLiteral("assets/svgs/speech_stop.svg");
        main.onTap = act([](SpeechSession &x) { return x.stopPreview(); });
    } else if (reading) {
        main.label = QStringLiteral("暂停朗读");
        main.icon = QStringLiteral("assets/svgs/speech_pause.svg");
        if (canRead) main.onTap = act([](SpeechSession &x) { return x.pause(); });
    } else {
        main.label = paused ? QStringLiteral("继续朗读") : QStringLiteral("开始朗读");
        main.icon = QStringLiteral("assets/svgs/speech_play.svg");
        if (canRead) main.onTap = act([](SpeechSession &x) { return x.start(); });
    }
    auto *transport = new QHBoxLayout;
    transport->setSpacing(12);
    transport->addStretch(1);
    // The index counts from 0. With 5 sentences, stepping back works from index 1 and stepping on
    // works up to index 3. A step that is not possible gets an empty callback.
    const bool canStepBack = canRead && !s.previewing && s.index >= 1;
    const bool canStepOn = canRead && !s.previewing && s.index < s.sentences.size() - 1;
    transport->addWidget(new SpeechTransportButton(QStringLiteral("上一句"), QStringLiteral("assets/svgs/speech_previous.svg"),
                                                   canStepBack ? act([](SpeechSession &x) { return x.step(-1); })
                                                               : std::function<void()>(),
                                                   this));
    auto *mainAction = new SpeechAction(main, this);
    mainAction->setObjectName(QStringLiteral("SpeechMainAction"));
    mainAction->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    transport->addWidget(mainAction, 0);
    transport->addWidget(new SpeechTransportButton(QStringLiteral("下一句"), QStringLiteral("assets/svgs/speech_next.svg"),
                                                   canStepOn ? act([](SpeechSession &x) { return x.step(1); })
                                                             : std::function<void()>(),
                                                   this));
    transport->addStretch(1);
    column->addLayout(transport);

    // Text actions.
    const TextEditingValue &value = s.controller->value();
    // A negative offset at either end means there is no caret to read from.
    const bool hasCaret = value.selectionBase >= 0 && value.selectionExtent >= 0;
    auto *actions = new QHBoxLayout;
    actions->setSpacing(4);
    auto textAction = [&](const QString &text, bool enabled, std::function<void()> tap) {
        auto *a = new SpeechAction({text, enabled ? std::move(tap) : std::function<void()>(), SpeechActionStyle::text}, this);
        actions->addWidget(a);
    };
    textAction(QStringLiteral("从头读"), canRead, act([](SpeechSession &x) { return x.start(true, false); }));
    actions->addStretch(1);
    textAction(QStringLiteral("从光标读"), canRead && hasCaret, act([](SpeechSession &x) { return x.start(false, true); }));
    actions->addStretch(1);
    // Also offered while paused or preparing, so a start that is still waiting can be called off.
    textAction(QStringLiteral("停止"), s.active || s.paused || s.preparing, act([](SpeechSession &x) { return x.stop(); }));
    column->addLayout(actions);
}

// During a preview this is the sampled voice, otherwise the chosen one. System voices are searched
// before the packages, and an id found in neither place gives the prompt to choose a voice.
QString SpeechPlaybackControls::voiceName() const
{
    const SpeechSession &s = *m_session;
    const QString id = s.previewing ? s.previewVoiceId : s.voiceId;
    for (const SystemSpeechVoice &voice : s.systemVoices)
        if (SpeechSession::systemVoiceId(voice) == id) return voice.name();
    for (const SpeechPackageEntity &package : s.packages())
        for (const SpeechVoiceEntity &voice : package.voices)
            if (SpeechSession::localVoiceId(package, voice) == id) return voice.name;
    return QStringLiteral("请选择音色");
}

// The order of the checks sets the priority: preview, preparing, reading or paused, the session's
// message, then the idle texts. A message therefore stays hidden while reading goes on. The
// position is shown from 1, so index 2 of 10 sentences reads 3/10. With sentences but no voice the
// result is empty, and the constructor leaves the status row out.
QString SpeechPlaybackControls::statusText() const
{
    const SpeechSession &s = *m_session;
    const bool reading = s.active && !s.previewing;
    if (s.previewing) return s.preparing ? QStringLiteral("准备试听…") : QStringLiteral("试听中");
    if (s.preparing) return s.buffering ? QStringLiteral("缓冲中…") : QStringLiteral("准备朗读…");
    if (reading || s.paused)
        return (reading ? QStringLiteral("朗读中") : QStringLiteral("已暂停")) + QStringLiteral(" · ") +
               QString::number(s.index + 1) + QLatin1Char('/') + QString::number(s.sentences.size()) +
               QStringLiteral(" 句");
    if (!s.message.isEmpty()) return s.message;
    if (s.sentences.isEmpty()) return QStringLiteral("正文为空");
    if (!s.voiceId.isEmpty()) return QStringLiteral("共 ") + QString::number(s.sentences.size()) + QStringLiteral(" 句");
    return QString();
}

void SpeechPlaybackControls::chooseSpeed(QWidget *anchor)
{
    DropdownDialog list;
    list.tag = QString::fromLatin1(kSpeedTag);
    list.anchorContext = anchor;
    const int row = speedRowFor(m_session->speed);
    // A speed outside the list leaves the dropdown's own default selection untouched.
    if (row >= 0) list.selectedIndex = row;
    list.itemHeight = 40;
    list.width = 130;
    list.maxVisibleCount = 6;
    list.items = speedRows();
    std::weak_ptr<SpeechSession> weak = m_session;
    Run run = m_run;
    // Captures no this, since the strip may be rebuilt while the list is open. Authorization and
    // the row's range are checked at the moment of the pick, not when the list was opened.
    list.onSelected = [weak, run](int index) {
        auto s = weak.lock();
        if (!s || !s->authorized() || index < 0 || index >= speeds().size()) return;
        const double speed = speeds().at(index);
        run([weak, speed]() -> QCoro::Task<> {
            if (auto x = weak.lock()) co_await x->setSpeed(speed);
        });
    };
    list.show();
}

// Draws a one pixel divider along the top edge.
void SpeechPlaybackControls::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), SpeechPanelColors::current().divider);
}
