/*
 * Tests the country code table, the lookup by code, the check of mobile numbers and the request
 * fields built from them. findByCode always yields an option, even for a code the table lacks, and
 * params combines that option with the number as typed. Separators such as spaces and hyphens are
 * dropped before a number is judged or sent.
 */
#include "utils/phone_number_util.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

TEST(PhoneNumberUtilTest, CountryTable)
{
    const auto &options = PhoneNumberUtil::options();
    // ASSERT, because first() and last() need a table that is not empty.
    ASSERT_EQ(options.size(), 87);
    // The first entry is also the one that findByCode returns when no code is given.
    EXPECT_EQ(options.first(), (CountryCodeOption{QStringLiteral("中国"), QStringLiteral("86"),
                                                  QStringLiteral("zhongguo china cn")}));
    EXPECT_EQ(options.last(), (CountryCodeOption{QStringLiteral("乌克兰"), QStringLiteral("380"),
                                                 QStringLiteral("wukelan ukraine ua")}));
    QSet<QString> names;
    for (const auto &option : options) {
        names.insert(option.name);
        EXPECT_FALSE(option.code.isEmpty());
        // digitsOf must leave the code unchanged, so codes are stored without a plus sign or
        // spaces.
        EXPECT_EQ(PhoneNumberUtil::digitsOf(option.code), option.code);
        // New entries need keywords in lower case, or this fails.
        EXPECT_EQ(option.keywords, option.keywords.toLower());
    }
    // As many different names as entries, so no country is listed twice. Codes are not held to
    // that rule here.
    EXPECT_EQ(names.size(), 87);
}

TEST(PhoneNumberUtilTest, FindByCode)
{
    EXPECT_EQ(PhoneNumberUtil::findByCode(std::nullopt).name, QStringLiteral("中国"));
    EXPECT_EQ(PhoneNumberUtil::findByCode(QString()).name, QStringLiteral("中国"));
    EXPECT_EQ(PhoneNumberUtil::findByCode(QStringLiteral("1")).name, QStringLiteral("美国"));
    EXPECT_EQ(PhoneNumberUtil::findByCode(QStringLiteral("7")).name, QStringLiteral("俄罗斯"));
    EXPECT_EQ(PhoneNumberUtil::findByCode(QStringLiteral("852")).name, QStringLiteral("中国香港"));
    // An unknown code gets an option made from the code itself, with a plus sign before it as the
    // name.
    EXPECT_EQ(PhoneNumberUtil::findByCode(QStringLiteral("999")),
              (CountryCodeOption{QStringLiteral("+999"), QStringLiteral("999"), QStringLiteral("999")}));
}

struct ValidCase {
    const char *code;
    const char *mobile;
    bool valid;
};

TEST(PhoneNumberUtilTest, Validity)
{
    // For 86 a number needs eleven digits starting with 1; 138123456789 fails although 12 + 2 = 14
    // digits would pass the general rule. The other codes need at least four digits, and at most
    // 15 together with the code.
    const std::vector<ValidCase> cases = {
        {"86", "13812345678", true},
        {"86", "138 1234 5678", true},
        {"86", "138-1234-5678", true},
        {"86", "23812345678", false},
        {"86", "1381234567", false},
        {"86", "138123456789", false},
        {"852", "123", false},
        {"852", "1234", true},
        {"852", "123456789012", true},  // 12 + 3 = 15 digits
        {"852", "1234567890123", false}, // 13 + 3 = 16
        {"1", "(415) 555-2671", true},
        {"1", "", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PhoneNumberUtil::isValid(QString::fromUtf8(c.code), QString::fromUtf8(c.mobile)), c.valid)
            << c.code << " " << c.mobile;
}

TEST(PhoneNumberUtilTest, RequestFields)
{
    const auto params = PhoneNumberUtil::params(PhoneNumberUtil::findByCode(QStringLiteral("852")),
                                                QStringLiteral(" 9123-4567 "));
    // The surrounding blanks and the hyphen are gone. The result is compared as text, so the names
    // and order of the fields count as well.
    EXPECT_EQ(params.dump(), R"({"countryCode":"852","mobile":"91234567"})");
}

} // namespace
