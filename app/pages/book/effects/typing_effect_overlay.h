#pragma once

// The typing effect of one editor pane: a child over the body field's viewport that
// never takes the pointer and never changes the text. It watches the pane's body
// controller; when committed text was typed while the field has focus, it places one
// short effect at the caret after the frame (the last change of a frame wins) and plays
// it on the scheduler's frame ticks, repainting only the effect's box. An effect that
// is off, or reduced motion, hides it and cuts a running effect.

#include "core/clock.h"
#include "pages/book/editor/editor_change_notifier.h"
#include "pages/book/effects/typing_effect_painter.h"
#include "pages/book/effects/typing_effect_text_util.h"

#include <QPointer>
#include <QWidget>

class EditorTextField;
class RichTextEditingController;

class TypingEffectOverlay : public QWidget {
public:
    static constexpr int kMaxGraphemes = 8;
    static constexpr qreal kOutsideTolerance = 32;
    static constexpr qreal kEdgeInset = 36;
    static constexpr int kTickMs = 16;

    // `field` is the pane's body field; the overlay lives on its viewport.
    TypingEffectOverlay(EditorTextField *field, RichTextEditingController &controller);
    ~TypingEffectOverlay() override;

    // The configured effect; `off` cuts a running effect at once.
    void setEffect(TypingEffectType effect);
    TypingEffectType effect() const { return m_effect; }
    // The body's colour and font the effects draw with.
    void setTextStyle(const QColor &fontColor, const QFont &font);
    // Whether motion is to be reduced now; turning it on cuts a running effect.
    void setReducedMotion(bool reduced);
    // Shown only while an effect is on and motion is not reduced.
    bool isActive() const { return m_effect != TypingEffectType::off && !m_reducedMotion; }

    // The effect as it would be painted now.
    TypingEffectFrame currentFrame() const;
    double progress() const { return m_progress; }
    bool isPlaying() const { return m_progress < 1 && m_origin.has_value(); }
    int effectSerial() const { return m_effectSerial; }
    // How many effects were started.
    int effectsStarted() const { return m_effectsStarted; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onValueChanged();
    void schedule(const QString &glyph);
    void place(int serial, const QString &glyph);
    void tick();
    void cut();
    void repaintEffect();
    TypingTextValue valueNow() const;

    QPointer<EditorTextField> m_field;
    RichTextEditingController &m_controller;
    EditorChangeNotifier::Subscription m_subscription;
    TypingTextValue m_committed;
    quint64 m_committedRevision = 0;

    TypingEffectType m_effect = TypingEffectType::off;
    bool m_reducedMotion = false;
    QColor m_fontColor;
    QFont m_font;
    std::optional<QPointF> m_origin;
    QString m_glyph;
    quint32 m_seed = 0;
    int m_effectSerial = 0;
    int m_effectsStarted = 0;
    double m_progress = 1;
    qint64 m_startMs = 0;
    core::TimerHandle m_ticker;
    QRect m_paintedBox;
};
