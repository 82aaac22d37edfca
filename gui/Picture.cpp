/*
 * Paints a picture stretched to the widget's size in device pixels, through the shared pixmap
 * cache keyed by source and size. paintEvent rescales only when that size changes or setSource
 * cleared the painted copy; an unreadable picture leaves the window colour.
 */
#include "gui/Picture.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>

namespace gui {

namespace {

// Source and size both key the entry, so each size caches apart.
QString cacheKey(const QString& source, QSize size)
{
    return QStringLiteral("gui::Picture %1 %2x%3").arg(source).arg(size.width()).arg(size.height());
}

} // namespace

Picture::Picture(QWidget* parent) : QWidget(parent)
{
    // The picture covers its whole box: nothing under it needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Picture::setSource(const QString& source)
{
    if (source == source_)
        return;
    source_ = source;
    shown_ = QPixmap();
    update();
}

QPixmap Picture::scaled(const QString& source, QSize size)
{
    const QString key = cacheKey(source, size);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    QImageReader reader(source);
    QImage image = reader.read();
    // An unreadable picture caches nothing: each later paint reads the file again.
    if (image.isNull() || size.isEmpty())
        return {};
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    pixmap = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void Picture::paintEvent(QPaintEvent* /*event*/)
{
    const qreal ratio = devicePixelRatioF();
    // At ratio 2, a 300x200 widget asks for 600x400 device pixels.
    const QSize devicePixels = (QSizeF(size()) * ratio).toSize();
    if (shown_.isNull() || shown_.size() != devicePixels) {
        shown_ = scaled(source_, devicePixels);
        shown_.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    if (shown_.isNull()) {
        painter.fillRect(rect(), palette().window());
        return;
    }
    painter.drawPixmap(0, 0, shown_);
}

} // namespace gui
