/*
 * Replaces the painting of a QAbstractButton with a stack of gradient layers chosen by the
 * button's state. A skin is a child of its host and filters its events: hover events update
 * m_hovered and ask for a repaint, and a paint event is answered by paint() in place of the host's
 * own drawing. The two looks differ in their stack(), which lists layers from bottom to top;
 * colours and corner radius can be overridden by dynamic properties on the host. apply() removes
 * an earlier skin before it puts on the new one.
 */
#include "skins/ButtonSkin.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariant>

namespace skins {

namespace {

// The host property that points to its skin: set by the constructor, read by of(), cleared by the
// destructor.
const char skinProperty[] = "vemoraButtonSkin";

// Multiplies channel by channel: white chrome changes nothing, and a chrome channel of 128 turns
// 200 into 200 * 128 / 255 = 100. The result is opaque; paint() sets the alpha afterwards.
QColor tint(const QColor &c, const QColor &chrome)
{
    return QColor(c.red() * chrome.red() / 255, c.green() * chrome.green() / 255, c.blue() * chrome.blue() / 255);
}

Layer layer(const QString &name, Layer::Paint paint, QList<GradientEntry> entries, qreal inset, qreal radius,
            bool tinted = true)
{
    Layer l;
    l.name = name;
    l.paint = paint;
    l.entries = std::move(entries);
    l.inset = QMarginsF(inset, inset, inset, inset);
    l.radius = radius;
    l.tinted = tinted;
    return l;
}

// The pointer goes into the list and holds only until layers are added or removed. The stacks use
// it without a null test, so the name asked for must be in the list.
Layer *find(QList<Layer> &layers, const QString &name)
{
    for (Layer &l : layers)
        if (l.name == name)
            return &l;
    return nullptr;
}

const QColor white(QRgb(0xFFFFFF));
// The drop-down opener's arrow sits in a column this wide at the right, after a separator.
constexpr qreal arrowZone = 24;
const QColor black(QRgb(0x000000));

} // namespace

ButtonSkin::ButtonSkin(QAbstractButton *host, int initialRadius, const ButtonLayout &layout)
    : QObject(host), m_layout(layout), m_host(host), m_remembered(initialRadius)
{
    host->setProperty(skinProperty, QVariant::fromValue<QObject *>(this));
    // Without this attribute the host gets no HoverEnter and HoverLeave events.
    host->setAttribute(Qt::WA_Hover);
    host->installEventFilter(this);
    host->update();
}

ButtonSkin::~ButtonSkin()
{
    // A host that is itself going (its children are deleted from ~QWidget) is no button any
    // more: it is not touched, nor reached through m_host.
    auto *host = qobject_cast<QAbstractButton *>(parent());
    if (host && host == m_host.data()) {
        host->removeEventFilter(this);
        // An invalid variant removes the property, so of() gives null from here on.
        host->setProperty(skinProperty, QVariant());
    }
}

ButtonSkin *ButtonSkin::of(const QAbstractButton *button)
{
    return button ? qobject_cast<ButtonSkin *>(button->property(skinProperty).value<QObject *>()) : nullptr;
}

// The order of the tests is the precedence: disabled beats pressed, and pressed beats hovered.
// Without a host the state is Disabled.
ButtonState ButtonSkin::state() const
{
    if (!m_host || !m_host->isEnabled())
        return ButtonState::Disabled;
    if (m_host->isDown())
        return ButtonState::Pressed;
    // underMouse() covers a skin put on while the pointer already rests on the button, when no
    // enter event has been seen.
    if (m_hovered || m_host->underMouse())
        return ButtonState::Hovered;
    return ButtonState::Idle;
}

// Picks up the host's cornerRadius, but only once it differs from the remembered value. A skin
// that starts with 3 ignores a property of 3 and keeps the layers' own radius; 8 applies 8, and
// going back to 3 then applies 3, because m_radiusApplied stays set.
void ButtonSkin::layoutPass()
{
    if (!m_host)
        return;
    const QVariant style = m_host->property("cornerRadius");
    if (!style.isValid())
        return;
    const int radius = style.toInt();
    if (radius != m_remembered) {
        m_remembered = radius;
        m_radiusApplied = true;
    }
}

QList<Layer> ButtonSkin::withRadius(QList<Layer> layers) const
{
    // Label and arrow have no corners, and the separator named "rect" keeps its square ones.
    if (m_radiusApplied)
        for (Layer &l : layers)
            if (l.paint != Layer::Paint::Label && l.paint != Layer::Paint::Arrow && l.name != QLatin1String("rect"))
                l.radius = m_remembered;
    return layers;
}

bool ButtonSkin::eventFilter(QObject *watched, QEvent *event)
{
    // The host is the parent; one in its destructor is no button any more and its last
    // events (the focus it gives up) are left alone.
    if (watched == parent() && qobject_cast<QAbstractButton *>(watched)) {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::HoverEnter:
            m_hovered = true;
            m_host->update();
            break;
        case QEvent::Leave:
        case QEvent::HoverLeave:
            m_hovered = false;
            m_host->update();
            break;
        case QEvent::Resize:
        case QEvent::LayoutRequest:
            layoutPass();
            break;
        case QEvent::Paint:
            // The property can change without a resize, so it is read again before each paint.
            layoutPass();
            paint();
            // Consuming the event keeps the host from painting its own look over the skin.
            return true;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ButtonSkin::paint()
{
    // The layers are drawn into a picture of their own, which goes onto the button at the
    // look's opacity as one.
    const ButtonState s = state();
    const qreal dpr = m_host->devicePixelRatioF();
    // Sized in device pixels, 200 by 60 for a 100 by 30 button at ratio 2; the ratio set on the
    // picture lets the drawing below stay in logical units.
    QImage picture((QSizeF(m_host->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    // A new QImage holds undefined pixels, so it is cleared before anything is blended onto it.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // An unset or invalid colour falls back to white, which leaves tinted layers as they are.
    const QColor chrome = m_host->property("chromeColor").value<QColor>().isValid()
        ? m_host->property("chromeColor").value<QColor>()
        : white;
    const QColor symbol = m_host->property("symbolColor").value<QColor>().isValid()
        ? m_host->property("symbolColor").value<QColor>()
        : black;
    const QRectF bounds = QRectF(m_host->rect());
    // Later layers cover earlier ones. On a 100 by 30 button the separator stands at x = 100 - 24
    // = 76 and runs from y = 4 to 26; below a height of 8 it shrinks to nothing.
    for (const Layer &l : layers()) {
        // The unnamed rectangle of the drop-down opener is the separator before its arrow.
        const QRectF r = l.name == QLatin1String("rect")
            ? QRectF(bounds.right() - arrowZone, bounds.top() + 4, 1, qMax<qreal>(0, bounds.height() - 8))
            : bounds.marginsRemoved(l.inset);
        // Entries are spread evenly from top to bottom.
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        for (int i = 0; i < l.entries.size(); ++i) {
            QColor c = l.paint == Layer::Paint::Arrow ? symbol
                : l.tinted                            ? tint(l.entries[i].color, chrome)
                                                      : l.entries[i].color;
            // Set after the colour is chosen, since tint() returns an opaque colour.
            c.setAlphaF(float(l.entries[i].alpha));
            // Three entries land at 0, 0.5 and 1; a single one is placed at 0, which avoids
            // dividing by zero.
            g.setColorAt(l.entries.size() == 1 ? 0.0 : qreal(i) / (l.entries.size() - 1), c);
        }
        switch (l.paint) {
        case Layer::Paint::Fill:
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(r, l.radius, l.radius);
            break;
        case Layer::Paint::Stroke:
            p.setPen(QPen(QBrush(g), 1.0));
            p.setBrush(Qt::NoBrush);
            // A pen of width 1 is centred on its path, so moving the path in by half a unit keeps
            // the line inside r.
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), l.radius, l.radius);
            break;
        case Layer::Paint::Arrow: {
            // At a height of 30 the side is min(8, 10) = 8; with a width of 100 the triangle runs
            // from (84, 13) to (92, 13) with its tip near (88, 17.7). Lower buttons get a smaller
            // arrow.
            const qreal side = qMin<qreal>(8, r.height() / 3);
            const QPointF c(r.right() - arrowZone / 2, r.center().y());
            QPainterPath arrow;
            arrow.moveTo(c.x() - side / 2, c.y() - side / 4);
            arrow.lineTo(c.x() + side / 2, c.y() - side / 4);
            arrow.lineTo(c.x(), c.y() + side / 3);
            arrow.closeSubpath();
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawPath(arrow);
            break;
        }
        case Layer::Paint::Label: {
            // Text uses the first entry's plain colour, without gradient, tint or alpha; value(0)
            // yields a default entry if the list is empty.
            QColor c = l.entries.value(0).color;
            p.setPen(c);
            p.setFont(m_host->font());
            // A caption longer than the button is elided, never widening it.
            p.drawText(r, int(labelAlignment(s) | Qt::AlignVCenter) | Qt::TextSingleLine,
                       p.fontMetrics().elidedText(m_host->text(), Qt::ElideRight, int(r.width())));
            break;
        }
        }
    }
    // Drawing on the picture must be closed before it is used as a source.
    p.end();
    QPainter out(m_host);
    // Applied once to the finished picture; on each layer separately, 0.5 would let the lower
    // layers show through.
    out.setOpacity(opacity(s));
    out.drawImage(QPointF(0, 0), picture);
}

mob_button *mob_button::apply(QAbstractButton *button, const ButtonLayout &layout)
{
    // The old skin goes first: its destructor clears the host property, which would wipe out the
    // entry of a skin created before it.
    delete ButtonSkin::of(button);
    auto *skin = new mob_button(button, 3, layout);
    // Takes the larger value in each dimension, so a bigger minimum set on the button survives.
    button->setMinimumSize(button->minimumSize().expandedTo(skin->minimumSize()));
    return skin;
}

qreal mob_button::opacity(ButtonState state) const
{
    return state == ButtonState::Disabled ? 0.5 : 1.0;
}

QList<Layer> mob_button::stack(ButtonState state) const
{
    QList<Layer> layers{
        layer(QStringLiteral("fill"), Layer::Paint::Fill, {{m_layout.fillTop}, {m_layout.fillBottom}}, 1, 2),
        layer(QStringLiteral("lowlight"), Layer::Paint::Fill, {{black, 0.0}, {black, 0.0275}}, 1, 2),
        layer(QStringLiteral("highlight"), Layer::Paint::Stroke, {{white, 0.33}, {white, 0.0}}, 1, 2),
        layer(QStringLiteral("border"), Layer::Paint::Stroke, {{m_layout.border, 0.5625}, {m_layout.border, 0.75}}, 0, 2),
        layer(QStringLiteral("label"), Layer::Paint::Label, {{m_layout.label}}, 6, 0, false),
    };
    // Both ends get the same colour, which makes the face flat in place of the top-to-bottom
    // gradient.
    if (state == ButtonState::Hovered || state == ButtonState::Pressed)
        find(layers, QStringLiteral("fill"))->entries = {{activeFace}, {activeFace}};
    if (state == ButtonState::Pressed) {
        Layer *highlight = find(layers, QStringLiteral("highlight"));
        Layer *border = find(layers, QStringLiteral("border"));
        // Pressing evens out the top highlight from 0.33 and 0 to 0.1 throughout, and lightens the
        // border.
        highlight->entries[0].alpha = 0.1;
        highlight->entries[1].alpha = 0.1;
        border->entries[0].alpha = 0.4375;
        border->entries[1].alpha = 0.45;
    }
    return layers;
}

DropDownListButton *DropDownListButton::apply(QAbstractButton *button, const ButtonLayout &layout)
{
    delete ButtonSkin::of(button);
    // The starting radius of 2 matches the layers below, so a cornerRadius of 2 changes nothing.
    auto *skin = new DropDownListButton(button, 2, layout);
    button->setMinimumSize(button->minimumSize().expandedTo(skin->minimumSize()));
    return skin;
}

// Only the idle caption is centred; in the other states it moves to the left edge of its area.
Qt::Alignment DropDownListButton::labelAlignment(ButtonState state) const
{
    return state == ButtonState::Idle ? Qt::AlignHCenter : Qt::AlignLeft;
}

// Builds the layers common to all states, with edge strokes that depend on pressed, then adjusts
// them by state. The order of appending is the order of painting, so border, separator, arrow and
// caption come last.
QList<Layer> DropDownListButton::stack(ButtonState state) const
{
    const bool pressed = state == ButtonState::Pressed;
    QList<Layer> layers{
        layer(QStringLiteral("shadow"), Layer::Paint::Fill, {{black, 0.01}, {black, 0.07}}, 0, 2),
        layer(QStringLiteral("fill"), Layer::Paint::Fill, {{m_layout.fillTop}, {m_layout.fillBottom}}, 1, 2),
        layer(QStringLiteral("lowlight"), Layer::Paint::Fill, {{black, 0.0}, {black, 0.0627}}, 1, 2),
        layer(QStringLiteral("highlight"), Layer::Paint::Fill, {{white, 0.33}, {white, 0.33}, {white, 0.0}}, 1, 2),
    };
    // highlightStroke exists only when not pressed, so the Pressed case below must not look it up.
    if (pressed) {
        layers << layer(QStringLiteral("pressedStroke1"), Layer::Paint::Stroke, {{black, 0.25}, {black, 0.07}}, 1, 2)
               << layer(QStringLiteral("pressedStroke2"), Layer::Paint::Stroke, {{black, 0.09}, {black, 0.0}}, 2, 2);
    } else {
        layers << layer(QStringLiteral("highlightStroke"), Layer::Paint::Stroke, {{white, 0.8}, {white, 0.2}}, 1, 2);
    }
    // The name "rect" matters: paint() uses it to place the separator, and withRadius() to leave
    // it square.
    layers << layer(QStringLiteral("border"), Layer::Paint::Stroke, {{m_layout.border, 0.5625}, {m_layout.border, 0.75}}, 0, 2)
           << layer(QStringLiteral("rect"), Layer::Paint::Fill, {{black, 0.5625}, {black, 0.75}}, 0, 0)
           << layer(QStringLiteral("arrow"), Layer::Paint::Arrow, {{black}, {black}}, 0, 0, false)
           << layer(QStringLiteral("label"), Layer::Paint::Label, {{m_layout.label}}, 6, 0, false);
    // Keeps the caption clear of the arrow: on a width of 100 it runs from 6 to 76.
    find(layers, QStringLiteral("label"))->inset.setRight(arrowZone);
    switch (state) {
    case ButtonState::Hovered: {
        find(layers, QStringLiteral("fill"))->entries = {{QColor(QRgb(0xBBBDBD))}, {QColor(QRgb(0x9FA0A1))}};
        Layer *highlight = find(layers, QStringLiteral("highlight"));
        // Only the first two of three entries change; the last stays at 0, so the lower half still
        // fades out.
        highlight->entries[0].alpha = highlight->entries[1].alpha = 0.22;
        Layer *stroke = find(layers, QStringLiteral("highlightStroke"));
        stroke->entries[0].alpha = stroke->entries[1].alpha = 0.22;
        break;
    }
    case ButtonState::Pressed: {
        // The dark shadow turns into a light edge that grows from clear at the top to half white
        // at the bottom.
        find(layers, QStringLiteral("shadow"))->entries = {{white, 0.0}, {white, 0.5}};
        find(layers, QStringLiteral("fill"))->entries = {{QColor(QRgb(0xAAAAAA))}, {QColor(QRgb(0x929496))}};
        Layer *highlight = find(layers, QStringLiteral("highlight"));
        highlight->entries[0].alpha = highlight->entries[1].alpha = 0.12;
        // Border and separator share their alphas in every state, so both darken together here,
        // from 0.5625 and 0.75 to 0.6375 and 0.85.
        for (const QString &name : {QStringLiteral("border"), QStringLiteral("rect")}) {
            Layer *l = find(layers, name);
            l->entries[0].alpha = 0.6375;
            l->entries[1].alpha = 0.85;
        }
        break;
    }
    case ButtonState::Idle:
    case ButtonState::Disabled:
        break;
    }
    return layers;
}

} // namespace skins
