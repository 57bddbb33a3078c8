#ifndef QGRAPHICSGLOWEFFECT_H
#define QGRAPHICSGLOWEFFECT_H

#include <QColor>
#include <QGraphicsEffect>
#include <QPixmap>
#include <QRectF>

class QObject;
class QPainter;

// A soft glow around a widget: a copy of the widget in one colour, blurred
// and painted underneath it. Not cached: every repaint renders it anew.
class QGraphicsGlowEffect : public QGraphicsEffect
{
public:
    explicit QGraphicsGlowEffect(QObject* parent = nullptr);

    void setColor(QColor value) { _color = value; }
    void setStrength(int value) { _strength = value; }
    void setBlurRadius(qreal value);
    QColor color() const { return _color; }
    int strength() const { return _strength; }
    qreal blurRadius() const { return _blurRadius; }
    int extent() const { return _extent; }

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    friend class FeedbackTest;

    // src rendered through effect (which it takes over and deletes) onto a
    // transparent canvas enlarged by extent pixels on every side.
    static QPixmap applyEffectToPixmap(QPixmap src, QGraphicsEffect* effect, int extent);

    int _extent = 5;
    QColor _color = QColor(255, 255, 255);
    int _strength = 3;
    qreal _blurRadius = 5.0;
};

#endif // QGRAPHICSGLOWEFFECT_H
