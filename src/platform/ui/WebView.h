#pragma once
// An embedded web view: loads http and https pages and reports page loads, address changes
// and the page title. The real one runs on Qt WebEngine (WebEngineView.h); tests script a
// FakeWebView. Screens get theirs from the WebViewFactory of the registry.

#include <QUrl>
#include <QWidget>

namespace platform::ui {

class WebView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Loads a page; false (and nothing loaded) for an address that is not http or https.
    bool load(const QUrl &url);
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    virtual void stop() = 0;

signals:
    void loadStarted();
    void loadFinished(bool ok);
    void urlChanged(const QUrl &url);
    void titleChanged(const QString &title);

protected:
    virtual void startLoad(const QUrl &url) = 0;
};

class WebViewFactory
{
public:
    virtual ~WebViewFactory() = default;
    virtual WebView *create(QWidget *parent) = 0;
};

} // namespace platform::ui
