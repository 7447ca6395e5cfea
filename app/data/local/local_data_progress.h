#pragma once

// The progress of long local-data work (the guest-data merge, a diagnostics snapshot):
// a title, a detail line and counts. While one is published, logins and cloud sync do
// not start, local books, chapters and memos cannot be opened, and the whole window is
// covered by a barrier that shows it.
//
// `current()` is the one process-wide value (none while idle). Values are told apart
// by identity: publishing a new record is a change even when its texts are the same.
// Every change is announced with LocalDataProgressChangedEvent. UI thread only.

#include "event/event_bus.h"

#include <QString>

#include <memory>

struct LocalDataProgress {
    QString title;
    QString detail;
    qint64 completed = 0;
    qint64 total = 0;

    using Ptr = std::shared_ptr<const LocalDataProgress>;

    static Ptr current();
    // Publishes `progress` (null: idle); announces it when it is another record.
    static void setCurrent(Ptr progress);
    static void clear() { setCurrent(nullptr); }
    static bool busy() { return current() != nullptr; }

    static Ptr make(QString title, QString detail, qint64 completed = 0, qint64 total = 0)
    {
        return std::make_shared<const LocalDataProgress>(
            LocalDataProgress{std::move(title), std::move(detail), completed, total});
    }
};

struct LocalDataProgressChangedEvent : BusEvent {
    explicit LocalDataProgressChangedEvent(LocalDataProgress::Ptr progress) : progress(std::move(progress)) {}
    const LocalDataProgress::Ptr progress; // null: idle again
};
