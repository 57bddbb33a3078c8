/*
 * Paints a blurred, single-colour copy of the source beneath the source itself. draw runs the
 * source through a colorize and then a blur effect, each rendered offscreen by
 * applyEffectToPixmap. The margin in _extent follows the blur radius and is shared by
 * boundingRectFor and draw, so the announced area and the painted glow agree.
 */
#include "qgraphicsgloweffect.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPoint>

#include <cmath>

QGraphicsGlowEffect::QGraphicsGlowEffect(QObject* parent) : QGraphicsEffect(parent) {}

void QGraphicsGlowEffect::setBlurRadius(qreal value)
{
    _blurRadius = value;
    // Rounded up so that the margin holds the whole radius: 4.2 gives 5.
    _extent = int(std::ceil(value));
    updateBoundingRect();
}

QRectF QGraphicsGlowEffect::boundingRectFor(const QRectF& rect) const
{
    return QRect(int(rect.left() - _extent), int(rect.top() - _extent),
                 int(rect.width() + 2 * _extent), int(rect.height() + 2 * _extent));
}

void QGraphicsGlowEffect::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap source =
        sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);

    auto* colorize = new QGraphicsColorizeEffect;
    colorize->setColor(_color);
    colorize->setStrength(1.0);
    const QPixmap coloured = applyEffectToPixmap(source, colorize, 0);

    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(_blurRadius);
    const QPixmap glow = applyEffectToPixmap(coloured, blur, _extent);

    // The glow canvas starts _extent further left and up than the source, hence the shifted
    // offset. Each pass thickens the translucent glow; a strength of 0 paints none.
    for (int i = 0; i < _strength; ++i)
        painter->drawPixmap(offset - QPoint(_extent, _extent), glow);
    // Last: painting on this painter after the source has been drawn crashes.
    drawSource(painter);
}

QPixmap QGraphicsGlowEffect::applyEffectToPixmap(QPixmap src, QGraphicsEffect* effect, int extent)
{
    if (src.isNull()) {
        // No item will take the effect over on this path, so it is deleted here.
        delete effect;
        return QPixmap();
    }
    if (!effect)
        return src;
    QGraphicsScene scene;
    auto* item = new QGraphicsPixmapItem;
    item->setPixmap(src);
    // The item now owns the effect and the scene will own the item, so both go with the scene.
    item->setGraphicsEffect(effect);
    scene.addItem(item);

    QPixmap result(src.size() + QSize(2 * extent, 2 * extent));
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        // Starting at -extent puts the item in the middle: a 20 by 10 source with extent 5 lands
        // at (5, 5) on a 30 by 20 canvas.
        scene.render(&painter, QRectF(), QRectF(-extent, -extent, result.width(), result.height()),
                     Qt::KeepAspectRatio);
    }
    return result;
}
