/*
 * Offers a fixed table of dialling codes and turns a code and a typed number into request
 * parameters. A code that may be missing or absent from the table becomes an option through
 * findByCode; the number is reduced to plain digits by digitsOf, which isValid and params each
 * call themselves, so raw text can be passed to either. Checking and building are independent:
 * params accepts what isValid rejects, so a caller that wants only plausible numbers sent has to
 * ask isValid first. The constant table is the only data kept.
 */
#include "utils/phone_number_util.h"

// The table is built on the first call and kept for the rest of the process, so references into it
// stay valid. Each row holds a display name, the dialling code as digits without a plus sign, and
// lowercase text made of the pinyin, the English name and a two-letter country code.
const QList<CountryCodeOption> &PhoneNumberUtil::options()
{
    // Row order matters to findByCode: the first row is the default for a missing code, and among
    // rows sharing a code the earlier one wins. "1" therefore finds 美国 rather than 加拿大, and "7"
    // finds 俄罗斯 rather than 哈萨克斯坦. A code alone cannot bring back the later row.
    static const QList<CountryCodeOption> list{
        {QStringLiteral("中国"), QStringLiteral("86"), QStringLiteral("zhongguo china cn")},
        {QStringLiteral("中国香港"), QStringLiteral("852"), QStringLiteral("xianggang hongkong hk")},
        {QStringLiteral("中国澳门"), QStringLiteral("853"), QStringLiteral("aomen macau mo")},
        {QStringLiteral("中国台湾"), QStringLiteral("886"), QStringLiteral("taiwan tw")},
        {QStringLiteral("美国"), QStringLiteral("1"), QStringLiteral("meiguo usa us")},
        {QStringLiteral("加拿大"), QStringLiteral("1"), QStringLiteral("jianada canada ca")},
        {QStringLiteral("英国"), QStringLiteral("44"), QStringLiteral("yingguo uk gb")},
        {QStringLiteral("澳大利亚"), QStringLiteral("61"), QStringLiteral("aodaliya australia au")},
        {QStringLiteral("新西兰"), QStringLiteral("64"), QStringLiteral("xinxilan newzealand nz")},
        {QStringLiteral("新加坡"), QStringLiteral("65"), QStringLiteral("xinjiapo singapore sg")},
        {QStringLiteral("马来西亚"), QStringLiteral("60"), QStringLiteral("malaixiya malaysia my")},
        {QStringLiteral("日本"), QStringLiteral("81"), QStringLiteral("riben japan jp")},
        {QStringLiteral("韩国"), QStringLiteral("82"), QStringLiteral("hanguo korea kr")},
        {QStringLiteral("泰国"), QStringLiteral("66"), QStringLiteral("taiguo thailand th")},
        {QStringLiteral("越南"), QStringLiteral("84"), QStringLiteral("yuenan vietnam vn")},
        {QStringLiteral("菲律宾"), QStringLiteral("63"), QStringLiteral("feilvbin philippines ph")},
        {QStringLiteral("印度尼西亚"), QStringLiteral("62"), QStringLiteral("yindunixiya indonesia id")},
        {QStringLiteral("印度"), QStringLiteral("91"), QStringLiteral("yindu india in")},
        {QStringLiteral("阿联酋"), QStringLiteral("971"), QStringLiteral("alianqiu uae ae")},
        {QStringLiteral("沙特阿拉伯"), QStringLiteral("966"), QStringLiteral("shate saudi sa")},
        {QStringLiteral("德国"), QStringLiteral("49"), QStringLiteral("deguo germany de")},
        {QStringLiteral("法国"), QStringLiteral("33"), QStringLiteral("faguo france fr")},
        {QStringLiteral("意大利"), QStringLiteral("39"), QStringLiteral("yidali italy it")},
        {QStringLiteral("西班牙"), QStringLiteral("34"), QStringLiteral("xibanya spain es")},
        {QStringLiteral("荷兰"), QStringLiteral("31"), QStringLiteral("helan netherlands nl")},
        {QStringLiteral("瑞士"), QStringLiteral("41"), QStringLiteral("ruishi switzerland ch")},
        {QStringLiteral("瑞典"), QStringLiteral("46"), QStringLiteral("ruidian sweden se")},
        {QStringLiteral("挪威"), QStringLiteral("47"), QStringLiteral("nuowei norway no")},
        {QStringLiteral("丹麦"), QStringLiteral("45"), QStringLiteral("danmai denmark dk")},
        {QStringLiteral("芬兰"), QStringLiteral("358"), QStringLiteral("fenlan finland fi")},
        {QStringLiteral("俄罗斯"), QStringLiteral("7"), QStringLiteral("eluosi russia ru")},
        {QStringLiteral("土耳其"), QStringLiteral("90"), QStringLiteral("tuerqi turkey tr")},
        {QStringLiteral("巴西"), QStringLiteral("55"), QStringLiteral("baxi brazil br")},
        {QStringLiteral("墨西哥"), QStringLiteral("52"), QStringLiteral("moxige mexico mx")},
        {QStringLiteral("阿根廷"), QStringLiteral("54"), QStringLiteral("agenting argentina ar")},
        {QStringLiteral("智利"), QStringLiteral("56"), QStringLiteral("zhili chile cl")},
        {QStringLiteral("哥伦比亚"), QStringLiteral("57"), QStringLiteral("gelunbiya colombia co")},
        {QStringLiteral("秘鲁"), QStringLiteral("51"), QStringLiteral("bilu peru pe")},
        {QStringLiteral("南非"), QStringLiteral("27"), QStringLiteral("nanfei southafrica za")},
        {QStringLiteral("埃及"), QStringLiteral("20"), QStringLiteral("aiji egypt eg")},
        {QStringLiteral("尼日利亚"), QStringLiteral("234"), QStringLiteral("niriliya nigeria ng")},
        {QStringLiteral("肯尼亚"), QStringLiteral("254"), QStringLiteral("kenniya kenya ke")},
        {QStringLiteral("摩洛哥"), QStringLiteral("212"), QStringLiteral("moluoge morocco ma")},
        {QStringLiteral("以色列"), QStringLiteral("972"), QStringLiteral("yiselie israel il")},
        {QStringLiteral("巴基斯坦"), QStringLiteral("92"), QStringLiteral("bajisitan pakistan pk")},
        {QStringLiteral("孟加拉国"), QStringLiteral("880"), QStringLiteral("mengjiala bangladesh bd")},
        {QStringLiteral("斯里兰卡"), QStringLiteral("94"), QStringLiteral("sililanka sri lanka lk")},
        {QStringLiteral("尼泊尔"), QStringLiteral("977"), QStringLiteral("niboer nepal np")},
        {QStringLiteral("缅甸"), QStringLiteral("95"), QStringLiteral("miandian myanmar mm")},
        {QStringLiteral("柬埔寨"), QStringLiteral("855"), QStringLiteral("jianpuzhai cambodia kh")},
        {QStringLiteral("老挝"), QStringLiteral("856"), QStringLiteral("laowo laos la")},
        {QStringLiteral("蒙古"), QStringLiteral("976"), QStringLiteral("menggu mongolia mn")},
        {QStringLiteral("哈萨克斯坦"), QStringLiteral("7"), QStringLiteral("hasake kazakhstan kz")},
        {QStringLiteral("乌兹别克斯坦"), QStringLiteral("998"), QStringLiteral("wuzibieke uzbekistan uz")},
        {QStringLiteral("阿富汗"), QStringLiteral("93"), QStringLiteral("afuhan afghanistan af")},
        {QStringLiteral("阿尔巴尼亚"), QStringLiteral("355"), QStringLiteral("aerbaniya albania al")},
        {QStringLiteral("阿尔及利亚"), QStringLiteral("213"), QStringLiteral("aerjiliya algeria dz")},
        {QStringLiteral("安道尔"), QStringLiteral("376"), QStringLiteral("andaoer andorra ad")},
        {QStringLiteral("安哥拉"), QStringLiteral("244"), QStringLiteral("angela angola ao")},
        {QStringLiteral("亚美尼亚"), QStringLiteral("374"), QStringLiteral("yameiniya armenia am")},
        {QStringLiteral("奥地利"), QStringLiteral("43"), QStringLiteral("aodili austria at")},
        {QStringLiteral("阿塞拜疆"), QStringLiteral("994"), QStringLiteral("asaibaijiang azerbaijan az")},
        {QStringLiteral("巴林"), QStringLiteral("973"), QStringLiteral("balin bahrain bh")},
        {QStringLiteral("白俄罗斯"), QStringLiteral("375"), QStringLiteral("baieluosi belarus by")},
        {QStringLiteral("比利时"), QStringLiteral("32"), QStringLiteral("bilishi belgium be")},
        {QStringLiteral("玻利维亚"), QStringLiteral("591"), QStringLiteral("boliweiya bolivia bo")},
        {QStringLiteral("保加利亚"), QStringLiteral("359"), QStringLiteral("baojialiya bulgaria bg")},
        {QStringLiteral("克罗地亚"), QStringLiteral("385"), QStringLiteral("keluodiya croatia hr")},
        {QStringLiteral("塞浦路斯"), QStringLiteral("357"), QStringLiteral("saipulusi cyprus cy")},
        {QStringLiteral("捷克"), QStringLiteral("420"), QStringLiteral("jieke czech cz")},
        {QStringLiteral("爱沙尼亚"), QStringLiteral("372"), QStringLiteral("aishaniya estonia ee")},
        {QStringLiteral("希腊"), QStringLiteral("30"), QStringLiteral("xila greece gr")},
        {QStringLiteral("匈牙利"), QStringLiteral("36"), QStringLiteral("xiongyali hungary hu")},
        {QStringLiteral("冰岛"), QStringLiteral("354"), QStringLiteral("bingdao iceland is")},
        {QStringLiteral("爱尔兰"), QStringLiteral("353"), QStringLiteral("aierlan ireland ie")},
        {QStringLiteral("拉脱维亚"), QStringLiteral("371"), QStringLiteral("latuoweiya latvia lv")},
        {QStringLiteral("立陶宛"), QStringLiteral("370"), QStringLiteral("litaowan lithuania lt")},
        {QStringLiteral("卢森堡"), QStringLiteral("352"), QStringLiteral("lusenbao luxembourg lu")},
        {QStringLiteral("马耳他"), QStringLiteral("356"), QStringLiteral("maerta malta mt")},
        {QStringLiteral("摩尔多瓦"), QStringLiteral("373"), QStringLiteral("moerduowa moldova md")},
        {QStringLiteral("摩纳哥"), QStringLiteral("377"), QStringLiteral("monage monaco mc")},
        {QStringLiteral("葡萄牙"), QStringLiteral("351"), QStringLiteral("putaoya portugal pt")},
        {QStringLiteral("罗马尼亚"), QStringLiteral("40"), QStringLiteral("luomaniya romania ro")},
        {QStringLiteral("塞尔维亚"), QStringLiteral("381"), QStringLiteral("saierweiya serbia rs")},
        {QStringLiteral("斯洛伐克"), QStringLiteral("421"), QStringLiteral("siluofake slovakia sk")},
        {QStringLiteral("斯洛文尼亚"), QStringLiteral("386"), QStringLiteral("siluowenniya slovenia si")},
        {QStringLiteral("乌克兰"), QStringLiteral("380"), QStringLiteral("wukelan ukraine ua")},
    };
    return list;
}

