#pragma once

// All books of a section, ten to a page, optionally narrowed to one of its channels. A
// book opens its detail; a favourite changed there reloads the page shown here and
// refreshes the opener. The list follows the account like every learning dialog.

#include "entity/http/page_entity.h"
#include "entity/learning/learning_entities.h"
#include "pages/learning/kit/learning_dialog_kit.h"

#include <functional>
#include <optional>

class LearningChannelFilter;
class LearningDialogTopBar;

struct LearningBookListDialog {
    static constexpr const char *kTag = "learning_book_list_dialog";

    LearningSectionEntity section;
    std::optional<qint64> channelId{};
    std::function<void()> onChanged;

    DialogHandle show() const;
};

class LearningBookListDialogContent : public LearningListDialogPanel {
    Q_OBJECT
public:
    LearningBookListDialogContent(LearningSectionEntity section, std::optional<qint64> channelId,
                                  std::function<void()> onChanged, QWidget *parent = nullptr);

    void load(int page);
    void changeChannel(std::optional<qint64> channelId);
    void handleBookChanged();

    std::optional<qint64> channelId() const { return m_channelId; }
    const std::optional<PageEntity> &page() const { return m_books.page; }
    const QList<LearningBookSummaryEntity> &books() const { return m_books.items; }
    bool loading() const { return m_books.loading; }
    LearningDialogTopBar *topBar() const { return m_topBar; }
    LearningChannelFilter *filter() const { return m_filter; }

private:
    void apply();
    void finishLoad(const ResponseEntity &reply);

    LearningSectionEntity m_section;
    std::optional<qint64> m_channelId;
    std::function<void()> m_onChanged;
    LearningPagedList<LearningBookSummaryEntity> m_books;

    LearningDialogTopBar *m_topBar = nullptr;
    LearningChannelFilter *m_filter = nullptr;
};
