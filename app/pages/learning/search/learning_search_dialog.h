#pragma once

// Looks up the learning centre's articles and books by a keyword, ten hits to a page in
// the service's order. A search runs only when asked (the button, Enter, the pager, a
// book's change, the account refresh after a search); typing alone never searches.

#include "entity/http/page_entity.h"
#include "entity/learning/learning_entities.h"
#include "pages/learning/kit/learning_dialog_kit.h"

#include <optional>

class CenteredSingleLineTextField;
class LearningPrimaryButton;
class QHBoxLayout;

struct LearningSearchDialog {
    static constexpr const char *kTag = "learning_search_dialog";

    DialogHandle show() const;
};

class LearningSearchDialogContent : public LearningListDialogPanel {
    Q_OBJECT
public:
    explicit LearningSearchDialogContent(QWidget *parent = nullptr);

    // Searches the field's trimmed text at `page`; a blank text only says so.
    void search(int page);

    const std::optional<PageEntity> &page() const { return m_results.page; }
    const QList<LearningSearchResultEntity> &results() const { return m_results.items; }
    bool searched() const { return m_searched; }
    bool loading() const { return m_results.loading; }
    CenteredSingleLineTextField *field() const { return m_field; }
    LearningPrimaryButton *searchButton() const { return m_button; }
    // Puts a reply on screen as an answered request does (also the benchmarks' way in).
    void finishSearch(const ResponseEntity &reply);

private:
    void apply();

    LearningPagedList<LearningSearchResultEntity> m_results;
    bool m_searched = false;
    bool m_buttonLoading = false;

    QHBoxLayout *m_barLayout = nullptr;
    CenteredSingleLineTextField *m_field = nullptr;
    LearningPrimaryButton *m_button = nullptr;
};
