/*
 * Keeps year, month and day in one shared state and shows them in three drop-down fields. Opening
 * a field builds its list from the current state, and the index chosen is turned back into a
 * number by DateFieldsState, which also shortens the day when needed. A refresh then rewrites all
 * three fields, since one choice can change two of them. Confirming turns the state into a date
 * and delivers it through the closer.
 */
#include "widget/dialog/select_date_dialog.h"

#include "core/async.h"
#include "core/clock.h"
#include "utils/theme_util.h"
#include "widget/dialog/dropdown_dialog.h"
#include "widget/dialog/dropdown_field.h"
#include "widget/dialog/standard_dialog_frame.h"

#include <QHBoxLayout>
#include <QPointer>

namespace {
// Both ends are included, and from greater than to gives an empty list. The texts are plain
// decimal numbers, which show() relies on when it looks up the current value by its text.
QStringList numbers(int from, int to)
{
    QStringList out;
    for (int i = from; i <= to; ++i) out << QString::number(i);
    return out;
}
} // namespace

int SelectDateDialog::daysInMonth(int year, int month)
{
    // Gregorian leap rule: 2024 and 2000 have 29 days in February, 1900 and 2023 have 28. The
    // month is expected to be 1 to 12; other values fall through to 31.
    if (month == 2) return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 29 : 28;
    if (month == 4 || month == 6 || month == 9 || month == 11) return 30;
    return 31;
}

QStringList SelectDateDialog::yearList()
{
    // The clock is read on each call, so a list opened after New Year includes the new year.
    return numbers(kFirstYear, core::Clock::instance().now().date().year());
}

QStringList SelectDateDialog::monthList()
{
    return numbers(1, 12);
}

QStringList SelectDateDialog::dayList(int year, int month)
{
    return numbers(1, daysInMonth(year, month));
}

void DateFieldsState::chooseYear(int index)
{
    // Reverses yearList(), whose first entry is kFirstYear: index 34 is 2024. The two must keep
    // the same starting year.
    year = SelectDateDialog::kFirstYear + index;
    // Matters for 29 February: going from 2024 to 2023 turns day 29 into 28.
    day = std::min(day, SelectDateDialog::daysInMonth(year, month));
}

void DateFieldsState::chooseMonth(int index)
{
    month = index + 1;
    // Moving from 31 March to April gives day 30. The earlier day is not remembered, so going back
    // to March stays at 30.
    day = std::min(day, SelectDateDialog::daysInMonth(year, month));
}

void DateFieldsState::chooseDay(int index)
{
    // Needs no clamp, because the index comes from dayList() for the current year and month.
    day = index + 1;
}

DialogHandle SelectDateDialog::show() const
{
    const SelectDateDialog params = *this;
    auto builder = [params](const DialogHandle &) -> QWidget * {
        const QDate initial = params.initialDate.date();
        // Shared by the fields, the drop-down callbacks and confirm, so a choice made in any list
        // is seen by the others.
        auto state = std::make_shared<DateFieldsState>(DateFieldsState{initial.year(), initial.month(), initial.day()});

        auto *row = new QWidget;
        row->setFixedHeight(DropdownField::kHeight);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);

        auto fields = std::make_shared<QList<QPointer<DropdownField>>>();
        // Checks the list size as well as each guarded pointer, so it copes with fields not yet
        // added or already destroyed.
        auto refresh = [state, fields] {
            const int values[] = {state->year, state->month, state->day};
            for (int i = 0; i < 3 && i < fields->size(); ++i)
                if ((*fields)[i]) (*fields)[i]->setText(QString::number(values[i]));
        };
        // Each list is exactly as wide as its field: a share of the row less the gaps.
        auto open = [state, refresh, row](DropdownField *field, int which) {
            // The 20 is the two layout gaps of 10. A row of 350 leaves 330, which gives the year
            // list 132 and the month and day lists 99 each.
            const double shared = row->width() - 20;
            QStringList list;
            int current = 0;
            double share = 0.3;
            if (which == 0) {
                list = SelectDateDialog::yearList();
                current = state->year;
                share = 0.4;
            } else if (which == 1) {
                list = SelectDateDialog::monthList();
                current = state->month;
            } else {
                list = SelectDateDialog::dayList(state->year, state->month);
                current = state->day;
            }
            DropdownDialog{
                .anchorContext = field,
                .selectedIndex = int(list.indexOf(QString::number(current))),
                .itemHeight = 40,
                .width = shared * share,
                .maxVisibleCount = 6,
                .items = list,
                .onSelected = [state, refresh, which](int i) {
                    // The state is changed before refresh, so a day shortened by a new year or
                    // month appears at once in its field.
                    if (which == 0) state->chooseYear(i);
                    else if (which == 1) state->chooseMonth(i);
                    else state->chooseDay(i);
                    refresh();
                },
            }.show();
        };
        // These stretch factors must match the shares 0.4, 0.3 and 0.3 used in open, or the lists
        // no longer line up with their fields.
        const int stretch[] = {4, 3, 3};
        const char *names[] = {"yearField", "monthField", "dayField"};
        for (int i = 0; i < 3; ++i) {
            auto *f = new DropdownField(QString(), [open, i](DropdownField *self) { open(self, i); });
            f->setObjectName(QString::fromLatin1(names[i]));
            fields->append(f);
            layout->addWidget(f, stretch[i]);
        }
        // The fields were created with empty text, so this first call fills in the initial date.
        refresh();

        const DialogCloser finish = closeOnceThen(QString(), QStringLiteral("SelectDateDialog"));
        auto *cancel = StandardDialogButton::cancel([finish] { finish(nullptr); });
        auto *confirm = StandardDialogButton::confirm([finish, state, cb = params.onSelected] {
            // The date is built when confirm is pressed and captured by value, so the callback
            // that runs after closing does not read the state again.
            const QDateTime chosen(QDate(state->year, state->month, state->day), QTime(0, 0));
            finish([cb, chosen] {
                if (cb) cb(chosen);
            });
        });
        cancel->setObjectName(QStringLiteral("dateCancel"));
        confirm->setObjectName(QStringLiteral("dateConfirm"));
        auto *frame = new StandardDialogFrame({.title = params.title,
                                               .content = row,
                                               .cancelButton = cancel,
                                               .confirmButton = confirm,
                                               .onClose = [finish] { finish(nullptr); }});
        frame->setObjectName(QStringLiteral("selectDateDialog"));
        return frame;
    };
    return DialogLayer::show({.builder = builder, .maskColor = ThemeUtil::dialogMaskColor()});
}
