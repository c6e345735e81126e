/*
 * Imitates page loads without a browser engine. startLoad records the address and leaves the view
 * loading until finishLoad or stop ends it with loadFinished. The address and title signals go out
 * only when the value changes, and the factory remembers the views it made.
 */
#include "platform/ui/FakeWebView.h"

#include <QVBoxLayout>

namespace platform::ui {

FakeWebView::FakeWebView(QWidget *parent) : WebView(parent), m_page(new QWidget(this))
{
    m_page->setObjectName(QStringLiteral("page"));
    m_page->setFocusPolicy(Qt::StrongFocus);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_page);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
}

void FakeWebView::startLoad(const QUrl &url)
{
    // The request and the loading flag are set before loadStarted, so its handlers already see
    // them; urlChanged follows it.
    m_requested << url;
    m_loading = true;
    emit loadStarted();
    if (m_url != url) {
        m_url = url;
        emit urlChanged(url);
    }
}

void FakeWebView::stop()
{
    // Each call is counted, but only a load in progress is reported as failed.
    ++m_stops;
    if (m_loading) {
        m_loading = false;
        emit loadFinished(false);
    }
}

void FakeWebView::finishLoad(bool ok)
{
    m_loading = false;
    emit loadFinished(ok);
}

void FakeWebView::redirect(const QUrl &to)
{
    if (m_url == to)
        return;
    m_url = to;
    emit urlChanged(to);
}

void FakeWebView::setPageTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged(title);
}

void FakeWebView::serve(const QUrl &url, const QString &title, bool ok)
{
    // When load() refuses the address, the title and loading state stay as they were.
    if (!load(url))
        return;
    setPageTitle(title);
    finishLoad(ok);
}

WebView *FakeWebViewFactory::create(QWidget *parent)
{
    auto *v = new FakeWebView(parent);
    made << v;
    return v;
}

} // namespace platform::ui
