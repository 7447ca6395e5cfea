// The pre-scan that guards the parser: a linear pass over the text with a model of the
// tree builder's open elements (see HtmlDocument::estimate).

#include "richtext/html/html_document.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>

namespace {

bool htmlPrescanIsVoid(const QString &name)
{
    static const QSet<QString> names{QStringLiteral("area"),  QStringLiteral("base"),   QStringLiteral("basefont"),
                                     QStringLiteral("bgsound"), QStringLiteral("br"),   QStringLiteral("col"),
                                     QStringLiteral("embed"), QStringLiteral("frame"),  QStringLiteral("hr"),
                                     QStringLiteral("img"),   QStringLiteral("input"),  QStringLiteral("keygen"),
                                     QStringLiteral("link"),  QStringLiteral("meta"),   QStringLiteral("param"),
                                     QStringLiteral("source"), QStringLiteral("track"), QStringLiteral("wbr")};
    return names.contains(name);
}

// Elements the tokenizer reads as text up to their own end tag (a script apart). Without
// scripting, as the parser runs, a noscript's content is markup.
bool htmlPrescanIsRawText(const QString &name)
{
    return name == u"style" || name == u"xmp" || name == u"iframe" || name == u"noembed" || name == u"noframes"
        || name == u"textarea" || name == u"title";
}

bool htmlIsAsciiAlpha(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool htmlIsTagSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The end of a tag whose name ends at `p` (after its ">"), or -1 when the text ends
// first. Attributes are read as the tokenizer reads them: a quote opens a value only
// right after "=", so `<div a"b>` ends at its ">".
qsizetype htmlScanTagEnd(QStringView html, qsizetype p, bool *selfClosing)
{
    enum class State { beforeName, name, afterName, beforeValue, doubleQuoted, singleQuoted, afterQuoted, unquoted, selfClosingStart };
    State state = State::beforeName;
    const qsizetype n = html.size();
    *selfClosing = false;
    for (; p < n; ++p) {
        const QChar c = html[p];
        const bool space = htmlIsTagSpace(c);
        switch (state) {
        case State::beforeName:
            if (space) break;
            if (c == u'/') state = State::selfClosingStart;
            else if (c == u'>') return p + 1;
            else state = State::name; // "=" first is part of the name
            break;
        case State::name:
            if (space) state = State::afterName;
            else if (c == u'/') state = State::selfClosingStart;
            else if (c == u'=') state = State::beforeValue;
            else if (c == u'>') return p + 1;
            break;
        case State::afterName:
            if (space) break;
            if (c == u'/') state = State::selfClosingStart;
            else if (c == u'=') state = State::beforeValue;
            else if (c == u'>') return p + 1;
            else state = State::name;
            break;
        case State::beforeValue:
            if (space) break;
            if (c == u'"') state = State::doubleQuoted;
            else if (c == u'\'') state = State::singleQuoted;
            else if (c == u'>') return p + 1;
            else state = State::unquoted;
            break;
        case State::doubleQuoted:
            if (c == u'"') state = State::afterQuoted;
            break;
        case State::singleQuoted:
            if (c == u'\'') state = State::afterQuoted;
            break;
        case State::afterQuoted:
            if (space) state = State::beforeName;
            else if (c == u'/') state = State::selfClosingStart;
            else if (c == u'>') return p + 1;
            else {
                state = State::beforeName;
                --p; // read again as the start of a name
            }
            break;
        case State::unquoted:
            if (space) state = State::beforeName;
            else if (c == u'>') return p + 1;
            break;
        case State::selfClosingStart:
            if (c == u'>') {
                *selfClosing = true;
                return p + 1;
            }
            state = State::beforeName;
            --p;
            break;
        }
    }
    return -1;
}

// Whether `html` holds, at `at`, an end tag named `name` that the tokenizer takes as
// one: the name followed by white space, "/" or ">".
bool htmlIsEndTagAt(QStringView html, qsizetype at, QStringView name)
{
    if (html.mid(at, 2) != u"</") return false;
    if (html.mid(at + 2, name.size()).compare(name, Qt::CaseInsensitive) != 0) return false;
    const qsizetype after = at + 2 + name.size();
    if (after >= html.size()) return false;
    const QChar c = html[after];
    return htmlIsTagSpace(c) || c == u'/' || c == u'>';
}

// Where the text of a raw-text element that began at `from` ends (at its end tag's "<"
// the tag itself is read as a tag), or -1 when it runs to the end.
qsizetype htmlRawTextEnd(QStringView html, qsizetype from, QStringView name)
{
    const QString start = QStringLiteral("</") + name.toString();
    for (qsizetype at = html.indexOf(start, from, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(start, at + 2, Qt::CaseInsensitive)) {
        if (htmlIsEndTagAt(html, at, name)) {
            bool selfClosing = false;
            return htmlScanTagEnd(html, at + start.size(), &selfClosing) < 0 ? -1 : at;
        }
    }
    return -1;
}

// The same for a script, whose text may hold "<!--" … "<script>" … "</script>" … "-->",
// inside which a script's end tag does not end it.
qsizetype htmlScriptEnd(QStringView html, qsizetype from)
{
    enum class State { data, escaped, doubleEscaped };
    State state = State::data;
    const qsizetype n = html.size();
    for (qsizetype p = from; p < n; ++p) {
        const QChar c = html[p];
        if (c == u'-' && state != State::data && html.mid(p, 3) == u"-->") {
            state = State::data;
            p += 2;
            continue;
        }
        if (c != u'<') continue;
        if (state == State::data && html.mid(p, 4) == u"<!--") {
            state = State::escaped;
            p += 3;
            continue;
        }
        if (htmlIsEndTagAt(html, p, u"script")) {
            if (state == State::doubleEscaped) {
                state = State::escaped;
                continue;
            }
            bool selfClosing = false;
            return htmlScanTagEnd(html, p + 8, &selfClosing) < 0 ? -1 : p;
        }
        if (state == State::escaped && html.mid(p + 1, 6).compare(u"script", Qt::CaseInsensitive) == 0 && p + 7 < n
            && (htmlIsTagSpace(html[p + 7]) || html[p + 7] == u'/' || html[p + 7] == u'>'))
            state = State::doubleEscaped;
    }
    return -1;
}

bool htmlIsSpecialElement(const QString &name)
{
    static const QSet<QString> names{
        QStringLiteral("address"),  QStringLiteral("applet"),   QStringLiteral("area"),     QStringLiteral("article"),
        QStringLiteral("aside"),    QStringLiteral("base"),     QStringLiteral("basefont"), QStringLiteral("bgsound"),
        QStringLiteral("blockquote"), QStringLiteral("body"),   QStringLiteral("br"),       QStringLiteral("button"),
        QStringLiteral("caption"),  QStringLiteral("center"),   QStringLiteral("col"),      QStringLiteral("colgroup"),
        QStringLiteral("dd"),       QStringLiteral("details"),  QStringLiteral("dir"),      QStringLiteral("div"),
        QStringLiteral("dl"),       QStringLiteral("dt"),       QStringLiteral("embed"),    QStringLiteral("fieldset"),
        QStringLiteral("figcaption"), QStringLiteral("figure"), QStringLiteral("footer"),   QStringLiteral("form"),
        QStringLiteral("frame"),    QStringLiteral("frameset"), QStringLiteral("h1"),       QStringLiteral("h2"),
        QStringLiteral("h3"),       QStringLiteral("h4"),       QStringLiteral("h5"),       QStringLiteral("h6"),
        QStringLiteral("head"),     QStringLiteral("header"),   QStringLiteral("hgroup"),   QStringLiteral("hr"),
        QStringLiteral("html"),     QStringLiteral("iframe"),   QStringLiteral("img"),      QStringLiteral("input"),
        QStringLiteral("keygen"),   QStringLiteral("li"),       QStringLiteral("link"),     QStringLiteral("listing"),
        QStringLiteral("main"),     QStringLiteral("marquee"),  QStringLiteral("menu"),     QStringLiteral("meta"),
        QStringLiteral("nav"),      QStringLiteral("noembed"),  QStringLiteral("noframes"), QStringLiteral("noscript"),
        QStringLiteral("object"),   QStringLiteral("ol"),       QStringLiteral("p"),        QStringLiteral("param"),
        QStringLiteral("plaintext"), QStringLiteral("pre"),     QStringLiteral("script"),   QStringLiteral("search"),
        QStringLiteral("section"),  QStringLiteral("select"),   QStringLiteral("source"),   QStringLiteral("style"),
        QStringLiteral("summary"),  QStringLiteral("table"),    QStringLiteral("tbody"),    QStringLiteral("td"),
        QStringLiteral("template"), QStringLiteral("textarea"), QStringLiteral("tfoot"),    QStringLiteral("th"),
        QStringLiteral("thead"),    QStringLiteral("title"),    QStringLiteral("tr"),       QStringLiteral("track"),
        QStringLiteral("ul"),       QStringLiteral("wbr"),      QStringLiteral("xmp")};
    return names.contains(name);
}

bool htmlIsFormattingElement(const QString &name)
{
    static const QSet<QString> names{QStringLiteral("a"),     QStringLiteral("b"),      QStringLiteral("big"),
                                     QStringLiteral("code"),  QStringLiteral("em"),     QStringLiteral("font"),
                                     QStringLiteral("i"),     QStringLiteral("nobr"),   QStringLiteral("s"),
                                     QStringLiteral("small"), QStringLiteral("strike"), QStringLiteral("strong"),
                                     QStringLiteral("tt"),    QStringLiteral("u")};
    return names.contains(name);
}

// The elements whose start tag closes an open paragraph (in button scope).
bool htmlClosesParagraph(const QString &name)
{
    static const QSet<QString> names{
        QStringLiteral("address"), QStringLiteral("article"), QStringLiteral("aside"), QStringLiteral("blockquote"),
        QStringLiteral("center"), QStringLiteral("details"), QStringLiteral("dialog"), QStringLiteral("dir"),
        QStringLiteral("div"), QStringLiteral("dl"), QStringLiteral("fieldset"), QStringLiteral("figcaption"),
        QStringLiteral("figure"), QStringLiteral("footer"), QStringLiteral("header"), QStringLiteral("hgroup"),
        QStringLiteral("main"), QStringLiteral("menu"), QStringLiteral("nav"), QStringLiteral("ol"),
        QStringLiteral("p"), QStringLiteral("section"), QStringLiteral("summary"), QStringLiteral("ul"),
        QStringLiteral("h1"), QStringLiteral("h2"), QStringLiteral("h3"), QStringLiteral("h4"), QStringLiteral("h5"),
        QStringLiteral("h6"), QStringLiteral("pre"), QStringLiteral("listing"), QStringLiteral("form"),
        QStringLiteral("hr"), QStringLiteral("xmp"), QStringLiteral("li"), QStringLiteral("dd"), QStringLiteral("dt")};
    return names.contains(name);
}

// Elements of svg and math inside which start tags are read as HTML.
bool htmlIsIntegrationPoint(const QString &name)
{
    return name == u"foreignobject" || name == u"desc" || name == u"title" || name == u"mi" || name == u"mo"
        || name == u"mn" || name == u"ms" || name == u"mtext";
}

bool htmlIsMarkerElement(const QString &name)
{
    return name == u"applet" || name == u"marquee" || name == u"object" || name == u"td" || name == u"th"
        || name == u"caption" || name == u"template";
}

// What the model needs to know of a tag name, worked out once per name and scan.
enum HtmlTagFlag : quint32 {
    htmlSpecial = 1u << 0,
    htmlFormatting = 1u << 1,
    htmlScopeBoundary = 1u << 2,  // the default scope's HTML boundaries
    htmlTableBoundary = 1u << 3,  // html, table, template
    htmlListBoundary = 1u << 4,   // ol, ul
    htmlButton = 1u << 5,
    htmlHeading = 1u << 6,
    htmlMarker = 1u << 7,         // applet, marquee, object, td, th, caption, template
    htmlClosesP = 1u << 8,
    htmlVoid = 1u << 10,
    htmlIntegration = 1u << 11,   // foreignObject, desc, title, mi, mo, mn, ms, mtext
    htmlForeignBoundary = 1u << 12, // the integration points and annotation-xml
    htmlAddressDivP = 1u << 13,
    htmlTableCloser = 1u << 14,   // end tags closing in table scope
    htmlReconstructs = 1u << 15,  // start tags that reopen formatting first
};

struct HtmlTagInfo {
    int id = 0;
    quint32 flags = 0;
    QString name;
};

// Tag ids: names are interned per scan, so the model compares integers.
class HtmlTagNames {
public:
    const HtmlTagInfo &info(const QString &name)
    {
        auto it = m_known.constFind(name);
        if (it != m_known.constEnd()) return *it;
        HtmlTagInfo info;
        info.id = int(m_known.size()) + 1;
        info.name = name;
        info.flags = classify(name);
        return *m_known.insert(name, info);
    }
    int id(const char *name) { return info(QString::fromLatin1(name)).id; }

private:
    static quint32 classify(const QString &name)
    {
        quint32 f = 0;
        if (htmlIsSpecialElement(name)) f |= htmlSpecial;
        if (htmlIsFormattingElement(name)) f |= htmlFormatting;
        if (name == u"applet" || name == u"caption" || name == u"html" || name == u"table" || name == u"td"
            || name == u"th" || name == u"marquee" || name == u"object" || name == u"template")
            f |= htmlScopeBoundary;
        if (name == u"html" || name == u"table" || name == u"template") f |= htmlTableBoundary;
        if (name == u"ol" || name == u"ul") f |= htmlListBoundary;
        if (name == u"button") f |= htmlButton;
        if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6') f |= htmlHeading;
        if (htmlIsMarkerElement(name)) f |= htmlMarker;
        if (htmlClosesParagraph(name)) f |= htmlClosesP;
        if (htmlPrescanIsVoid(name)) f |= htmlVoid;
        if (htmlIsIntegrationPoint(name)) f |= htmlIntegration | htmlForeignBoundary;
        if (name == u"annotation-xml") f |= htmlForeignBoundary;
        if (name == u"address" || name == u"div" || name == u"p") f |= htmlAddressDivP;
        if (name == u"td" || name == u"th" || name == u"tr" || name == u"table" || name == u"tbody" || name == u"thead"
            || name == u"tfoot" || name == u"caption" || name == u"colgroup")
            f |= htmlTableCloser;
        if (!(f & htmlSpecial) || name == u"applet" || name == u"marquee" || name == u"object" || name == u"button"
            || name == u"select")
            f |= htmlReconstructs;
        return f;
    }

    QHash<QString, HtmlTagInfo> m_known;
};

// A model of the tree builder's stack of open elements and its list of active
// formatting elements, as far as the depth depends on them. Where it cannot follow the
// parser it keeps elements open (an over-estimate only sends the text the plain way);
// it never closes an element the parser keeps open. It also counts the steps the
// parser's own searches of the stack take, so a text that stays shallow but makes the
// parser search deep stacks again and again is refused as well.
class HtmlTreeModel {
public:
    explicit HtmlTreeModel(int stopAbove) : m_stopAbove(stopAbove)
    {
        m_li = m_names.id("li");
        m_dd = m_names.id("dd");
        m_dt = m_names.id("dt");
        m_td = m_names.id("td");
        m_th = m_names.id("th");
        m_tr = m_names.id("tr");
        m_table = m_names.id("table");
        m_tbody = m_names.id("tbody");
        m_thead = m_names.id("thead");
        m_tfoot = m_names.id("tfoot");
        m_p = m_names.id("p");
        m_option = m_names.id("option");
        m_optgroup = m_names.id("optgroup");
        m_a = m_names.id("a");
        m_br = m_names.id("br");
        m_hr = m_names.id("hr");
        m_col = m_names.id("col");
        m_colgroup = m_names.id("colgroup");
        m_svg = m_names.id("svg");
        m_math = m_names.id("math");
        m_dialog = m_names.id("dialog");
        m_form = m_names.id("form");
        for (const char *ignored : {"html", "head", "body", "frameset"}) m_ignored.insert(m_names.id(ignored));
        for (const char *reopening : {"img", "input", "embed", "wbr", "keygen", "area"}) m_voidReconstructs.insert(m_names.id(reopening));
        for (const char *part : {"caption", "col", "colgroup", "tbody", "td", "tfoot", "th", "thead", "tr"})
            m_tableParts.insert(m_names.id(part));
    }

    bool stopped() const { return m_deepest > m_stopAbove || m_work > HtmlDocument::kMaxWork; }
    HtmlScanEstimate result() const { return {m_deepest, m_work}; }
    // Whether the current node is svg or math (CDATA is read there, raw text is not).
    bool inForeign() const { return !m_open.isEmpty() && m_open.last().foreign; }

    void text()
    {
        ++m_work;
        if (htmlRules()) reconstruct();
    }

    void startTag(const QString &name, QStringView tag, bool selfClosing)
    {
        const HtmlTagInfo info = m_names.info(name);
        m_work += 1 + m_open.size();
        // Inside svg and math every start tag opens a foreign element: a fragment's
        // parser never leaves foreign content for the tags that would leave it in a
        // whole document.
        if (!htmlRules()) {
            if (!selfClosing) push(info, true);
            return;
        }
        if (m_ignored.contains(info.id)) return;
        // Rows, cells and sections outside a table are dropped by the parser.
        if (m_tableParts.contains(info.id) && !tableOpen()) return;
        // Rows and cells put straight into a table get the sections the parser adds.
        const int top = m_open.isEmpty() || m_open.last().foreign ? 0 : m_open.last().tag;
        const bool cell = info.id == m_td || info.id == m_th;
        if ((info.id == m_tr || cell) && top == m_table) push(m_names.info(QStringLiteral("tbody")), false);
        if (cell && (top == m_table || top == m_tbody || top == m_thead || top == m_tfoot))
            push(m_names.info(QStringLiteral("tr")), false);
        if (info.id == m_col && top == m_table) push(m_names.info(QStringLiteral("colgroup")), false);
        if (info.flags & htmlVoid) {
            if (info.id == m_hr) closeParagraph();
            else if (info.id == m_br || m_voidReconstructs.contains(info.id)) reconstruct();
            return;
        }
        if (info.flags & htmlClosesP) closeParagraph();
        if (info.id == m_li) {
            closeSibling([this](const Element &e) { return e.tag == m_li; },
                         [](const Element &e) { return (e.flags & htmlSpecial) && !(e.flags & htmlAddressDivP); });
        } else if (info.id == m_dd || info.id == m_dt) {
            closeSibling([this](const Element &e) { return e.tag == m_dd || e.tag == m_dt; },
                         [](const Element &e) { return (e.flags & htmlSpecial) && !(e.flags & htmlAddressDivP); });
        } else if (cell) {
            closeSibling([this](const Element &e) { return e.tag == m_td || e.tag == m_th; },
                         [](const Element &e) { return bool(e.flags & htmlTableBoundary); });
        } else if (info.id == m_tr) {
            closeSibling([this](const Element &e) { return e.tag == m_tr; },
                         [](const Element &e) { return bool(e.flags & htmlTableBoundary); });
        } else if (info.flags & htmlHeading) {
            if (!m_open.isEmpty() && !m_open.last().foreign && (m_open.last().flags & htmlHeading)) pop();
        } else if (info.id == m_option || info.id == m_optgroup) {
            if (!m_open.isEmpty() && m_open.last().tag == m_option) pop();
        } else if (info.id == m_a) {
            // An anchor still active is closed first, as its end tag would.
            for (qsizetype k = m_active.size() - 1; k >= 0 && !m_active.at(k).marker; --k) {
                ++m_work;
                if (m_active.at(k).tag == m_a) {
                    formattingEnd(info);
                    break;
                }
            }
        }
        if (info.flags & htmlReconstructs) reconstruct();
        const qint64 id = push(info, info.id == m_svg || info.id == m_math);
        if (info.flags & htmlFormatting) addFormatting(info, tag.toString(), id);
        else if (info.flags & htmlMarker) m_active.append({true, 0, {}, -1});
    }

    void endTag(const QString &name)
    {
        const HtmlTagInfo info = m_names.info(name);
        m_work += 1 + m_open.size();
        // In svg and math: the nearest open foreign element of that name, else HTML's rules.
        for (qsizetype k = m_open.size() - 1; k >= 0 && m_open.at(k).foreign; --k) {
            if (m_open.at(k).tag == info.id) {
                popTo(k);
                return;
            }
        }
        if (info.id == m_br) {
            reconstruct(); // read as <br>
            return;
        }
        if ((info.flags & htmlVoid) || m_ignored.contains(info.id)) return;
        if (info.flags & htmlFormatting) {
            formattingEnd(info);
            return;
        }
        if (!(info.flags & htmlSpecial) && info.id != m_dialog) {
            anyOtherEnd(info);
            return;
        }
        const bool heading = info.flags & htmlHeading;
        for (qsizetype k = m_open.size() - 1; k >= 0; --k) {
            const Element &e = m_open.at(k);
            if (!e.foreign && (e.tag == info.id || (heading && (e.flags & htmlHeading)))) {
                // A form's end tag takes the form alone off the stack: what was opened in
                // it stays open, and in the tree the form stays their ancestor. The model
                // keeps it, as the depth of the tree goes.
                if (info.id != m_form) popTo(k);
                return;
            }
            if (closingBoundary(info, e)) break;
        }
        // "</p>" without an open paragraph makes an empty one.
        if (info.id == m_p) m_deepest = std::max(m_deepest, int(m_open.size()) + 1);
    }

private:
    struct Element {
        int tag = 0;
        quint32 flags = 0;
        bool foreign = false;
        qint64 id = 0;
    };
    struct Formatting {
        bool marker = false;
        int tag = 0;
        QString raw;
        qint64 element = -1; // the open element made for it, -1 when none is open
    };

    static bool defaultBoundary(const Element &e)
    {
        return e.foreign ? bool(e.flags & htmlForeignBoundary) : bool(e.flags & htmlScopeBoundary);
    }
    bool closingBoundary(const HtmlTagInfo &closing, const Element &e) const
    {
        if (closing.flags & htmlTableCloser) return !e.foreign && (e.flags & htmlTableBoundary);
        if (defaultBoundary(e)) return true;
        if (closing.id == m_li) return !e.foreign && (e.flags & htmlListBoundary);
        if (closing.id == m_p) return !e.foreign && (e.flags & htmlButton);
        return false;
    }

    // Whether a table is open (its rows and cells are read as such).
    bool tableOpen()
    {
        for (qsizetype k = m_open.size() - 1; k >= 0; --k) {
            ++m_work;
            const Element &e = m_open.at(k);
            if (!e.foreign && e.tag == m_table) return true;
            if (!e.foreign && (e.flags & htmlTableBoundary)) return false; // a template
        }
        return false;
    }

    bool htmlRules() const
    {
        if (m_open.isEmpty()) return true;
        const Element &top = m_open.last();
        return !top.foreign || (top.flags & htmlIntegration);
    }

    qint64 push(const HtmlTagInfo &info, bool foreign)
    {
        // Inside svg or math (outside their HTML islands) every element is foreign.
        const bool inForeignContent = !htmlRules();
        m_open.append({info.id, info.flags, foreign || inForeignContent, ++m_nextId});
        m_deepest = std::max(m_deepest, int(m_open.size()));
        return m_nextId;
    }

    void pop() { popTo(m_open.size() - 1); }

    // Closes the element at `k` and every element after it.
    void popTo(qsizetype k)
    {
        for (qsizetype j = m_open.size() - 1; j >= k; --j) {
            const Element &e = m_open.at(j);
            ++m_work;
            if (!e.foreign && (e.flags & htmlMarker)) {
                clearToMarker();
                continue;
            }
            if (e.flags & htmlFormatting) {
                for (qsizetype f = m_active.size() - 1; f >= 0; --f) {
                    ++m_work;
                    if (m_active.at(f).element == e.id) {
                        m_active[f].element = -1;
                        break;
                    }
                }
            }
        }
        m_open.resize(k);
    }

    void clearToMarker()
    {
        while (!m_active.isEmpty()) {
            const bool marker = m_active.last().marker;
            m_active.removeLast();
            if (marker) break;
        }
    }

    void closeParagraph()
    {
        for (qsizetype k = m_open.size() - 1; k >= 0; --k) {
            ++m_work;
            const Element &e = m_open.at(k);
            if (!e.foreign && e.tag == m_p) {
                popTo(k);
                return;
            }
            if (defaultBoundary(e) || (!e.foreign && (e.flags & htmlButton))) return;
        }
    }

    template<typename Match, typename Stop>
    void closeSibling(Match match, Stop stop)
    {
        for (qsizetype k = m_open.size() - 1; k >= 0; --k) {
            ++m_work;
            const Element &e = m_open.at(k);
            if (!e.foreign && match(e)) {
                popTo(k);
                return;
            }
            if (e.foreign || stop(e)) return;
        }
    }

    void anyOtherEnd(const HtmlTagInfo &info)
    {
        for (qsizetype k = m_open.size() - 1; k >= 0; --k) {
            ++m_work;
            const Element &e = m_open.at(k);
            if (!e.foreign && e.tag == info.id) {
                popTo(k);
                return;
            }
            if (e.foreign || (e.flags & htmlSpecial)) return;
        }
    }

    void addFormatting(const HtmlTagInfo &info, const QString &raw, qint64 id)
    {
        // At most three identical entries after the last marker: the earliest goes.
        int same = 0;
        qsizetype earliest = -1;
        for (qsizetype k = m_active.size() - 1; k >= 0 && !m_active.at(k).marker; --k) {
            ++m_work;
            if (m_active.at(k).tag == info.id && m_active.at(k).raw == raw) {
                ++same;
                earliest = k;
            }
        }
        if (same >= 3) m_active.removeAt(earliest);
        m_active.append({false, info.id, raw, id});
    }

    // The open formatting elements that some close took off the stack are opened again.
    void reconstruct()
    {
        if (m_active.isEmpty() || m_active.last().marker || m_active.last().element >= 0) return;
        qsizetype k = m_active.size() - 1;
        while (k > 0 && !m_active.at(k - 1).marker && m_active.at(k - 1).element < 0) --k;
        for (; k < m_active.size(); ++k) {
            ++m_work;
            const int tag = m_active.at(k).tag;
            m_open.append({tag, htmlFormatting, false, ++m_nextId});
            m_deepest = std::max(m_deepest, int(m_open.size()));
            m_active[k].element = m_nextId;
        }
    }

    // The end tag of a formatting element (the adoption agency, as far as the depth goes).
    void formattingEnd(const HtmlTagInfo &info)
    {
        qsizetype entry = -1;
        for (qsizetype k = m_active.size() - 1; k >= 0 && !m_active.at(k).marker; --k) {
            ++m_work;
            if (m_active.at(k).tag == info.id) {
                entry = k;
                break;
            }
        }
        if (entry < 0) {
            anyOtherEnd(info);
            return;
        }
        const qint64 id = m_active.at(entry).element;
        qsizetype at = -1;
        for (qsizetype k = m_open.size() - 1; k >= 0 && id >= 0; --k) {
            ++m_work;
            if (m_open.at(k).id == id) {
                at = k;
                break;
            }
        }
        if (at < 0) {
            m_active.removeAt(entry);
            return;
        }
        int special = 0;
        for (qsizetype k = at + 1; k < m_open.size(); ++k) {
            const Element &e = m_open.at(k);
            if (defaultBoundary(e)) return; // not in scope: ignored
            if (e.foreign || (e.flags & htmlSpecial)) ++special;
        }
        // The parser's adoption runs over the stack and the list for each of its rounds.
        m_work += (m_open.size() - at) * (m_active.size() + 1) * std::min(special + 1, 8);
        if (special == 0) {
            popTo(at);
            m_active.removeAt(entry);
        } else if (special < 8) {
            // The element leaves the stack; the blocks after it stay open.
            m_open.removeAt(at);
            m_active.removeAt(entry);
        }
    }

    const int m_stopAbove;
    HtmlTagNames m_names;
    int m_li = 0, m_dd = 0, m_dt = 0, m_td = 0, m_th = 0, m_tr = 0, m_table = 0, m_tbody = 0, m_thead = 0, m_tfoot = 0,
        m_p = 0, m_option = 0, m_optgroup = 0, m_a = 0, m_br = 0, m_hr = 0, m_col = 0, m_colgroup = 0, m_svg = 0,
        m_math = 0, m_dialog = 0, m_form = 0;
    QSet<int> m_ignored;
    QSet<int> m_voidReconstructs;
    QSet<int> m_tableParts;
    QList<Element> m_open;
    QList<Formatting> m_active;
    qint64 m_nextId = 0;
    int m_deepest = 0;
    qint64 m_work = 0;
};

} // namespace

HtmlScanEstimate HtmlDocument::estimate(QStringView html, int stopAbove)
{
    HtmlTreeModel model(stopAbove);
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n && !model.stopped()) {
        const qsizetype lt = html.indexOf(u'<', i);
        if (lt < 0 || lt + 1 >= n) {
            if ((lt < 0 ? n : lt + 1) > i) model.text();
            break;
        }
        if (lt > i) model.text();
        const QChar next = html[lt + 1];
        if (next == u'!') {
            if (html.mid(lt, 4) == u"<!--") {
                // "<!-->" and "<!--->" are whole comments; "--!>" ends one too.
                const qsizetype plain = html.indexOf(u"-->", lt + 2);
                const qsizetype bang = html.indexOf(u"--!>", lt + 4);
                if (plain < 0 && bang < 0) break;
                i = bang >= 0 && (plain < 0 || bang < plain) ? bang + 4 : plain + 3;
            } else if (model.inForeign() && html.mid(lt, 9) == u"<![CDATA[") {
                const qsizetype end = html.indexOf(u"]]>", lt + 9);
                if (end < 0) break;
                i = end + 3;
            } else {
                const qsizetype end = html.indexOf(u'>', lt + 2);
                if (end < 0) break;
                i = end + 1;
            }
            continue;
        }
        if (next == u'?') {
            const qsizetype end = html.indexOf(u'>', lt + 2);
            if (end < 0) break;
            i = end + 1;
            continue;
        }
        const bool closing = next == u'/';
        qsizetype p = lt + (closing ? 2 : 1);
        if (p >= n) break;
        if (!htmlIsAsciiAlpha(html[p])) {
            if (!closing) {
                model.text(); // a lone "<" is text
                i = lt + 1;
            } else if (html[p] == u'>') {
                i = p + 1; // "</>" is dropped
            } else {
                // "</" and anything else: a comment up to the next ">".
                const qsizetype end = html.indexOf(u'>', p);
                if (end < 0) break;
                i = end + 1;
            }
            continue;
        }
        const qsizetype nameStart = p;
        while (p < n && !html[p].isSpace() && html[p] != u'>' && html[p] != u'/') ++p;
        const QString name = html.mid(nameStart, p - nameStart).toString().toLower();
        bool selfClosing = false;
        const qsizetype end = htmlScanTagEnd(html, p, &selfClosing);
        if (end < 0) break; // a tag cut off by the end of the text is dropped
        i = end;
        if (closing) {
            model.endTag(name);
            continue;
        }
        model.startTag(name, html.mid(nameStart, end - nameStart), selfClosing);
        if (model.inForeign() || model.stopped()) continue;
        if (name == u"plaintext") break; // the rest is text
        // Raw text runs to its end tag, which the next round reads as a tag.
        if (name == u"script") {
            i = htmlScriptEnd(html, i);
            if (i < 0) break;
        } else if (htmlPrescanIsRawText(name)) {
            i = htmlRawTextEnd(html, i, name);
            if (i < 0) break;
        }
    }
    return model.result();
}

int HtmlDocument::estimateDepth(QStringView html, int stopAbove)
{
    return estimate(html, stopAbove).depth;
}

