#pragma once

// The headers of the youth home and of its venue browser, and the controls they are
// made of. Both adapt to the width they get; the owner passes in every state shown.

#include "pages/youth/kit/youth_controls.h"

#include <QWidget>

#include <functional>

class QLabel;
class RedDotWidget;

// The region button: a pin, the region name (cut to fit) and a down arrow, or a spinner
// while the region changes (then disabled).
class YouthRegionControl : public YouthDesktopAction {
    Q_OBJECT
public:
    struct Params {
        QString regionName;
        bool busy = false;
        bool compact = false;
        std::function<void()> onTap{};
    };
    explicit YouthRegionControl(Params params, QWidget *parent = nullptr);
    void setParams(Params params);
    const Params &params() const { return m_params; }
    // The name's width plus 70, held in 112..176 (compact) or 120..196.
    static int widthFor(const QString &regionName, bool compact);
    // The name as drawn at the current width.
    QString shownName() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Params m_params;
};

// A header button: an icon (or a ring while busy), optionally its text, and an unread dot.
class YouthToolbarControl : public YouthDesktopAction {
    Q_OBJECT
public:
    struct Params {
        QString icon;
        QString label;
        QString shortLabel{};
        bool showLabel = false;
        bool busy = false;
        bool showDot = false;
        std::function<void()> onTap{};
    };
    explicit YouthToolbarControl(Params params, QWidget *parent = nullptr);
    void setParams(Params params);
    const Params &params() const { return m_params; }
    RedDotWidget *dot() const { return m_dot; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void placeDot();

    Params m_params;
    RedDotWidget *m_dot = nullptr;
};

// Looks like a search box; a click opens the search.
class YouthSearchControl : public YouthDesktopAction {
    Q_OBJECT
public:
    YouthSearchControl(int width, std::function<void()> onTap, QWidget *parent = nullptr);
    void setBoxWidth(int width);

protected:
    void paintEvent(QPaintEvent *) override;
};

class YouthHomeTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNarrowBelow = 980;
    static constexpr int kWideFrom = 1240;
    static constexpr int kSloganFrom = 640;
    static constexpr int kSearchBoxFrom = 760;

    struct Params {
        QString slogan;
        QString regionName;
        bool regionBusy = false;
        bool refreshing = false;
        bool hasUnread = false;
        std::function<void()> onRegion{};
        std::function<void()> onSearch{};
        std::function<void()> onFollows{};
        std::function<void()> onRights{};
        std::function<void()> onNotifications{};
        std::function<void()> onRefresh{};
    };

    explicit YouthHomeTopBar(Params params, QWidget *parent = nullptr);
    void setParams(Params params);

    QLabel *titleLabel() const { return m_title; }
    QLabel *sloganLabel() const { return m_slogan; }
    YouthRegionControl *regionControl() const { return m_region; }
    YouthSearchControl *searchBox() const { return m_searchBox; }
    YouthToolbarControl *searchIcon() const { return m_searchIcon; }
    QList<YouthToolbarControl *> toolbar() const { return {m_follows, m_rights, m_notifications, m_refresh}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void apply();

    Params m_params;
    QLabel *m_title = nullptr;
    QLabel *m_slogan = nullptr;
    YouthRegionControl *m_region = nullptr;
    YouthSearchControl *m_searchBox = nullptr;
    YouthToolbarControl *m_searchIcon = nullptr;
    YouthToolbarControl *m_follows = nullptr;
    YouthToolbarControl *m_rights = nullptr;
    YouthToolbarControl *m_notifications = nullptr;
    YouthToolbarControl *m_refresh = nullptr;
};

class YouthVenueTopBar : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString title;
        QString regionName;
        bool regionBusy = false;
        std::function<void()> onBack{};
        std::function<void()> onRegion{};
    };

    explicit YouthVenueTopBar(Params params, QWidget *parent = nullptr);
    YouthDesktopAction *backControl() const { return m_back; }
    YouthRegionControl *regionControl() const { return m_region; }
    QLabel *titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    YouthDesktopAction *m_back = nullptr;
    QLabel *m_title = nullptr;
    YouthRegionControl *m_region = nullptr;
};
