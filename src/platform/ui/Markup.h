#pragma once
// Text for rich-text controls.
//
// Text that another user wrote is never markup: escapeText() shows it as it is, tags and all,
// and its addresses are not live. Markup that the service sends as formatting passes through
// serviceMarkup(), an allow-list of simple tags: b, i, u, br, p (align), font (color, size in
// pixels) and a (href with an http or https address only). Any other tag is dropped with its
// attributes while its text stays; script and style lose their content too. The result is
// always balanced, so it cannot change the formatting of what follows it.

#include <QString>

namespace platform::ui {

// Plain text as rich text: escaped, line breaks kept.
QString escapeText(const QString &plain);

// A clickable span: the text is escaped, the target travels as the link's address and comes
// back from RichTextView::linkActivated. For the system's own links (internal targets allowed).
QString linkHtml(const QString &text, const QString &target);

// A coloured span of plain text (color "#rrggbb" or "#rgb"; anything else is left out).
QString colouredText(const QString &plain, const QString &color);

// A styled span of plain text: the colour as colouredText(), the size in pixels when it is
// 1 to 400, the font family when it holds only letters, digits, spaces and hyphens, italics or
// not. Whatever is left out takes the control's default.
QString styledText(const QString &plain, const QString &color, int sizePx = 0, const QString &family = QString(),
                   bool italic = false);

// Service markup through the allow-list.
QString serviceMarkup(const QString &markup);

// True for an address a page may link to or the web view may load: http or https with a host.
bool isWebAddress(const QString &address);

} // namespace platform::ui
