#pragma once
// The chat panel: the transcript of the chat screen and the lines the chat core shows in it.
// init() takes the screen's rich-text control `chat_txt`. Every line is one paragraph that goes
// in at the top; the pane keeps the newest maxLines and drops the oldest. Bot lines are the
// system's own notices: their text is plain, and their one link opens the member-login page
// (link kind 1) or the registration page (any other kind) through the controller.

#include "components/textClass.h"
#include "platform/ui/RichTextView.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace components {

class mainChat : public QObject
{
    Q_OBJECT
public:
    explicit mainChat(QObject *parent = nullptr);

    static constexpr int maxLines = 35;

    // Keeps the chat screen, its `chat_txt` and the controller's text catalogue. A screen
    // without a `chat_txt` leaves the panel without a transcript: lines then go nowhere.
    void init(QWidget *chatScreen);

    // One bot line: the text in the colour and size (pixels), italic "Times new roman"; with a
    // link text, " " + the link text follows as a link in the same colour at size 22.
    void botsay(const QString &text, const QString &colour = QStringLiteral("#e92c2c"),
                const QString &size = QStringLiteral("22"), const QString &linkText = QString(), int linkKind = 0);

    // While true, no line is shown.
    bool chatStop = false;

    QPointer<textClass> Texts;
    QWidget *chatScreen() const { return m_screen; }
    platform::ui::RichTextView *transcript() const { return m_chat_txt; }

private:
    void insertLine(const QString &html);
    void linkActivated(const QString &target);

    QPointer<QWidget> m_screen;
    QPointer<platform::ui::RichTextView> m_chat_txt;
    QMetaObject::Connection m_links;
};

} // namespace components
