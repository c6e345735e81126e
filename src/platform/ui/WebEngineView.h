#pragma once
// The web view on Qt WebEngine. The engine lives in a module of its own (vemora_webengine,
// built with WITH_WEBENGINE) that is loaded when the first view is made, so that a run that
// never opens a web page neither loads the engine nor pays for it at start-up.

#include "platform/ui/WebView.h"

#include <QPointer>

namespace platform::ui {

// Call before the QApplication exists: when the process runs as root, Chromium's sandbox
// cannot start, so it is turned off (QTWEBENGINE_DISABLE_SANDBOX); for other users it stays on.
void prepareWebEngine();

class WebEngineView : public WebView
{
    Q_OBJECT
public:
    // Loads the engine's module once; false, with the reason, when it cannot be loaded.
    static bool loadEngine(QString *error = nullptr);

    // offTheRecord: a profile of its own that keeps no cookies, cache or storage on disk.
    // Without the engine the view stays empty (engine() is null).
    explicit WebEngineView(QWidget *parent = nullptr, bool offTheRecord = false);
    ~WebEngineView() override;

    QUrl url() const override;
    QString title() const override;
    void stop() override;
    // The engine's own view (a QWebEngineView).
    QWidget *engine() const { return m_view; }

protected:
    void startLoad(const QUrl &url) override;

private:
    QPointer<QWidget> m_view;
};

// Makes WebEngineViews; null when the engine cannot be loaded.
class WebEngineViewFactory : public WebViewFactory
{
public:
    explicit WebEngineViewFactory(bool offTheRecord = false) : m_offTheRecord(offTheRecord) {}
    WebView *create(QWidget *parent) override;

private:
    bool m_offTheRecord;
};

} // namespace platform::ui
