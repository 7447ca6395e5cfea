/*
 * Draws an SVG text as a one-colour icon. The static painter trims the text, looks up a parsed
 * renderer in a process-wide cache, renders into an off-screen image and recolours it there before
 * copying it to the target. A cache miss first rewrites the XML token by token, and the renderer
 * is built from that rewritten text alone. The widget holds a text and a tint and hands both to
 * the same painter.
 */
#include "pages/youth/kit/youth_svg_icon.h"

#include <QCryptographicHash>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <memory>

namespace {

struct SvgCache {
    // Keyed by a digest of the text; a null renderer stands for text that draws nothing.
    QHash<QByteArray, std::shared_ptr<QSvgRenderer>> renderers;
    int parses = 0;
};

SvgCache &svgCache()
{
    static SvgCache cache;
    return cache;
}

bool isLinkAttribute(const QXmlStreamAttribute &attribute)
{
    // name() is the local name, so a plain href and a prefixed xlink:href both match.
    return attribute.name() == QLatin1String("href");
}

std::shared_ptr<QSvgRenderer> rendererFor(const QString &svg)
{
    SvgCache &cache = svgCache();
    const QByteArray key = QCryptographicHash::hash(svg.toUtf8(), QCryptographicHash::Sha1);
    const auto found = cache.renderers.constFind(key);
    if (found != cache.renderers.constEnd()) return *found;
    ++cache.parses;
    std::shared_ptr<QSvgRenderer> renderer;
    const QByteArray clean = YouthSvgIcon::sanitize(svg);
    if (!clean.isEmpty()) {
        renderer = std::make_shared<QSvgRenderer>(clean);
        if (!renderer->isValid()) renderer.reset();
    }
    // The icons of one home are few; a long session with many homes stays bounded.
    if (cache.renderers.size() >= 512) cache.renderers.clear();
    // A failed text is stored too, as null, so a bad icon is not parsed again on each repaint.
    // Callers hold a shared_ptr, so clearing the map leaves a renderer in use alive.
    cache.renderers.insert(key, renderer);
    return renderer;
}

} // namespace

YouthSvgIcon::YouthSvgIcon(QString svg, int size, QColor tint, QWidget *parent)
    : QWidget(parent), m_svg(std::move(svg)), m_tint(tint)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_drawable = isDrawable(m_svg);
    if (!m_drawable) hide();
}

void YouthSvgIcon::setTint(QColor tint)
{
    if (m_tint == tint) return;
    m_tint = tint;
    update();
}

bool YouthSvgIcon::isDrawable(const QString &svg)
{
    // Tests the length only; text that is not XML passes here and is turned away in paint() by its
    // null renderer.
    const qsizetype length = svg.trimmed().size();
    return length >= 1 && length <= kMaxLength;
}

QByteArray YouthSvgIcon::sanitize(const QString &svg)
{
    QXmlStreamReader reader(svg.trimmed());
    QByteArray out;
    QXmlStreamWriter writer(&out);
    int skipDepth = 0;
    bool wroteRoot = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // Counts open elements inside a dropped image: with one child the depth goes 1, 2, 1, 0,
        // and copying resumes after the image's own end tag.
        if (skipDepth > 0) {
            if (token == QXmlStreamReader::StartElement) ++skipDepth;
            else if (token == QXmlStreamReader::EndElement) --skipDepth;
            continue;
        }
        switch (token) {
        case QXmlStreamReader::StartElement: {
            if (reader.name() == QLatin1String("image")) {
                skipDepth = 1;
                break;
            }
            wroteRoot = true;
            writer.writeStartElement(reader.qualifiedName().toString());
            // The reader reports namespace declarations apart from attributes; unless they are
            // written back, a prefix such as xlink would be undeclared in the output.
            for (const QXmlStreamNamespaceDeclaration &ns : reader.namespaceDeclarations()) {
                const QString prefix = ns.prefix().toString();
                writer.writeAttribute(prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix,
                                      ns.namespaceUri().toString());
            }
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                if (isLinkAttribute(attribute) && !attribute.value().trimmed().startsWith(QLatin1Char('#'))) continue;
                writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            writer.writeCharacters(reader.text().toString());
            break;
        // Declarations, entity definitions, comments and processing instructions are
        // not needed to draw an icon.
        default:
            break;
        }
    }
    // A text that breaks off midway gives nothing rather than half an icon.
    if (reader.hasError() || !wroteRoot) return {};
    return out;
}

void YouthSvgIcon::paint(QPainter &p, const QRectF &box, const QString &svg, const QColor &tint)
{
    if (!isDrawable(svg) || box.isEmpty()) return;
    const std::shared_ptr<QSvgRenderer> renderer = rendererFor(svg.trimmed());
    if (!renderer) return;
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // A 20 x 20 box at ratio 2 gets 40 x 40 pixels; the ratio set below keeps the drawing in
    // logical units.
    QImage image((box.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter ip(&image);
        renderer->render(&ip, QRectF(QPointF(0, 0), box.size()));
        // SourceIn keeps the drawn alpha and replaces the colour. It needs this separate
        // transparent image: on the target it would recolour the background too.
        ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
        ip.fillRect(QRectF(QPointF(0, 0), box.size()), tint);
    }
    p.drawImage(box.topLeft(), image);
}

int YouthSvgIcon::parseCount()
{
    return svgCache().parses;
}

void YouthSvgIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QRectF(rect()), m_svg, m_tint);
}
