#pragma once

// The side bar's correction panel. It keeps no state: every update of the correction
// controller (every change of the session) or of the editor's appearance rebuilds it
// from the session and the controller. From the top: the header with its refresh and
// close buttons, then a scrolling column of the tier selector, the summary of what a
// check counts and costs, the start and cancel-queue buttons, the status, "采纳全部" and
// one row per suggestion.

#include "pages/book/editor/editor_change_notifier.h"

#include "entity/correction/correction_entities.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CorrectionTierSelector;
class QScrollArea;
class QVBoxLayout;
class TextSmartCorrectionLogic;

// A button drawn by the panel: an icon, a filled or outlined pill, or a text action.
class CorrectionPanelButton : public QAbstractButton {
public:
    enum class Kind { icon, filled, outlined, text };

    CorrectionPanelButton(Kind kind, const QString &label, std::function<void()> action, QWidget *parent = nullptr);
    // Enabled exactly while it has an action.
    void setAction(std::function<void()> action);
    // The icon's asset for an icon button.
    void setIcon(const QString &assetPath) { m_icon = assetPath; }
    void setTextColor(const QColor &color) { m_textColor = color; }
    // An icon button that turns instead of showing its icon.
    void setSpinning(bool spinning);
    bool isSpinning() const { return m_spinning; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    std::function<void()> m_action;
    QString m_icon;
    QColor m_textColor;
    bool m_spinning = false;
    int m_spinTimer = 0;
    void timerEvent(QTimerEvent *event) override;
    int m_phase = 0;
};

class CorrectionPanelHeader : public QWidget {
public:
    static constexpr int kHeight = 48;

    CorrectionPanelHeader(bool loading, std::function<void()> refresh, std::function<void()> close,
                          QWidget *parent = nullptr);
    // While loading the refresh button turns and cannot be pressed.
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    QLabel *titleLabel() const { return m_title; }
    CorrectionPanelButton *refreshButton() const { return m_refresh; }
    CorrectionPanelButton *closeButton() const { return m_close; }

private:
    QLabel *m_title;
    bool m_loading = false;
    std::function<void()> m_refreshAction;
    CorrectionPanelButton *m_refresh;
    CorrectionPanelButton *m_close;
};

class CorrectionPanelActions : public QWidget {
public:
    CorrectionPanelActions(const QString &startLabel, std::function<void()> start, std::function<void()> cancel,
                           QWidget *parent = nullptr);
    CorrectionPanelButton *startButton() const { return m_start; }
    // Null without a cancel action.
    CorrectionPanelButton *cancelButton() const { return m_cancel; }

private:
    CorrectionPanelButton *m_start;
    CorrectionPanelButton *m_cancel = nullptr;
};

class CorrectionStatusMessage : public QWidget {
public:
    CorrectionStatusMessage(const QString &text, const QString &detail, QWidget *parent = nullptr);
};

class CorrectionCheckSummary : public QWidget {
public:
    CorrectionCheckSummary(qint64 characters, const std::optional<CorrectionTierEntity> &tier,
                           std::optional<qint64> balance, bool balanceLoading, QWidget *parent = nullptr);
};

class CorrectionEditRow : public QWidget {
public:
    static constexpr QRgb kAccent = 0xFF0099FFu;
    static constexpr int kMaxLines = 3;

    CorrectionEditRow(const CorrectionEditEntity &edit, bool current, std::function<void()> tap,
                      std::function<void()> ignore, std::function<void()> accept, QWidget *parent = nullptr);
    const CorrectionEditEntity &edit() const { return m_edit; }
    QLabel *textLabel() const { return m_text; }
    CorrectionPanelButton *ignoreButton() const { return m_ignore; }
    CorrectionPanelButton *acceptButton() const { return m_accept; }
    // The hint under a current insertion, else null.
    QLabel *hintLabel() const { return m_hint; }
    static bool isDeletion(const CorrectionEditEntity &edit);
    static bool isInsertion(const CorrectionEditEntity &edit);

private:
    CorrectionEditEntity m_edit;
    QLabel *m_text;
    CorrectionPanelButton *m_ignore;
    CorrectionPanelButton *m_accept;
    QLabel *m_hint = nullptr;
};

class TextSmartCorrectionWidget : public QWidget {
public:
    explicit TextSmartCorrectionWidget(QWidget *parent = nullptr);
    ~TextSmartCorrectionWidget() override;

    QLabel *titleLabel() const { return m_header ? m_header->titleLabel() : nullptr; }
    CorrectionPanelHeader *header() const { return m_header; }
    CorrectionTierSelector *tierSelector() const { return m_selector; }
    CorrectionCheckSummary *summary() const;
    CorrectionPanelActions *actions() const;
    CorrectionStatusMessage *statusMessage() const;
    // "采纳全部", null while hidden.
    CorrectionPanelButton *acceptAllButton() const;
    QList<CorrectionEditRow *> rows() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    // How often the panel was rebuilt.
    int rebuilds() const { return m_rebuilds; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    std::shared_ptr<TextSmartCorrectionLogic> m_logic;
    EditorChangeNotifier::Subscription m_subscription;
    QMetaObject::Connection m_configConnection;
    QVBoxLayout *m_column = nullptr;
    CorrectionPanelHeader *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_content = nullptr;
    CorrectionTierSelector *m_selector = nullptr;
    QPointer<QWidget> m_body;
    int m_rebuilds = 0;
};