// Always yields a usable option, by value because the fallback row does not exist in the table.
// The code is compared as an exact string, so it has to be written as in the table, with digits
// only.
CountryCodeOption PhoneNumberUtil::findByCode(const std::optional<QString> &code)
{
    // No value and an empty string are treated alike; both give the first row. constFirst() needs
    // a table that is not empty.
    if (!code || code->isEmpty()) return options().constFirst();
    for (const CountryCodeOption &option : options()) {
        if (option.code == *code) return option;
    }
    // An unknown code is kept instead of being replaced by the default: "999" gives the name
    // "+999" and the code "999", which params then sends unchanged.
    return CountryCodeOption{QLatin1Char('+') + *code, *code, *code};
}

// Keeps the digits in their order and drops everything else, so spaces, dashes, brackets and a
// plus sign may appear in the input. Text without digits gives an empty string.
QString PhoneNumberUtil::digitsOf(const QString &text)
{
    QString digits;
    digits.reserve(text.size());
    for (QChar c : text) {
        // Only ASCII 0 to 9 pass. QChar::isDigit would also accept full-width and other scripts'
        // digits, which would then be counted by isValid and sent by params.
        if (c >= u'0' && c <= u'9') digits += c;
    }
    return digits;
}

// Checks the shape of a number, not whether it exists. `mobile` is the part without the country
// code: for "86", "138 0000 0000" has 11 digits and passes, while "+86 138 0000 0000" has 13 and
// fails.
bool PhoneNumberUtil::isValid(const QString &code, const QString &mobile)
{
    const QString digits = digitsOf(mobile);
    // This match is on the exact text "86"; a code written "+86" would fall through to the general
    // rule below.
    if (code == QLatin1String("86"))
        return digits.size() == 11 && digits.startsWith(QLatin1Char('1'));
    // The upper limit covers code and number together, as in E.164. Code "852" leaves room for 4
    // to 12 digits, code "1" for 4 to 14.
    return digits.size() >= 4 && digits.size() + digitsOf(code).size() <= 15;
}

// Builds the object without validating: a number with no digits is sent as an empty string. The
// code comes from the option as stored, and only the number is cleaned.
nlohmann::ordered_json PhoneNumberUtil::params(const CountryCodeOption &option, const QString &mobile)
{
    // Both values are JSON strings, so leading zeros in the number survive. The ordered type keeps
    // countryCode ahead of mobile when the object is written out.
    return nlohmann::ordered_json{{"countryCode", option.code.toStdString()},
                                  {"mobile", digitsOf(mobile).toStdString()}};
}
