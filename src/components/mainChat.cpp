#include "components/mainChat.h"

#include "components/mClass.h"
#include "platform/ui/Markup.h"
#include "platform/ui/RichTextView.h"

namespace components {

namespace {

// Link targets of bot lines; the page they open is chosen here, never read from the line.
const QString loginTarget = QStringLiteral("botsay:login");
const QString registrationTarget = QStringLiteral("botsay:register");

constexpr int linkSize = 22;
const QString botFont = QStringLiteral("Times new roman");

} // namespace

mainChat::mainChat(QObject *parent) : QObject(parent) {}

void mainChat::init(QWidget *chatScreen)
{
    disconnect(m_links);
    m_screen = chatScreen;
    m_chat_txt = chatScreen ? chatScreen->findChild<platform::ui::RichTextView *>(QStringLiteral("chat_txt")) : nullptr;
    Texts = mClass::getInstance()->Texts();
    if (m_chat_txt)
        m_links = connect(m_chat_txt, &platform::ui::RichTextView::linkActivated, this, &mainChat::linkActivated);
}

void mainChat::botsay(const QString &text, const QString &colour, const QString &size, const QString &linkText,
                      int linkKind)
{
    if (chatStop)
        return;
    bool ok = false;
    const int px = size.trimmed().toInt(&ok);
    QString html = platform::ui::styledText(text, colour, ok ? px : 0, botFont, true);
    if (!linkText.isEmpty()) {
        const QString span = platform::ui::styledText(QLatin1Char(' ') + linkText, colour, linkSize);
        html += QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(linkKind == 1 ? loginTarget : registrationTarget, span);
    }
    insertLine(html);
}

void mainChat::insertLine(const QString &html)
{
    if (!m_chat_txt)
        return;
    m_chat_txt->insertParagraph(0, html);
    if (m_chat_txt->paragraphCount() > maxLines)
        m_chat_txt->removeParagraph(maxLines);
}

void mainChat::linkActivated(const QString &target)
{
    if (target == loginTarget)
        mClass::getInstance()->openLoginLink();
    else if (target == registrationTarget)
        mClass::getInstance()->openRegLink();
}

} // namespace components
