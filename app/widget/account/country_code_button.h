#pragma once

// The calling code in front of a mobile number: "+86" with a small arrow, which opens
// the searchable picker of countries and regions. Options are told apart by name and
// code together: 美国 and 加拿大 share "1".

#include "utils/phone_number_util.h"
#include "widget/dialog_layer/dialog_layer.h"
#include "widget/dialog/standard_dialog_frame.h"
#include "widget/mouse_hover.h"

#include <QList>
#include <QString>

#include <functional>

class QLineEdit;
class QListView;
class CountryCodeListModel;

class CountryCodeButton : public MouseHover {
public:
    static constexpr int kWidth = 74;

    struct Params {
        CountryCodeOption selected = PhoneNumberUtil::findByCode(std::nullopt);
        bool enabled = true;
        // A picked option (the picker has closed by then).
        std::function<void(const CountryCodeOption &)> onChanged{};
    };

    explicit CountryCodeButton(Params params, QWidget *parent = nullptr);

    const CountryCodeOption &selected() const { return m_params.selected; }
    void setSelected(const CountryCodeOption &option);
    bool isButtonEnabled() const { return m_params.enabled; }
    // Disabled: the code in the placeholder colour, a grey arrow, no hand pointer, and
    // clicks do nothing.
    void setButtonEnabled(bool enabled);
    // "+86"
    QString label() const;

    // Opens the picker (nothing while disabled); the returned handle is closed then.
    DialogHandle selectCountry();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void hoverChanged() override { update(); }

private:
    Params m_params;
};

// The picker: a 360 × 500 panel with its title, a search input and the list.
class CountryCodeDialog : public DialogCard {
public:
    static constexpr const char *kTag = "country_code_picker_dialog";
    static constexpr int kWidth = 360;
    static constexpr int kHeight = 500;
    static constexpr int kRowHeight = 42;

    CountryCodeDialog(const CountryCodeOption &selected, std::function<void(const CountryCodeOption &)> onPicked,
                      QWidget *parent = nullptr);

    // Shows the picker under its tag, closed by a click on the mask. A pick first closes
    // the picker and then hands the option to `onPicked`; any other way of closing it
    // changes nothing.
    static DialogHandle show(const CountryCodeOption &selected, std::function<void(const CountryCodeOption &)> onPicked);

    // The options that match `query` (trimmed, case ignored) in table order: by name,
    // code or keywords. A query of one to four digits, with or without "+", that is no
    // listed option's exact code puts a custom option ("自定义区号") for those digits on top.
    static QList<CountryCodeOption> filter(const QString &query);
    // The same option: name and code both equal.
    static bool isSameOption(const CountryCodeOption &a, const CountryCodeOption &b);

    QLineEdit *searchEdit() const { return m_search; }
    QListView *listView() const { return m_list; }
    QList<CountryCodeOption> shownOptions() const;
    // The row of the option shown as selected, or -1.
    int checkedRow() const;

    QSize sizeHint() const override;

private:
    QLineEdit *m_search = nullptr;
    QListView *m_list = nullptr;
    CountryCodeListModel *m_model = nullptr;
};
