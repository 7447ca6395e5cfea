#pragma once

// A streaming reader of the XML in a Word package (the document and its styles), fed
// UTF-8 bytes piece by piece: start tags, end tags and character data go to a handler
// as they are read, and only the text the handler asks for is decoded. It is made for
// speed on documents of a hundred megabytes and more (the general XML reader of Qt
// manages some 20 MB/s; this one several times that) and checks what a package needs:
// tags nest and match, one root, attributes are well formed, references are the five
// predefined entities or characters. A document type declaration is refused: Office
// packages may not carry one, so no entity is ever expanded. Comments, processing
// instructions and CDATA sections are read. Every fault raises the FormatError
// "DOCX正文XML无效：<why>（第<n>字节）".
//
// Handler:
//   void startElement(QByteArrayView localName, const DocxXmlTag &tag);
//   void endElement();
//   bool wantsText() const;          // whether the next character data is wanted
//   void text(QStringView text);     // wanted character data, decoded (line ends LF)

#include "utils/format_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstring>
#include <optional>

// One start tag as read: its local name and its attribute bytes.
class DocxXmlTag {
public:
    DocxXmlTag(QByteArrayView qualifiedName, QByteArrayView attributes, qint64 offset = 0)
        : m_qualifiedName(qualifiedName), m_attributes(attributes), m_offset(offset)
    {
    }

    QByteArrayView qualifiedName() const { return m_qualifiedName; }
    // The decoded value of the attribute whose local name is `localName`.
    std::optional<QString> attribute(QByteArrayView localName) const;
    // Raises the scanner's fault unless the attributes are name="value" or name='value'
    // pairs separated by white space.
    void validate() const;

private:
    QByteArrayView m_qualifiedName;
    QByteArrayView m_attributes;
    qint64 m_offset = 0;
};

// The part of an element's or attribute's name after the first colon, unless the colon
// comes first.
inline QByteArrayView docxLocalName(QByteArrayView qualifiedName)
{
    const qsizetype colon = qualifiedName.indexOf(':');
    return colon > 0 ? qualifiedName.sliced(colon + 1) : qualifiedName;
}

template<qsizetype N>
inline bool docxNameIs(QByteArrayView name, const char (&literal)[N])
{
    return name.size() == N - 1 && std::memcmp(name.data(), literal, N - 1) == 0;
}

namespace docxxml {

// Markup (a tag, a comment, a CDATA section) longer than this is refused: no Word
// document writes one, and it keeps a damaged stream from being searched again and again.
inline constexpr qsizetype kMaxMarkupBytes = 1 << 20;
// Elements open at once: Word nests some tens (tables in tables); a stream of start
// tags that never close would otherwise grow the open names without bound.
inline constexpr qsizetype kMaxDepth = 10'000;

[[noreturn]] void fail(const char *why, qint64 offset);
inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// Appends UTF-8 (checked before) to `out` as UTF-16; CR LF and a lone CR become LF.
// `afterCr` says the piece continues a run whose last byte was CR (an LF first is then
// the pair's) and is left saying so of this piece.
void appendUtf8(QString &out, const char *data, qsizetype size, bool &afterCr);
// Appends character data: references decoded (raises on a bad one), then as appendUtf8.
void appendCharacterData(QString &out, const char *data, qsizetype size, bool &afterCr, qint64 offset);
// Where character data at [begin, end) may be cut without splitting a reference or a
// UTF-8 sequence.
qsizetype safeTextCut(const char *data, qsizetype begin, qsizetype end, qint64 offset);
inline bool isBlankBytes(const char *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i)
        if (!isSpace(data[i])) return false;
    return true;
}

} // namespace docxxml

template<typename Handler>
class DocxXmlScanner {
public:
    explicit DocxXmlScanner(Handler &handler) : m_handler(handler) {}

    // The next bytes of the document; `last` ends it. Raises on the first fault.
    void feed(QByteArrayView bytes, bool last)
    {
        QByteArrayView data = bytes;
        if (!m_pending.isEmpty()) {
            m_pending.append(bytes);
            data = m_pending;
        }
        const qsizetype consumed = scan(data, last);
        m_offset += consumed;
        if (consumed == data.size())
            m_pending.clear();
        else if (data.data() == m_pending.constData())
            m_pending.remove(0, consumed);
        else
            m_pending = data.sliced(consumed).toByteArray();
        if (!last) return;
        if (!m_pending.isEmpty()) docxxml::fail("文档不完整", m_offset);
        if (!m_names.isEmpty()) docxxml::fail("元素未闭合", m_offset);
        if (!m_rootSeen) docxxml::fail("没有根元素", m_offset);
    }

private:
    qsizetype scan(QByteArrayView data, bool last)
    {
        const char *const b = data.data();
        const qsizetype n = data.size();
        qsizetype pos = 0;
        if (!m_started) {
            // A UTF-8 byte-order mark may open the document.
            static const char bom[] = "\xEF\xBB\xBF";
            if (n < 3 && !last && QByteArrayView(bom).startsWith(data)) return 0;
            m_started = true;
            if (data.startsWith(QByteArrayView(bom))) pos = 3;
        }
        while (pos < n) {
            const auto *lt = static_cast<const char *>(std::memchr(b + pos, '<', size_t(n - pos)));
            const qsizetype textEnd = lt ? lt - b : n;
            if (textEnd > pos) {
                const qsizetype cut = lt || last ? textEnd : docxxml::safeTextCut(b, pos, textEnd, m_offset + pos);
                characterData(b + pos, cut - pos, m_offset + pos, false);
                pos = cut;
                if (!lt) break;
            }
            if (!lt) break;
            const qsizetype end = markupEnd(b, pos, n, last);
            if (end < 0) {
                if (n - pos > docxxml::kMaxMarkupBytes) docxxml::fail("标记过长", m_offset + pos);
                break;
            }
            markup(b + pos, end - pos, m_offset + pos);
            pos = end;
        }
        return pos;
    }

