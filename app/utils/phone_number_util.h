#pragma once

// International mobile numbers for the login and account dialogs.

#include <QList>
#include <QString>

#include "core/json/json.h"

#include <optional>

struct CountryCodeOption {
    QString name;     // Chinese display name
    QString code;     // calling code, digits without "+"
    QString keywords; // lowercase search words: pinyin, English name, ISO code

    bool operator==(const CountryCodeOption &) const = default;
};

class PhoneNumberUtil {
public:
    // The fixed list of options, 中国 first.
    static const QList<CountryCodeOption> &options();

    // No code gives 中国; otherwise the first option with that code (1 gives 美国);
    // an unknown code gives a new option named "+" and the code.
    static CountryCodeOption findByCode(const std::optional<QString> &code);
    // Whether the number is plausible for the code, after removing every non-digit:
    // for 86, 1 and ten more digits; otherwise at least 4 digits and at most 15
    // together with the code.
    static bool isValid(const QString &code, const QString &mobile);
    // The request fields: {"countryCode": code, "mobile": digits of the number}.
    static nlohmann::ordered_json params(const CountryCodeOption &option, const QString &mobile);

    static QString digitsOf(const QString &text);
};
