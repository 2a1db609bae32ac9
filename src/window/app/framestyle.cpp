#include "app/framestyle.h"

#include <QImage>
#include <QPainter>
#include <QStyleOption>

namespace brevanta::window {

namespace {

// The outline's pixels are far more opaque than the shade inside it.
constexpr int kOutlineAlpha = 48;

} // namespace

// Draws group box frames into a transparent layer and erases every pixel fainter than
// kOutlineAlpha, so the outline stays and the faint shade inside it goes. Every other primitive,
// and an empty frame, is drawn by the base style unchanged.
void FrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    // An empty rectangle would give a null layer, so it goes to the base style.
    if (element != PE_FrameGroupBox || option->rect.isEmpty()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const qreal ratio = painter->device()->devicePixelRatioF();
    // The layer is sized in device pixels so the outline stays sharp when the screen scales.
    QImage layer(option->rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter onLayer(&layer);
        // Moving the origin to the frame's top-left makes the base style's drawing at option->rect
        // land at 0,0 of the layer.
        onLayer.translate(-option->rect.topLeft());
        QProxyStyle::drawPrimitive(element, option, &onLayer, widget);
    }
    for (int y = 0; y < layer.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(layer.scanLine(y));
        for (int x = 0; x < layer.width(); ++x) {
            // Example: a shade pixel with alpha 20 becomes fully transparent, while an outline
            // pixel with alpha 200 stays as it is.
            if (qAlpha(line[x]) < kOutlineAlpha)
                line[x] = 0;
        }
    }
    painter->drawImage(option->rect.topLeft(), layer);
}

} // namespace brevanta::window