    // The end of the markup at `pos` (after its last byte), or -1 when more bytes are
    // needed.
    qsizetype markupEnd(const char *b, qsizetype pos, qsizetype n, bool last)
    {
        const qsizetype have = n - pos;
        const auto need = [&]() -> qsizetype {
            if (last) docxxml::fail("文档不完整", m_offset + pos);
            return -1;
        };
        const auto find = [&](const char *what, qsizetype from) -> qsizetype {
            const QByteArrayView rest(b + from, n - from);
            const qsizetype at = rest.indexOf(QByteArrayView(what));
            return at < 0 ? need() : from + at + qsizetype(std::strlen(what));
        };
        if (have < 2) return need();
        const char second = b[pos + 1];
        if (second == '!') {
            static const char comment[] = "<!--";
            static const char cdata[] = "<![CDATA[";
            const QByteArrayView start(b + pos, std::min<qsizetype>(have, 9));
            if (start.startsWith(QByteArrayView(comment))) return find("-->", pos + 4);
            if (start.startsWith(QByteArrayView(cdata))) return find("]]>", pos + 9);
            if (QByteArrayView(comment).startsWith(start) || QByteArrayView(cdata).startsWith(start)) return need();
            docxxml::fail("不支持文档类型声明", m_offset + pos);
        }
        if (second == '?') return find("?>", pos + 2);
        char quote = 0;
        for (qsizetype i = pos + 1; i < n; ++i) {
            const char c = b[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
                else if (c == '<')
                    docxxml::fail("属性值中有<", m_offset + i);
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return i + 1;
            } else if (c == '<') {
                docxxml::fail("标记中有<", m_offset + i);
            }
        }
        return need();
    }

    void markup(const char *p, qsizetype size, qint64 offset)
    {
        m_afterCr = false;
        const QByteArrayView token(p, size);
        if (token.startsWith("<!--")) return;
        if (token.startsWith("<![CDATA[")) return characterData(p + 9, size - 12, offset + 9, true);
        if (token.startsWith("<?")) {
            if (size < 4) docxxml::fail("处理指令无效", offset);
            return;
        }
        if (token.startsWith("</")) return endTag(token.sliced(2, size - 3), offset);
        const bool selfClosing = size >= 3 && p[size - 2] == '/';
        const QByteArrayView inner = token.sliced(1, size - (selfClosing ? 3 : 2));
        qsizetype nameEnd = 0;
        while (nameEnd < inner.size() && !docxxml::isSpace(inner[nameEnd])) ++nameEnd;
        const QByteArrayView name = inner.first(nameEnd);
        if (name.isEmpty() || name.contains('=') || name.contains('"') || name.contains('\''))
            docxxml::fail("元素名无效", offset);
        if (m_names.isEmpty() && m_rootSeen) docxxml::fail("多个根元素", offset);
        const DocxXmlTag tag(name, inner.sliced(nameEnd), offset);
        tag.validate();
        m_rootSeen = true;
        if (m_nameStarts.size() >= docxxml::kMaxDepth) docxxml::fail("元素嵌套过深", offset);
        m_nameStarts.append(m_names.size());
        m_names.append(name);
        m_handler.startElement(docxLocalName(name), tag);
        if (selfClosing) popElement();
    }

    void endTag(QByteArrayView body, qint64 offset)
    {
        qsizetype nameEnd = 0;
        while (nameEnd < body.size() && !docxxml::isSpace(body[nameEnd])) ++nameEnd;
        if (!docxxml::isBlankBytes(body.data() + nameEnd, body.size() - nameEnd)) docxxml::fail("结束标记无效", offset);
        if (m_nameStarts.isEmpty()) docxxml::fail("多余的结束标记", offset);
        const QByteArrayView open = QByteArrayView(m_names).sliced(m_nameStarts.last());
        if (open != body.first(nameEnd)) docxxml::fail("结束标记与开始标记不符", offset);
        popElement();
    }

    void popElement()
    {
        m_names.truncate(m_nameStarts.takeLast());
        m_handler.endElement();
    }

    void characterData(const char *p, qsizetype size, qint64 offset, bool cdata)
    {
        if (m_names.isEmpty()) {
            if (cdata || !docxxml::isBlankBytes(p, size)) docxxml::fail("根元素外有文字", offset);
            return;
        }
        if (!m_handler.wantsText()) {
            m_afterCr = false;
            return;
        }
        m_text.clear();
        if (cdata)
            docxxml::appendUtf8(m_text, p, size, m_afterCr);
        else
            docxxml::appendCharacterData(m_text, p, size, m_afterCr, offset);
        if (!m_text.isEmpty()) m_handler.text(m_text);
    }

    Handler &m_handler;
    QByteArray m_pending;
    qint64 m_offset = 0;
    // The qualified names of the open elements, one after another.
    QByteArray m_names;
    QList<qsizetype> m_nameStarts;
    bool m_started = false;
    bool m_rootSeen = false;
    bool m_afterCr = false;
    QString m_text;
};
