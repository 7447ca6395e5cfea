#pragma once

// The font manager: choose the editor font, import font files, rename and delete
// imported fonts, and browse every font the system offers. A 620 × 560 panel on the
// dialog layer: title and summary, a search field with four filters, the font list
// (each name drawn in its own font; model/view, so only the rows on screen are drawn
// and an imported font's file is registered when its row first shows), and the import
// button. `onChanged` runs after every import, rename, delete or change of font.

#include "entity/font/dynamic_font_entity.h"
#include "pages/book/settings/font_manage_logic.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/dialog_layer/dialog_layer.h"

#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

class FontManageDialog {
public:
    static constexpr const char *kTag = "font-manage-dialog";
    static constexpr int kWidth = 620;
    static constexpr int kHeight = 560;

    explicit FontManageDialog(std::function<void()> onChanged) : m_onChanged(std::move(onChanged)) {}
    DialogHandle show() const;

private:
    std::function<void()> m_onChanged;
};

class FontManagePanel : public DialogCard {
public:
    enum class RowButton { use, rename, remove };
    static constexpr int kRowHeight = 58;

    explicit FontManagePanel(std::function<void()> onChanged, QWidget *parent = nullptr);
    ~FontManagePanel() override;

    QLabel *summaryLabel() const { return m_summary; }
    QLineEdit *searchField() const { return m_search; }
    QAbstractButton *filterButton(int filter) const;
    QListView *listView() const { return m_list; }
    QLabel *emptyLabel() const { return m_empty; }
    QAbstractButton *importButton() const { return m_import; }
    QWidget *closeButton() const { return m_close; }

    int filter() const { return m_filter; }
    void setFilter(int filter);
    // The fonts the list shows now, in order.
    QList<DynamicFontEntity> visibleFonts() const;
    bool isCurrentRow(int row) const;
    // Where a row's button is, in the list viewport's coordinates (empty when the row has
    // no such button).
    QRect buttonRect(int row, RowButton button) const;

    // Rebuilds from the font catalogue (keeping the search and the filter).
    void refresh();
    // The row actions.
    void useFont(int row);
    void renameFont(int row);
    void deleteFont(int row);
    void importFont();

private:
    class Model;
    class Delegate;
    void applyFilter();
    void paintFontLazily(const DynamicFontEntity &font);

    std::function<void()> m_onChanged;
    std::shared_ptr<bool> m_alive;
    QLabel *m_summary = nullptr;
    QLineEdit *m_search = nullptr;
    QList<QAbstractButton *> m_filters;
    QListView *m_list = nullptr;
    QLabel *m_empty = nullptr;
    QStackedWidget *m_stack = nullptr;
    QAbstractButton *m_import = nullptr;
    QWidget *m_close = nullptr;
    Model *m_model = nullptr;
    int m_filter = FontManageLogic::all;
    FontManageLogic::SearchIndex m_index;
    QSet<QString> m_requestedFamilies;
};
