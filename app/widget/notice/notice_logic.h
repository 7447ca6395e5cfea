#pragma once

// The state behind the notice dialog and the help centre: their lists, the load from
// the service and what a click on a notice does.

#include "entity/faq/faq_entity.h"
#include "entity/notice/notice_entity.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class NoticeListLogic : public std::enable_shared_from_this<NoticeListLogic> {
public:
    const QList<NoticeEntity> &notices() const { return m_notices; }
    // A load is under way.
    bool loading() const { return m_loading; }
    // Why the last load failed, while it left no notices to show; cleared by the next load.
    const std::optional<QString> &loadError() const { return m_loadError; }
    // Loads the first 100 notices; on success stores their joined ids under
    // "NoticeIdsKey". A failure toasts and keeps what is shown; with nothing shown it is
    // also `loadError`, so the dialog says it failed instead of "暂无数据".
    QCoro::Task<> load();
    // A click on a notice: "活动已结束" for an ended one, else its web page.
    static QCoro::Task<> open(NoticeEntity notice);
    // The date line of a notice ("2024年05月01日 09:30"); an unreadable text as received.
    static QString createdAtText(const NoticeEntity &notice);

    std::function<void()> onChanged;
    void close()
    {
        m_closed = true;
        onChanged = nullptr;
    }

private:
    void changed()
    {
        if (!m_closed && onChanged) onChanged();
    }

    QList<NoticeEntity> m_notices;
    bool m_loading = false;
    std::optional<QString> m_loadError;
    bool m_closed = false;
};

class FaqListLogic : public std::enable_shared_from_this<FaqListLogic> {
public:
    struct Category {
        QString label;
        int faqType;
    };
    static const QList<Category> &categories();

    int selectedTab() const { return m_selectedTab; }
    const QList<FaqEntity> &questions() const { return m_questions; }
    // The selected tab's load is under way.
    bool loading() const { return m_loading; }
    // Why the selected tab's questions could not be had (nothing of that tab is shown).
    const std::optional<QString> &loadError() const { return m_loadError; }
    // Switches at once and loads the tab's questions (also for the tab already
    // selected). Only the reply for the tab selected when it arrives is kept. A failure
    // toasts; questions of that tab already shown stay, else the list is emptied and the
    // failure is `loadError`, never an empty list.
    QCoro::Task<> selectTab(int tab);

    std::function<void()> onChanged;
    void close()
    {
        m_closed = true;
        onChanged = nullptr;
    }

private:
    void changed()
    {
        if (!m_closed && onChanged) onChanged();
    }

    int m_selectedTab = 0;
    quint64 m_serial = 0;
    QList<FaqEntity> m_questions;
    // The tab `m_questions` belongs to (-1: none yet).
    int m_questionsTab = -1;
    bool m_loading = false;
    std::optional<QString> m_loadError;
    bool m_closed = false;
};
