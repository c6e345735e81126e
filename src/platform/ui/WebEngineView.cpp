#include "platform/ui/WebEngineView.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <unistd.h>

namespace platform::ui {

void prepareWebEngine()
{
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

WebEngineView::WebEngineView(QWidget *parent, bool offTheRecord)
    : WebView(parent), m_view(new QWebEngineView(this))
{
    if (offTheRecord) {
        m_profile = new QWebEngineProfile(this); // no storage name: off the record
        m_view->setPage(new QWebEnginePage(m_profile, m_view));
    }
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_view);
    setFocusProxy(m_view);
    connect(m_view, &QWebEngineView::loadStarted, this, &WebView::loadStarted);
    connect(m_view, &QWebEngineView::loadFinished, this, &WebView::loadFinished);
    connect(m_view, &QWebEngineView::urlChanged, this, &WebView::urlChanged);
    connect(m_view, &QWebEngineView::titleChanged, this, &WebView::titleChanged);
}

WebEngineView::~WebEngineView()
{
    // The page must go before its profile.
    delete m_view;
    m_view = nullptr;
}

QUrl WebEngineView::url() const
{
    return m_view->url();
}

QString WebEngineView::title() const
{
    return m_view->title();
}

void WebEngineView::stop()
{
    m_view->stop();
}

void WebEngineView::startLoad(const QUrl &url)
{
    m_view->load(url);
}

WebView *WebEngineViewFactory::create(QWidget *parent)
{
    return new WebEngineView(parent, m_offTheRecord);
}

} // namespace platform::ui
