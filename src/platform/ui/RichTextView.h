#pragma once
// A read-only rich-text pane whose links are routed to linkActivated() and never opened by the
// pane itself. Content is built with the functions of Markup.h: escapeText() for other users'
// text, serviceMarkup() for the service's formatting, linkHtml() for the system's own links.

#include <QTextBrowser>

namespace platform::ui {

class RichTextView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit RichTextView(QWidget *parent = nullptr);

    void setUserText(const QString &plain);        // shown as it is
    void setServiceText(const QString &markup);    // through the allow-list

    // Paragraphs: one block each (an empty pane has none). The html is markup built with
    // Markup.h.
    int paragraphCount() const;
    void insertParagraph(int index, const QString &html);
    void removeParagraph(int index);
    void clearParagraphs();
    QString paragraphText(int index) const;

signals:
    void linkActivated(const QString &target);
};

} // namespace platform::ui
