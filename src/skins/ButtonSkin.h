#pragma once
// The client's own button looks, drawn as stacks of layers over a button: `mob_button`, the
// plain button, and `DropDownListButton`, the opener of a drop-down list.
//
//   skins::mob_button::apply(button);                          // the standard face
//   skins::mob_button::apply(button, {.fillTop = blue, .fillBottom = blue, .label = Qt::white});
//   skins::DropDownListButton::apply(opener);
//
// A look follows its button's state (idle, hovered, pressed, disabled) and three properties
// of the button: "cornerRadius" (int; read on every layout pass), "chromeColor" (a tint over
// the layers) and "symbolColor" (the drop-down arrow's colour, never tinted).

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

namespace skins {

enum class ButtonState { Idle, Hovered, Pressed, Disabled };

struct GradientEntry
{
    QColor color;
    qreal alpha = 1.0;
};

struct Layer
{
    enum class Paint { Fill, Stroke, Arrow, Label };
    QString name;
    Paint paint = Paint::Fill;
    QList<GradientEntry> entries; // a vertical gradient, top to bottom
    QMarginsF inset;              // from the button's edges
    qreal radius = 0;             // horizontal corner radius
    bool tinted = true;           // takes the chrome colour
};

// What a screen chooses of a look: the idle colours of its face and label.
struct ButtonLayout
{
    QColor fillTop = QColor(QRgb(0xFFFFFF));
    QColor fillBottom = QColor(QRgb(0xD8D8D8));
    QColor label = QColor(QRgb(0x1F2A3D));
    QColor border = QColor(QRgb(0x000000));
};

class ButtonSkin : public QObject
{
    Q_OBJECT
public:
    ~ButtonSkin() override;

    QAbstractButton *host() const { return m_host; }
    ButtonState state() const;
    // The layers of the current state, bottom to top, with the radius of the last layout pass.
    QList<Layer> layers() const { return withRadius(stack(state())); }
    // The opacity at which the whole look is drawn.
    virtual qreal opacity(ButtonState state) const = 0;
    virtual Qt::Alignment labelAlignment(ButtonState state) const = 0;
    // The layers of a state as the look's layout gives them (the radius of the layout).
    virtual QList<Layer> stack(ButtonState state) const = 0;
    virtual QSize minimumSize() const { return QSize(21, 21); }
    int rememberedRadius() const { return m_remembered; }

    // Reads the host's corner radius style and applies it when it changed.
    void layoutPass();
    // The skin attached to a button, if any.
    static ButtonSkin *of(const QAbstractButton *button);

protected:
    ButtonSkin(QAbstractButton *host, int initialRadius, const ButtonLayout &layout);
    bool eventFilter(QObject *watched, QEvent *event) override;
    virtual void paint();
    ButtonLayout m_layout;

private:
    QList<Layer> withRadius(QList<Layer> layers) const;

    QPointer<QAbstractButton> m_host;
    int m_remembered;
    bool m_radiusApplied = false; // the style's radius replaced the layout's
    bool m_hovered = false;
};

class mob_button : public ButtonSkin
{
    Q_OBJECT
public:
    static mob_button *apply(QAbstractButton *button, const ButtonLayout &layout = ButtonLayout());
    static inline const QColor activeFace = QColor(QRgb(0x5571B0));

    qreal opacity(ButtonState state) const override;
    Qt::Alignment labelAlignment(ButtonState) const override { return Qt::AlignCenter; }
    QList<Layer> stack(ButtonState state) const override;

private:
    using ButtonSkin::ButtonSkin;
};

class DropDownListButton : public ButtonSkin
{
    Q_OBJECT
public:
    static DropDownListButton *apply(QAbstractButton *button, const ButtonLayout &layout = ButtonLayout());

    qreal opacity(ButtonState) const override { return 1.0; }
    Qt::Alignment labelAlignment(ButtonState state) const override;
    QList<Layer> stack(ButtonState state) const override;

private:
    using ButtonSkin::ButtonSkin;
};

} // namespace skins
