#pragma once
// The instant-message window: a draggable panel (MyCanvas) with a text area, Clear, Send,
// Connect and Close. In new-message mode (type 0) the member writes to the other member; in
// reply mode (type 1) the received message is quoted above a separator and what is typed
// below it is sent. The window itself is not a control: it builds and owns the panel, which
// the controller puts on the chat screen, and it raises CustomClickEvents on itself
// ("Close" with "", "Connect" with the other member's id).

#include "components/CustomEvent.h"
#include "platform/core/Timers.h"
#include "platform/ui/DraggablePanel.h"

#include <QObject>
#include <QPointer>
#include <QString>

class AMFPhp;
class QLabel;
class QPushButton;
class QTextEdit;

namespace components {

class CustomClickEvent : public CustomEvent
{
public:
    static inline const QString CLOSE = QStringLiteral("Close");
    static inline const QString CONNECT = QStringLiteral("Connect");
    static inline const QString REQUEST = QStringLiteral("Request");

    using CustomEvent::CustomEvent;
};

// The window's panel, moved by a press on its own background.
class MyCanvas : public platform::ui::DraggablePanel
{
    Q_OBJECT
public:
    explicit MyCanvas(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ExpandedIM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool sendBtnEnabled READ sendBtnEnabled WRITE setSendBtnEnabled NOTIFY sendBtnEnabledChanged)
public:
    static inline const QString separator = QStringLiteral("-------------------"); // 19 dashes
    static constexpr int errorMsgMs = 10000;

    ExpandedIM(int width, int height, int x, int y, const QString &oppoId, const QString &oppoName,
               const QString &myId, const QString &message_wassent_txt, const QString &error_txt,
               const QString &messages_button_send1, const QString &hon_clear, const QString &closeTxt,
               const QString &messageBody, const QString &reply_txt, int type, const QString &conn_url,
               QObject *parent = nullptr);
    // Deletes the panel wherever it is, and with it the error line's timer.
    ~ExpandedIM() override;

    // The text to send of a reply: what lies between the first and the second separator (all
    // after the first when there is no second), without backslash-n pairs; with no separator
    // the whole text.
    static QString parsetext(const QString &text);

    QPointer<MyCanvas> canvas;
    QString name; // the panel's position among the chat screen's elements, as the controller set it
    int type = 0;
    QString oppoId, oppoName, myId, messageBody, conn_url;
    QString message_wassent_txt, error_txt, messages_button_send1, hon_clear, closeTxt, reply_txt;

    bool sendBtnEnabled() const { return m_sendBtnEnabled; }
    void setSendBtnEnabled(bool on);

    QTextEdit *textArea() const { return m_textArea; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *closeButton() const { return m_close; }
    // The error line, null until the first error.
    QLabel *label() const { return m_label; }
    bool sending() const { return !m_sender.isNull(); }

    void clearTextArea();
    void closeBtnHandler();
    void sendMessage();
    void addErrorLabel(const QString &text);

signals:
    void sendBtnEnabledChanged(bool enabled);

private:
    void messageSentHandler(const platform::Value &result, const platform::Value &fault);
    void errorMsgShow();
    void raise(const QString &type, const platform::Value &data);

    QTextEdit *m_textArea = nullptr;
    QPushButton *m_clear = nullptr, *m_send = nullptr, *m_connect = nullptr, *m_close = nullptr;
    QLabel *m_label = nullptr;
    platform::Timers::Handle errorMsgInt = 0;
    QPointer<AMFPhp> m_sender;
    bool m_sendBtnEnabled = true;
};

} // namespace components
