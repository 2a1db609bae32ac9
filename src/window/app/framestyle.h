#pragma once

#include <QProxyStyle>

namespace brevanta::window {

// The frames as designed: the style's outline on whatever lies behind them, without the faint
// shade some styles lay inside a frame (Fusion's is #FCFCFC on white, darker when nested).
class FrameStyle final : public QProxyStyle
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrameStyle)

public:
    FrameStyle() = default;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};

} // namespace brevanta::window
