#pragma once
// A scriptable web view for tests: it records what it was asked to load, and the test plays
// the page's side (load progress, redirects, title changes). It holds a focus-proxy child as
// the real view does, so key events reach a child widget.

#include "platform/ui/WebView.h"

#include <QList>
#include <QPointer>
#include <functional>

namespace platform::ui {

class FakeWebView : public WebView
{
    Q_OBJECT
public:
    explicit FakeWebView(QWidget *parent = nullptr);

    QUrl url() const override { return m_url; }
    QString title() const override { return m_title; }
    void stop() override;

    // The page side.
    QList<QUrl> requested() const { return m_requested; }
    bool isLoading() const { return m_loading; }
    void finishLoad(bool ok = true);                     // loadFinished(ok)
    void redirect(const QUrl &to);                       // urlChanged(to), still loading
    void setPageTitle(const QString &title);             // titleChanged(title)
    // Loads, then finishes at once with a title: the usual page.
    void serve(const QUrl &url, const QString &title, bool ok = true);
    QWidget *focusChild() const { return m_page; }

    int stops() const { return m_stops; }

protected:
    void startLoad(const QUrl &url) override;

private:
    QWidget *m_page;
    QUrl m_url;
    QString m_title;
    QList<QUrl> m_requested;
    bool m_loading = false;
    int m_stops = 0;
};

class FakeWebViewFactory : public WebViewFactory
{
public:
    WebView *create(QWidget *parent) override;
    // The views made so far (null once destroyed).
    QList<QPointer<FakeWebView>> made;
    FakeWebView *last() const { return made.isEmpty() ? nullptr : made.last().data(); }
};

} // namespace platform::ui
