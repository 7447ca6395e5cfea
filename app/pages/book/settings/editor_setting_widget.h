#pragma once

// The editor's settings panel in the right side bar: a header with the section title
// and a close button, and one scrolling list of rows for the font ("字体"), layout
// ("排版"), theme ("主题") or "more" ("更多") section. Every row is one of the settings
// controls; every change goes to a setter of EditorConfigLogic, and the panel rebuilds
// from the configuration whenever it notifies (and on account changes, which also
// reload the cloud background list). It keeps no state of its own.
//
// A rebuild updates the rows it already has in place and only creates the rows that
// appear (the sound rows with "码字音效", the cloud row with a login, the slider of the
// other chrome mode), so a slider being dragged or a focused control survives it.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

enum class FeaturePanelType;
class EditorBackgroundLogic;
class EditorConfigLogic;
class QLabel;
class QScrollArea;
class QVBoxLayout;

class EditorSettingWidget : public QWidget {
public:
    EditorSettingWidget(FeaturePanelType type, std::shared_ptr<EditorConfigLogic> config, QWidget *parent = nullptr);
    ~EditorSettingWidget() override;

    FeaturePanelType type() const { return m_type; }
    QLabel *titleLabel() const { return m_title; }
    QWidget *closeButton() const { return m_close; }
    QScrollArea *scrollArea() const { return m_scroll; }

    // The rows in order (dividers included), and the first row of type T whose title is
    // `title` (any row of that type when `title` is empty).
    QList<QWidget *> rows() const;
    template<typename T>
    T *row(const QString &title = {}) const
    {
        for (QWidget *w : rows())
            if (auto *typed = dynamic_cast<T *>(w); typed && (title.isEmpty() || typed->title() == title)) return typed;
        return nullptr;
    }

    void rebuild();
    // Loads the account's cloud background list (after creation and account events).
    void loadCloudBgList();

    // Operations of the rows that open something.
    void selectDiyFontColor();
    void removeDiyFontColor(int index);
    void editFee();
    void openChapterSplit();
    void openFontManager();

private:
    class Rows;
    void buildFont(Rows &rows);
    void buildFormat(Rows &rows);
    void buildBackground(Rows &rows);
    void buildMore(Rows &rows);
    bool stillShown() const;

    FeaturePanelType m_type;
    std::shared_ptr<EditorConfigLogic> m_config;
    std::shared_ptr<EditorBackgroundLogic> m_backgrounds;
    QLabel *m_title = nullptr;
    QWidget *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    struct Slot {
        QString key;
        QPointer<QWidget> widget;
    };
    std::vector<Slot> m_slots;
    std::shared_ptr<bool> m_alive;
};
