#include "platform/ui/WebEngineView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QVBoxLayout>
#include <QVariant>
#include <unistd.h>

namespace platform::ui {

namespace {

// The module's one entry: makes the engine's view as a child of owner (and, off the record,
// a profile of its own, also a child of owner, which must outlive the view).
using MakeView = QWidget *(*)(QWidget *owner, bool offTheRecord);

MakeView makeView(QString *error)
{
    static MakeView made = nullptr;
    static QString failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
#ifdef VEMORA_WEBENGINE_MODULE
        // Next to the application first, then where the build put it.
        const QString name = QFileInfo(QStringLiteral(VEMORA_WEBENGINE_MODULE)).fileName();
        for (const QString &path : {QCoreApplication::applicationDirPath() + QLatin1Char('/') + name,
                                    QStringLiteral(VEMORA_WEBENGINE_MODULE)}) {
            // The module stays loaded for the run (the object's end does not unload it).
            static QLibrary lib;
            lib.setFileName(path);
            if (lib.load()) {
                made = reinterpret_cast<MakeView>(lib.resolve("vemoraWebEngineView"));
                if (made)
                    break;
            }
            failure = lib.errorString();
        }
#else
        failure = QStringLiteral("built without the web engine");
#endif
    }
    if (!made && error)
        *error = failure;
    return made;
}

} // namespace

void prepareWebEngine()
{
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

bool WebEngineView::loadEngine(QString *error)
{
    return makeView(error) != nullptr;
}

WebEngineView::WebEngineView(QWidget *parent, bool offTheRecord) : WebView(parent)
{
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    MakeView make = makeView(nullptr);
    if (!make)
        return;
    m_view = make(this, offTheRecord);
    l->addWidget(m_view);
    setFocusProxy(m_view);
    // The engine's signals by name: its classes are known to the module only.
    connect(m_view, SIGNAL(loadStarted()), this, SIGNAL(loadStarted()));
    connect(m_view, SIGNAL(loadFinished(bool)), this, SIGNAL(loadFinished(bool)));
    connect(m_view, SIGNAL(urlChanged(QUrl)), this, SIGNAL(urlChanged(QUrl)));
    connect(m_view, SIGNAL(titleChanged(QString)), this, SIGNAL(titleChanged(QString)));
}

WebEngineView::~WebEngineView()
{
    // The page must go before its profile.
    delete m_view.data();
}

QUrl WebEngineView::url() const
{
    return m_view ? m_view->property("url").toUrl() : QUrl();
}

QString WebEngineView::title() const
{
    return m_view ? m_view->property("title").toString() : QString();
}

void WebEngineView::stop()
{
    if (m_view)
        QMetaObject::invokeMethod(m_view, "stop", Qt::DirectConnection);
}

void WebEngineView::startLoad(const QUrl &url)
{
    if (m_view)
        m_view->setProperty("url", url);
}

WebView *WebEngineViewFactory::create(QWidget *parent)
{
    if (!WebEngineView::loadEngine())
        return nullptr;
    return new WebEngineView(parent, m_offTheRecord);
}

} // namespace platform::ui
