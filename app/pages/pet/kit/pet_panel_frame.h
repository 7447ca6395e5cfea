#pragma once

// The frame of every pet panel and prompt: a paper card with a header (a back arrow or
// an empty slot, the centred title, a close button) above its content. Shown over the
// courtyard it is a centred card at most 416 px wide (360 compact) and at most as high as
// the courtyard's box (680 without one), never larger than the window less 48 px; shown
// inside the courtyard (within a PetInlineSurface) it fills its space edge to edge with
// square corners and offers only the back arrow.

#include <QString>
#include <QWidget>

#include <functional>

class PetPanelIcon;
class QVBoxLayout;

class PetPanelFrame : public QWidget {
public:
    static constexpr int kWide = 416;
    static constexpr int kCompact = 360;
    static constexpr int kDefaultHeightLimit = 680;
    static constexpr int kWindowMargin = 48;
    static constexpr int kHeaderHeight = 44;

    struct Params {
        QString title;
        std::function<void()> onClose;
        std::function<void()> onBack; // none: no back arrow over the courtyard
        bool compact = false;
        bool fill = false;
    };

    // The size rules for a window and the open courtyard's box height (0 without one).
    struct Limits {
        int width = 0;      // -1: the full width it is given (inline)
        int heightLimit = 0; // H
        int fixedHeight = -1; // -1: as tall as the content, at most H; -2: the full height (inline)
    };
    static Limits limits(QSize window, int sessionRectHeight, bool compact, bool fill, bool inlineMode);

    PetPanelFrame(Params params, QWidget *child, QWidget *parent = nullptr);

    bool isInline() const { return m_inline; }
    const Limits &appliedLimits() const { return m_limits; }
    PetPanelIcon *backIcon() const { return m_back; }
    PetPanelIcon *closeIcon() const { return m_close; }
    // Re-reads the window, the courtyard's box and the surface (done when shown).
    void applySizeRules();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildHeader();

    Params m_params;
    QWidget *m_child = nullptr;
    QWidget *m_header = nullptr;
    QVBoxLayout *m_layout = nullptr;
    PetPanelIcon *m_back = nullptr;
    PetPanelIcon *m_close = nullptr;
    bool m_inline = false;
    bool m_built = false;
    Limits m_limits;
};
