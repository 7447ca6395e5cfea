#pragma once

// "随机取名": six tabs of invented names (人名, 地名, 势力, 功法, 装备, 杂项), a settings
// column for the current tab with "生成", and a grid of names; a click on a name copies
// it to the clipboard ("拷贝成功"). Window width − 32 by height − 60, at most 700 × 555.
// No setting is kept between openings.

#include "widget/dialog_layer/dialog_layer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class PersonNameLogic;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class RandomNameGridWidget;
class RandomNameTabBar;

class EditorRandomNameDialog {
public:
    static constexpr const char *kTag = "editor-random-name";
    static QSize dialogSize(QSize window);
    DialogHandle show() const;
};

class EditorRandomNameContent : public QWidget {
public:
    explicit EditorRandomNameContent(QSize size);
    ~EditorRandomNameContent() override;

    int currentTab() const { return m_currentTab; }
    void switchTab(int index);
    // "生成".
    void generate();
    bool isGenerateEnabled() const;
    PersonNameLogic &personLogic() const { return *m_person; }
    RandomNameGridWidget *grid() const { return m_grid; }
    QWidget *settingsView() const { return m_settings; }
    std::optional<QString> statusText() const;
    QStringList shownNames() const;
    // The other tabs' option (index of the chip row) and suffix.
    int otherOption() const { return m_option; }
    void selectOtherOption(int index);
    void setOtherSuffix(const QString &suffix) { m_suffix = suffix; }

    static QString lengthTag();

private:
    void rebuildSettings();
    void refresh();
    void generateOther(bool waitForSeeding);
    void showLengthSelector(QWidget *anchor);

    std::shared_ptr<PersonNameLogic> m_person;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_currentTab = 0;
    qint64 m_requestSerial = 0;
    QStringList m_otherNames;
    std::optional<QString> m_otherStatus;
    int m_option = 0;
    QString m_suffix;
    bool m_selectorBusy = false;

    RandomNameTabBar *m_tabs = nullptr;
    QWidget *m_settingsHolder = nullptr;
    QVBoxLayout *m_settingsLayout = nullptr;
    QWidget *m_settings = nullptr;
    QWidget *m_generateButton = nullptr;
    QLabel *m_status = nullptr;
    RandomNameGridWidget *m_grid = nullptr;
};

// The result grid: 3 columns from 270 px, 2 from 175, else 1; 15 apart; cells 2.8 : 1.
class RandomNameGridWidget : public QWidget {
public:
    explicit RandomNameGridWidget(QWidget *parent = nullptr);
    void setNames(const QStringList &names);
    const QStringList &names() const { return m_names; }
    static int columnsFor(int width);
    QRect cellRect(int index) const;
    // As a click on a cell: copies and toasts.
    void tapCell(int index);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList m_names;
};
