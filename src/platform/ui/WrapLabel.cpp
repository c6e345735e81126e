/*
 * Measures and paints wrapped plain text with one routine, layoutText(): heightForWidth() and
 * through it sizeHint() use only the height it returns, while paintEvent() also takes the laid-out
 * lines and draws them.
 */
#include "platform/ui/WrapLabel.h"

#include <QPainter>
#include <QtMath>
#include <QTextLayout>

namespace platform::ui {

WrapLabel::WrapLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    setSizePolicy(p);
}

int WrapLabel::frameExtra() const
{
    return 2 * margin() + 2 * frameWidth();
}

// With out set, the caller owns the layouts appended to it and must delete them, as paintEvent()
// does; with null they are deleted here.
qreal WrapLabel::layoutText(int width, QList<QTextLayout *> *out) const
{
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The width can be negative: a label 5 wide with a margin of 4 leaves -3, which is laid out as
    // 1.
    const qreal lineWidth = qMax(1, width);
    const QFontMetricsF fm(font());
    qreal y = 0;
    const QStringList paragraphs = text().split(QLatin1Char('\n'));
    for (const QString &paragraph : paragraphs) {
        auto *layout = new QTextLayout(paragraph, font());
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(lineWidth);
            // y runs on across paragraphs, so each layout holds its own offset and all are drawn
            // from the same origin.
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
        if (out)
            out->append(layout);
        else
            delete layout;
    }
    // Empty text still splits into one empty paragraph, whose line has a height, so it is given 0
    // here.
    return text().isEmpty() ? 0 : qMax(y, fm.height());
}

int WrapLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int inner = width - frameExtra() - m.left() - m.right();
    // Rounded up so that a fraction of a pixel does not cut the last line. Without a frame or
    // contents margins, a margin of 4 and a width of 200 lay the text out in 192; 47.2 of text
    // then gives 48 + 8 = 56.
    return qCeil(layoutText(inner, nullptr)) + frameExtra() + m.top() + m.bottom();
}

QSize WrapLabel::sizeHint() const
{
    // As wide as the longest paragraph on one line (the layout gives what there is).
    const QFontMetrics fm(font());
    int widest = 0;
    for (const QString &paragraph : text().split(QLatin1Char('\n')))
        widest = qMax(widest, fm.horizontalAdvance(paragraph));
    const QMargins m = contentsMargins();
    const int w = widest + frameExtra() + m.left() + m.right();
    return {w, heightForWidth(w)};
}

QSize WrapLabel::minimumSizeHint() const
{
    // One character's width: the text wraps into whatever width the layout has.
    const QMargins m = contentsMargins();
    const int w = QFontMetrics(font()).averageCharWidth() + frameExtra() + m.left() + m.right();
    // One line's height is only the floor; the height of the wrapped text comes from
    // heightForWidth().
    return {w, QFontMetrics(font()).height() + frameExtra() + m.top() + m.bottom()};
}

void WrapLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QList<QTextLayout *> layouts;
    const qreal height = layoutText(r.width(), &layouts);
    // For 48 of text in a height of 60, centring moves the top down by 6 and bottom alignment by
    // 12. Text taller than the label gives a negative shift, so centred text loses both its ends
    // and bottom-aligned text its start.
    qreal top = r.top();
    if (alignment() & Qt::AlignVCenter)
        top += (r.height() - height) / 2;
    else if (alignment() & Qt::AlignBottom)
        top += r.height() - height;
    painter.setPen(palette().color(foregroundRole()));
    for (QTextLayout *layout : layouts) {
        layout->draw(&painter, QPointF(r.left(), top));
        delete layout;
    }
}

} // namespace platform::ui
