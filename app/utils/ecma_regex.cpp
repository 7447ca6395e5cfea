#include "utils/ecma_regex.h"

#include <stdexcept>

namespace {

// ECMAScript's white space and line terminators, plus U+0085 (Unicode White_Space, and
// trimmed by ImportText), as the inside of a character class.
const char16_t kEcmaWhiteSpaceClassBody[] =
    u"\\t\\n\\x{0B}\\f\\r \\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}";
const char16_t kEcmaDotClass[] = u"[^\\n\\r\\x{2028}\\x{2029}]";

bool isEcmaHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

[[noreturn]] void refuseEcmaPattern(QStringView pattern, const char *why)
{
    throw std::invalid_argument(std::string(why) + ": " + pattern.toString().toStdString());
}

} // namespace

QString EcmaRegex::toPcre(QStringView pattern)
{
    const QString whiteSpace = QString::fromUtf16(kEcmaWhiteSpaceClassBody);
    QString out;
    out.reserve(pattern.size() * 2);
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'\\') {
            if (i + 1 >= pattern.size()) refuseEcmaPattern(pattern, "pattern ends in a backslash");
            const QChar e = pattern.at(++i);
            switch (e.unicode()) {
            case u's':
                out += inClass ? whiteSpace : QStringLiteral("[") + whiteSpace + u']';
                break;
            case u'd':
                out += inClass ? QStringLiteral("0-9") : QStringLiteral("[0-9]");
                break;
            case u'S':
            case u'D':
                if (inClass) refuseEcmaPattern(pattern, "a negated class escape inside [...] is not supported");
                out += e == u'S' ? QStringLiteral("[^") + whiteSpace + u']' : QStringLiteral("[^0-9]");
                break;
            case u'u':
                if (i + 4 < pattern.size() && isEcmaHexDigit(pattern.at(i + 1)) && isEcmaHexDigit(pattern.at(i + 2))
                    && isEcmaHexDigit(pattern.at(i + 3)) && isEcmaHexDigit(pattern.at(i + 4))) {
                    out += QStringLiteral("\\x{") + pattern.sliced(i + 1, 4).toString() + u'}';
                    i += 4;
                } else {
                    out += u'u'; // an identity escape without the u flag
                }
                break;
            default:
                out += u'\\';
                out += e;
                break;
            }
            continue;
        }
        if (inClass) {
            if (c == u']') inClass = false;
            out += c;
            continue;
        }
        switch (c.unicode()) {
        case u'[':
            // ECMAScript's [] matches nothing and [^] anything; PCRE would read the "]" as
            // a member.
            if (pattern.sliced(i).startsWith(u"[]")) {
                out += QStringLiteral("(?!)");
                i += 1;
            } else if (pattern.sliced(i).startsWith(u"[^]")) {
                out += QStringLiteral("[\\s\\S]");
                i += 2;
            } else {
                inClass = true;
                out += c;
            }
            break;
        case u'.':
            out += QString::fromUtf16(kEcmaDotClass);
            break;
        case u'$':
            out += QStringLiteral("\\z");
            break;
        default:
            out += c;
            break;
        }
    }
    if (inClass) refuseEcmaPattern(pattern, "unterminated character class");
    return out;
}

EcmaRegex::EcmaRegex(QStringView ecmaPattern, Case letterCase)
    : m_regex(toPcre(ecmaPattern), letterCase == Case::ignored ? QRegularExpression::CaseInsensitiveOption
                                                               : QRegularExpression::NoPatternOption)
{
    // Compiled here, once, rather than by whichever worker matches first.
    m_regex.optimize();
}

QRegularExpressionMatch EcmaRegex::match(QStringView subject) const
{
    return m_regex.match(subject);
}
