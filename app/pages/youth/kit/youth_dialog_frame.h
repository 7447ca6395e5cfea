#pragma once

// The frame of every youth dialog (a header with the title, extra actions and "关闭",
// then the body and an optional footer, on the learning dialog card), and the generic
// single-choice dialog built on it.

#include "widget/dialog_layer/dialog_layer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class YouthIconAction;

class YouthDialogFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 54;
    // What the frame keeps free of the window on each axis.
    static constexpr int kWindowInset = 72;
    // Room around the card for its shadow.
    static constexpr int kShadowMargin = 12;

    struct Params {
        QString tag;
        QString title;
        QWidget *body = nullptr;
        QWidget *footer = nullptr;
        QList<QWidget *> actions{};
        int width = 480;
        int minHeight = 0;
        // Unset: closes the dialog under `tag` (once, however often it is pressed).
        std::function<void()> onClose{};
    };

    explicit YouthDialogFrame(Params params, QWidget *parent = nullptr);

    // The frame of a dialog with a body of its own: `body` under `title`, `width` wide and
    // at least 260 high.
    static Params bodyParams(QString tag, QString title, QWidget *body, int width);

    // The card's size in a window of `window`, for a body that asks for `bodyHeight`.
    static QSize cardSizeFor(QSize window, int width, int minHeight, int contentHeight);
    // Holds the frame at its size for a window of `window` (outside the dialog layer).
    void fitTo(QSize window);
    // The card for the window the frame is in, with the shadow's room around it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    QLabel *titleLabel() const { return m_title; }
    YouthIconAction *closeButton() const { return m_close; }
    // The space between the last action and "关闭": 6 with actions, none without.
    int gapBeforeClose() const { return m_gap; }
    QRect cardRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Params m_params;
    QLabel *m_title = nullptr;
    YouthIconAction *m_close = nullptr;
    QWidget *m_header = nullptr;
    int m_gap = 0;
    QSize m_window;
};

// How a youth dialog opens: under `tag` over a 25 % mask, which closes it on a click only
// when `clickMaskDismiss`.
DialogOptions youthDialogOptions(QString tag, bool clickMaskDismiss = false);

// Whether `content` is still (inside) the body of the open dialog under `tag`: a reply
// that arrives after its dialog closed, or after another took the tag, shows nothing.
bool youthDialogShows(const char *tag, const QWidget *content);

// The height of a youth dialog's body: the window's (800 outside a dialog layer), held
// within `shortest`..`tallest`, less `inset`.
int youthDialogBodyHeight(int shortest, int tallest, int inset = 120);

// How high a dialog's body is held (youthDialogBodyHeight).
struct YouthBodyHeight {
    int shortest;
    int tallest;
    int inset = 120;
};

// Opens a dialog under `options` whose body `make` builds once it is shown: the body is held
// at `height` in a frame `width` wide under `title`, and `dress` may add to that frame (a
// footer, actions, its own close) before it is built. A body that keeps the title up to date
// (`attachTitle`) is handed the frame's title label.
template<typename Body>
DialogHandle showYouthBodyDialog(DialogOptions options, QString title, int width, YouthBodyHeight height,
                                 std::function<Body *()> make,
                                 std::function<void(Body *, YouthDialogFrame::Params &)> dress = {})
{
    options.builder = [tag = options.tag, title, width, height, make = std::move(make),
                       dress = std::move(dress)](const DialogHandle &) {
        Body *body = make();
        body->setFixedHeight(youthDialogBodyHeight(height.shortest, height.tallest, height.inset));
        YouthDialogFrame::Params frame = YouthDialogFrame::bodyParams(tag, title, body, width);
        if (dress) dress(body, frame);
        auto *built = new YouthDialogFrame(std::move(frame));
        if constexpr (requires { body->attachTitle(built->titleLabel()); }) body->attachTitle(built->titleLabel());
        return static_cast<QWidget *>(built);
    };
    return DialogLayer::show(std::move(options));
}

// One entry of a choice dialog: the absent value stands for "all".
template<typename T>
struct YouthChoice {
    std::optional<T> value;
    QString label;
};

namespace youth_choice_detail {
// Opens the dialog over `labels`; `onChosen` gets the index of the row chosen.
DialogHandle showChoices(const QStringList &labels, int selectedIndex, const QString &tag, const QString &title,
                         std::function<void(int index)> onChosen);
} // namespace youth_choice_detail

// A list of choices in a 390-wide frame over a 25 % mask (a click on it closes without a
// choice). A row closes the dialog first, then hands its value to `onChosen`, also when
// it was already the selected one.
template<typename T>
struct YouthChoiceDialog {
    static constexpr int kWidth = 390;
    static constexpr int kRowHeight = 42;

    // 43 per row plus 15, held within 100..360.
    static int bodyHeightFor(int count) { return std::clamp(43 * count + 15, 100, 360); }

    static DialogHandle show(QList<YouthChoice<T>> choices, std::function<void(std::optional<T>)> onChosen,
                             std::optional<T> selected, QString tag, QString title)
    {
        QStringList labels;
        int selectedIndex = -1;
        for (int i = 0; i < choices.size(); ++i) {
            labels.append(choices[i].label);
            if (selectedIndex < 0 && choices[i].value == selected) selectedIndex = i;
        }
        return youth_choice_detail::showChoices(labels, selectedIndex, tag, title,
                                                [choices, onChosen](int index) {
                                                    if (onChosen && index >= 0 && index < choices.size())
                                                        onChosen(choices[index].value);
                                                });
    }
};
