#include "widgets/progressbar.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStyleOptionProgressBar>
#include <QStylePainter>

#include <algorithm>

namespace brevanta::window {

namespace {

// What a screen reader gets of the bar: the value in percent and, as the value's text, the text
// shown on the bar (what is being converted). The text is the description too, as some
// accessibility buses carry no text for a value.
class AccessibleProgressBar final : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit AccessibleProgressBar(ProgressBar *bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value || kind == QAccessible::Description)
            return bar()->text();
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant &) override {}
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    ProgressBar *bar() const { return static_cast<ProgressBar *>(widget()); }
};

QAccessibleInterface *accessibleProgressBar(const QString &className, QObject *object)
{
    if (className == QLatin1String(ProgressBar::staticMetaObject.className()))
        if (auto *bar = qobject_cast<ProgressBar *>(object))
            return new AccessibleProgressBar(bar);
    return nullptr;
}

// The text with its shortenable part cut in the middle until it fits the width, when it does not.
QString fittedText(const QString &text, const QFontMetrics &metrics, int width)
{
    // A text that fits even in the widest letters needs no measuring (shaping it costs as
    // much as painting it).
    if (text.size() * metrics.maxWidth() <= width || metrics.horizontalAdvance(text) <= width)
        return text;
    const ShortenablePart part = shortenablePart(text);
    const QString head = text.first(part.start);
    const QString tail = text.sliced(part.start + part.length);
    const int room = width - metrics.horizontalAdvance(head) - metrics.horizontalAdvance(tail);
    return head + metrics.elidedText(text.sliced(part.start, part.length), Qt::ElideMiddle, std::max(room, 0)) + tail;
}

} // namespace

ProgressBar::ProgressBar(QWidget *parent) : QProgressBar(parent)
{
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleProgressBar);
        return true;
    }();
    Q_UNUSED(accessible);
    setRange(0, 100);
    setValue(0);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    m_holdEnd.setSingleShot(true);
    connect(&m_holdEnd, &QTimer::timeout, this, &ProgressBar::endHold);
}

qint64 ProgressBar::paintWait() const
{
    return m_sincePaint.isValid() ? std::max<qint64>(0, kPaintInterval.count() - m_sincePaint.elapsed()) : 0;
}

void ProgressBar::paintSoon()
{
    // Held back, by this bar or by whoever disabled its updates: the paint that ends the hold
    // shows the latest.
    if (m_holding || !updatesEnabled())
        return;
    if (const qint64 wait = paintWait(); wait > 0) {
        m_holding = true;
        setUpdatesEnabled(false);
        m_holdEnd.start(int(wait));
    } else {
        update();
    }
}

void ProgressBar::endHold()
{
    m_holding = false;
    setUpdatesEnabled(true); // asks for the paint
}

void ProgressBar::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    paintSoon();
    if (QAccessible::isActive()) {
        QAccessibleEvent described(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
        QAccessibleValueChangeEvent valued(this, value());
        QAccessible::updateAccessibility(&valued);
    }
    emit textChanged(m_text);
}

QString ProgressBar::shownText() const
{
    // The text is drawn across the whole bar (the style's label rectangle can be the chunk's
    // alone, which shortened even "Progress Bar"), with a little room at either end so that it
    // does not touch the frame.
    const int width = contentsRect().width() - 2 * fontMetrics().averageCharWidth();
    if (width != m_shownWidth || m_text != m_shownFor || font() != m_shownFont) {
        m_shown = fittedText(m_text, fontMetrics(), width);
        m_shownFor = m_text;
        m_shownWidth = width;
        m_shownFont = font();
    }
    return m_shown;
}

void ProgressBar::paintEvent(QPaintEvent *)
{
    m_sincePaint.start();
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    initStyleOption(&option);
    option.text = shownText();
    painter.drawControl(QStyle::CE_ProgressBar, option);
}

void ProgressBar::setProgress(double value)
{
    const std::optional<int> held = heldProgressValue(value, minimum(), maximum());
    if (!held || *held == QProgressBar::value())
        return;
    if (m_holding || !updatesEnabled()) {
        setValue(*held);
        return;
    }
    // QProgressBar paints itself at once on a new value, and again for the text set next; held
    // back, the bar is painted once, with the text, when it paints next.
    setUpdatesEnabled(false);
    setValue(*held);
    if (const qint64 wait = paintWait(); wait > 0) {
        m_holding = true;
        m_holdEnd.start(int(wait));
    } else {
        setUpdatesEnabled(true);
    }
}

} // namespace brevanta::window
