/*
 * Builds the message panel and carries a message from the text area to the service. sendMessage
 * turns Send off, takes the text (in a reply, the part below the quote) and calls the service
 * through an AMFPhp of its own; messageSentHandler then either locks the text and raises Close, or
 * shows the error line and turns Send on again. The panel may be destroyed before this object, so
 * the constructor hooks its destruction to drop the pointers into it. Close and Connect leave as
 * events, and acting on them is up to the listener.
 */
#include "components/ExpandedIM.h"

#include "com/qiv/amfphp/AMFPhp.h"
#include "platform/core/Services.h"
#include "platform/ui/Density.h"
#include "skins/ButtonSkin.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>

namespace components {

using platform::Value;

namespace {

// QColor ignores the alpha byte of a QRgb, so these are opaque although that byte is 0; the
// panel's translucency comes from panelOpacity.
const QColor panelColour(QRgb(0x2B2A4A));
const QColor buttonTheme(QRgb(0x009DFF));
const QColor buttonText(QRgb(0x364a4e));
const QColor errorColour(QRgb(0xff513a));
constexpr qreal panelOpacity = 0.87;
constexpr int margin = 7;
constexpr int buttonHeight = 40;

QPushButton *button(QWidget *panel, const QString &id, const QString &caption)
{
    auto *b = new QPushButton(caption, panel);
    b->setObjectName(id);
    b->setProperty("cornerRadius", 0);
    b->setProperty("chromeColor", buttonTheme);
    QFont f = b->font();
    f.setFamily(QStringLiteral("Verdana"));
    f.setPixelSize(platform::ui::px(16));
    b->setFont(f);
    // The theme colour tints the standard face.
    skins::mob_button::apply(b, {.label = buttonText});
    b->setFixedHeight(buttonHeight);
    return b;
}

} // namespace

MyCanvas::MyCanvas(QWidget *parent) : platform::ui::DraggablePanel(parent)
{
    setObjectName(QStringLiteral("MyCanvas"));
    setFrameShape(QFrame::NoFrame);
    // The panel paints its own translucent face; what lies under it shows through.
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

void MyCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor face = panelColour;
    face.setAlphaF(panelOpacity);
    p.setBrush(face);
    p.setPen(QPen(panelColour.lighter(250), 1, Qt::SolidLine));
    // The half-pixel inset centres the 1-pixel pen on whole pixels, so the border stays sharp and
    // inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

ExpandedIM::ExpandedIM(int width, int height, int x, int y, const QString &oppoId, const QString &oppoName,
                       const QString &myId, const QString &message_wassent_txt, const QString &error_txt,
                       const QString &messages_button_send1, const QString &hon_clear, const QString &closeTxt,
                       const QString &messageBody, const QString &reply_txt, int type, const QString &conn_url,
                       QObject *parent)
    : QObject(parent), type(type), oppoId(oppoId), oppoName(oppoName), myId(myId), messageBody(messageBody),
      conn_url(conn_url), message_wassent_txt(message_wassent_txt), error_txt(error_txt),
      messages_button_send1(messages_button_send1), hon_clear(hon_clear), closeTxt(closeTxt), reply_txt(reply_txt)
{
    // Made without a parent, since the controller places it; until then only this object's
    // destructor deletes it.
    canvas = new MyCanvas;
    canvas->setGeometry(x, y, width, height);

    m_textArea = new QTextEdit(canvas);
    m_textArea->setObjectName(QStringLiteral("imTextArea"));
    m_textArea->setAcceptRichText(false);
    m_textArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textArea->setStyleSheet(QStringLiteral("QTextEdit { color: #2B2A4A; background: white; }"));
    QFont areaFont = m_textArea->font();
    areaFont.setPixelSize(platform::ui::px(19));
    m_textArea->setFont(areaFont);
    // The area ends 100 above the panel's bottom edge, 5 above the button row; a panel too low for
    // that gets height 0 instead of a negative one.
    m_textArea->setGeometry(margin, 15, width - 2 * margin, qMax(0, height - 15 - 100));
    if (type == 1) {
        m_textArea->setPlainText(QStringLiteral("<Message from ") + oppoName + QStringLiteral(">:\n\n") + messageBody
                                 + QLatin1Char('\n') + separator + QLatin1Char('\n'));
        // The caret goes below the separator, where parsetext looks for the reply.
        m_textArea->moveCursor(QTextCursor::End);
    }

    // Clear, Send and Connect share the row, spread over its width.
    m_clear = button(canvas, QStringLiteral("imClearButton"), hon_clear);
    m_send = button(canvas, QStringLiteral("imSendButton"), type == 1 ? reply_txt : messages_button_send1);
    m_connect = button(canvas, QStringLiteral("imConnectButton"), oppoName + QStringLiteral("  >>>"));
    const int rowWidth = width - 2 * margin;
    const int widths[] = {int(width / 3.4), int(width / 3.4), int(width / 2.75)};
    // At width 320 the buttons take 94, 94 and 116 of the row's 306, which leaves a gap of 1, so
    // they start at 7, 102 and 197 and end at 313. On narrow panels the gap stops at 0 and the
    // buttons touch.
    const int gap = qMax(0, (rowWidth - widths[0] - widths[1] - widths[2]) / 2);
    const int rowTop = height - 55 - buttonHeight;
    int left = margin;
    QPushButton *row[] = {m_clear, m_send, m_connect};
    for (int i = 0; i < 3; ++i) {
        row[i]->setGeometry(left, rowTop, widths[i], buttonHeight);
        left += widths[i] + gap;
    }
    m_close = button(canvas, QStringLiteral("imCloseButton"), closeTxt);
    m_close->setGeometry(margin, height - margin - buttonHeight, rowWidth, buttonHeight);

    // The signal fires only on a change, so the starting state is set by hand.
    m_send->setEnabled(m_sendBtnEnabled);
    connect(this, &ExpandedIM::sendBtnEnabledChanged, m_send, &QPushButton::setEnabled);
    connect(m_clear, &QPushButton::clicked, this, &ExpandedIM::clearTextArea);
    connect(m_send, &QPushButton::clicked, this, &ExpandedIM::sendMessage);
    connect(m_close, &QPushButton::clicked, this, &ExpandedIM::closeBtnHandler);
    // The constructor's parameter hides the member of the same name, so the member is named
    // through this; the click comes long after the parameter is gone.
    connect(m_connect, &QPushButton::clicked, this, [this] { raise(CustomClickEvent::CONNECT, Value(this->oppoId)); });
    // A panel that goes with its screen takes the send on its way and the error line's timer
    // with it.
    connect(canvas, &QObject::destroyed, this, [this] {
        if (m_sender)
            m_sender->close();
        // The panel may go when the timer service no longer exists, hence tryGet and the test.
        if (auto *timers = platform::Services::tryGet<platform::Timers>())
            timers->cancel(&errorMsgInt);
        m_textArea = nullptr;
        m_clear = m_send = m_connect = m_close = nullptr;
        m_label = nullptr;
    });
}

ExpandedIM::~ExpandedIM()
{
    if (auto *timers = platform::Services::tryGet<platform::Timers>())
        timers->cancel(&errorMsgInt);
    if (canvas) {
        // Keeps the destroyed handler from running during the delete below; the timer is already
        // cancelled.
        canvas->disconnect(this);
        delete canvas;
    }
}

QString ExpandedIM::parsetext(const QString &text)
{
    // With S as the separator, "aSbSc" gives "b", "aSb" gives "b" and "a" gives "a".
    const qsizetype first = text.indexOf(separator);
    if (first < 0)
        return text;
    const qsizetype start = first + separator.size();
    const qsizetype second = text.indexOf(separator, start);
    // What the member typed goes as typed: a backslash and an n stay two characters.
    return second < 0 ? text.mid(start) : text.mid(start, second - start);
}

void ExpandedIM::setSendBtnEnabled(bool on)
{
    if (m_sendBtnEnabled == on)
        return;
    m_sendBtnEnabled = on;
    emit sendBtnEnabledChanged(on);
}

void ExpandedIM::clearTextArea()
{
    // Clear is the way out of both locked states: the disabled text after a successful send, and
    // the disabled Send after an empty one. It also turns Send on while a request is still
    // pending.
    m_textArea->clear();
    m_textArea->setEnabled(true);
    setSendBtnEnabled(true);
}

void ExpandedIM::closeBtnHandler()
{
    raise(CustomClickEvent::CLOSE, Value(""));
}

void ExpandedIM::sendMessage()
{
    if (m_label)
        m_label->hide();
    // Turned off before the request goes out, so a second press cannot send the same text twice.
    setSendBtnEnabled(false);
    const QString typed = m_textArea->toPlainText();
    const QString text = type == 1 ? parsetext(typed) : typed;
    // Nothing to send: Send stays off until Clear.
    if (!m_textArea->isEnabled() || text.isEmpty())
        return;
    // Clear may have allowed a new send while the last was pending; the older request is given up.
    if (m_sender)
        m_sender->close();
    auto *sender = new AMFPhp(this);
    m_sender = sender;
    sender->call(
        [this, sender](const Value &result, const Value &fault) {
            // Deferred, because this callback may be running inside the sender.
            sender->deleteLater();
            // A newer send may already have taken m_sender; its pointer must stay.
            if (m_sender == sender)
                m_sender = nullptr;
            messageSentHandler(result, fault);
        },
        conn_url, QStringLiteral("pellaro.sendMessage"), Value(text), Value(myId), Value(oppoId), Value(2));
}

void ExpandedIM::messageSentHandler(const Value &result, const Value &fault)
{
    // Success is exactly the text "ok" with no fault; any other result takes the error path below.
    if (fault.isMissing() && result.isText() && result.textValue() == QLatin1String("ok")) {
        m_textArea->setEnabled(false);
        // The member may have left the caret anywhere; the notice belongs after the text.
        // Disabling the area stops typing, not edits made by code.
        m_textArea->moveCursor(QTextCursor::End);
        m_textArea->insertPlainText(QStringLiteral("\n") + QString(22, QLatin1Char('-')) + QStringLiteral(" \n")
                                    + message_wassent_txt);
        // Kept last: a listener to Close may delete this window, so no member may be touched
        // afterwards.
        closeBtnHandler();
        return;
    }
    // Any other ending failed: the member sees it and may send the kept text again.
    addErrorLabel(messages_button_send1 + QLatin1Char(' ') + error_txt);
    setSendBtnEnabled(true);
}

void ExpandedIM::addErrorLabel(const QString &text)
{
    if (!canvas)
        return;
    // Made at the first error and reused; later errors only change the text.
    if (!m_label) {
        m_label = new QLabel(canvas);
        m_label->setObjectName(QStringLiteral("imErrorLabel"));
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignCenter);
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette p = m_label->palette();
        p.setColor(QPalette::WindowText, errorColour);
        m_label->setPalette(p);
        QFont f = m_label->font();
        f.setBold(true);
        f.setPixelSize(platform::ui::px(20));
        m_label->setFont(f);
        const int w = canvas->width(), h = canvas->height();
        // Half the panel's height, centred 20 above its middle: at height 400 the label runs from
        // 80 to 280.
        m_label->setGeometry(margin, h / 2 - 20 - h / 4, w - 2 * margin, h / 2);
    }
    m_label->setText(text);
    errorMsgShow();
}

void ExpandedIM::errorMsgShow()
{
    m_label->show();
    // The label overlaps the text area and must lie on top of it.
    m_label->raise();
    auto *timers = platform::Services::get<platform::Timers>();
    // Each error gets its full time: with errors at 0 and 6 seconds the line goes at 16, where the
    // first timer would have hidden it at 10.
    timers->cancel(&errorMsgInt);
    errorMsgInt = timers->once(errorMsgMs, this, [this] {
        errorMsgInt = 0;
        if (m_label)
            m_label->hide();
    });
}

void ExpandedIM::raise(const QString &type, const Value &data)
{
    // The event starts at this object and climbs its QObject parents, not the widgets around the
    // panel, so listeners belong on this object or its parents.
    CustomClickEvent(type, data).dispatch(this);
}

} // namespace components
