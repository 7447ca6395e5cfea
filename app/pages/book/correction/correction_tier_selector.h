#pragma once

// The choice of a correction tier: the selector at the top of the correction panel and
// the list it drops down. The selector is enabled while the session has tiers, is not
// loading them and no check is under way; the list offers the catalogue in order, only
// available tiers can be chosen, the first choice is final, and the keyboard moves a
// highlight (Up, Down, Home, End, clamped), chooses (Enter, Space) and closes (Escape).
// Becoming disabled while the list is open closes it without a choice.

#include <QAbstractButton>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class CorrectionSession;
struct CorrectionTierEntity;
class QScrollArea;

// Where the list opens for a selector at `anchor` (window coordinates) in a window of
// `window`: as wide as the selector (at most the window less 24), below when there are
// 200 px below or more room than above, at most 320 high, 5 px from the selector and
// 12 px inside the window's sides.
struct CorrectionTierPlacement {
    bool below = true;
    int width = 0;
    int maxHeight = 0;
    int left = 0;
    // The list's top edge for a list `height` high.
    int top(int height) const { return below ? anchorBottom + kGap : anchorTop - kGap - height; }

    static constexpr int kGap = 5;
    static constexpr int kMaxHeight = 320;
    static constexpr int kRoomBelow = 200;
    static constexpr int kInset = 12;
    int anchorTop = 0;
    int anchorBottom = 0;

    static CorrectionTierPlacement place(QSize window, QRect anchor);
};

// One row of the list.
class CorrectionTierOption : public QAbstractButton {
public:
    static constexpr QRgb kAccent = 0xFF0099FFu;

    CorrectionTierOption(const CorrectionTierEntity &tier, bool selected, bool highlighted, bool enabled,
                         QWidget *parent = nullptr);
    const QString &tierId() const { return m_tierId; }
    bool isHighlighted() const { return m_highlighted; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_tierId;
    QString m_name;
    QString m_price;
    QString m_second;
    bool m_available;
    bool m_highlighted;
    bool m_hover = false;
};

// The open list.
class CorrectionTierDropdownContent : public QWidget {
public:
    static constexpr const char *kFocusName = "纠错档位下拉选项";

    CorrectionTierDropdownContent(std::shared_ptr<CorrectionSession> session, QString tag, int width, int maxHeight,
                                  std::shared_ptr<std::optional<QString>> result, QWidget *parent = nullptr);
    ~CorrectionTierDropdownContent() override;

    const std::optional<QString> &highlighted() const { return m_highlighted; }
    bool keyboardActive() const { return m_keyboardActive; }
    QList<CorrectionTierOption *> options() const;
    // Chooses `tierId` (the row's tap): the first valid choice closes the list with it.
    void choose(const QString &tierId);
    // A key in the list; whether it was handled.
    bool handleKey(int key);
    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void rebuild();
    void scrollToHighlighted();

    std::shared_ptr<CorrectionSession> m_session;
    QString m_tag;
    int m_width;
    int m_maxHeight;
    std::shared_ptr<std::optional<QString>> m_result;
    quint64 m_listener = 0;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_rows = nullptr;
    std::optional<QString> m_highlighted;
    bool m_keyboardActive = false;
    bool m_choosing = false;
};

// Opens the list under `tag` beside `anchor`; the chosen tier id, or none when it was
// closed without a choice.
QCoro::Task<std::optional<QString>> showCorrectionTierDropdown(QPointer<QWidget> anchor,
                                                               std::shared_ptr<CorrectionSession> session, QString tag);

class CorrectionTierSelector : public QAbstractButton {
public:
    static constexpr int kHeight = 52;

    explicit CorrectionTierSelector(std::shared_ptr<CorrectionSession> session, QWidget *parent = nullptr);
    ~CorrectionTierSelector() override;

    // Binds another session (closing an open list).
    void setSession(std::shared_ptr<CorrectionSession> session);
    const QString &tag() const { return m_tag; }
    bool isOpen() const { return m_open; }
    bool isSelectable() const;
    QString mainText() const;
    bool showsUnavailable() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QCoro::Task<> openList();
    void sessionChanged();
    void dismiss();
    void refreshState();

    std::shared_ptr<CorrectionSession> m_session;
    quint64 m_listener = 0;
    QString m_tag;
    bool m_open = false;
    bool m_hover = false;
};
