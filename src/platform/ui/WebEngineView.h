#pragma once
// The web view on Qt WebEngine (built with WITH_WEBENGINE).

#include "platform/ui/WebView.h"

#include <QPointer>

class QWebEngineView;
class QWebEngineProfile;

namespace platform::ui {

// Call before the QApplication exists: when the process runs as root, Chromium's sandbox
// cannot start, so it is turned off (QTWEBENGINE_DISABLE_SANDBOX); for other users it stays on.
// Also shares OpenGL contexts, which WebEngine needs.
void prepareWebEngine();

class WebEngineView : public WebView
{
    Q_OBJECT
public:
    // offTheRecord: a profile of its own that keeps no cookies, cache or storage on disk.
    explicit WebEngineView(QWidget *parent = nullptr, bool offTheRecord = false);
    ~WebEngineView() override;

    QUrl url() const override;
    QString title() const override;
    void stop() override;
    QWebEngineView *view() const { return m_view; }

protected:
    void startLoad(const QUrl &url) override;

private:
    QWebEngineView *m_view;
    QPointer<QWebEngineProfile> m_profile;
};

class WebEngineViewFactory : public WebViewFactory
{
public:
    explicit WebEngineViewFactory(bool offTheRecord = false) : m_offTheRecord(offTheRecord) {}
    WebView *create(QWidget *parent) override;

private:
    bool m_offTheRecord;
};

} // namespace platform::ui
