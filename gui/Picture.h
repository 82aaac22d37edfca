// A screen's background picture, stretched over its box. The picture is decoded and scaled once
// for each size it is shown at, and the scaled copy is kept, so that a screen opened again
// paints at once instead of decoding and scaling its JPEG anew.
#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

namespace gui {

class Picture : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString source READ source WRITE setSource)
public:
    explicit Picture(QWidget* parent = nullptr);

    QString source() const { return source_; }
    void setSource(const QString& source);

    // What the widget painted last: the cached copy at its size, or null before its first paint.
    const QPixmap& shownPixmap() const { return shown_; }

    // The picture scaled to that size in device pixels: from the cache when it was made before,
    // otherwise decoded, scaled and put there. Null when the source cannot be read.
    static QPixmap scaled(const QString& source, QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString source_;
    // What this widget last painted; keeps its copy alive even when the cache drops it.
    QPixmap shown_;
};

} // namespace gui
