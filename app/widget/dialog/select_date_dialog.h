#pragma once

// Picks a calendar date from three drop-down fields: year (1990 up to this year),
// month and day. The day always fits the month shown. The date arrives (local midnight)
// after the dialog has closed.

#include "widget/dialog_layer/dialog_layer.h"

#include <QDateTime>
#include <QStringList>

#include <functional>

class SelectDateDialog {
public:
    QString title;
    QDateTime initialDate;
    std::function<void(const QDateTime &)> onSelected{};

    static constexpr int kFirstYear = 1990;

    DialogHandle show() const;

    static int daysInMonth(int year, int month);
    // The lists offered when a field is opened now.
    static QStringList yearList();
    static QStringList monthList();
    static QStringList dayList(int year, int month);
};

// The state of the three fields; choosing keeps the day inside the month.
struct DateFieldsState {
    int year = 0;
    int month = 1;
    int day = 1;
    void chooseYear(int index);
    void chooseMonth(int index);
    void chooseDay(int index);
};
