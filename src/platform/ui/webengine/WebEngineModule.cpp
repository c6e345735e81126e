// The web engine module that WebEngineView loads when it makes its first view.

#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace QtWebEngineCore {
// The engine's own set-up (the shared OpenGL context it renders with). Loaded before the
// application exists the engine runs it by itself; loaded later, as here, it must be called.
Q_DECL_IMPORT void initialize();
} // namespace QtWebEngineCore

extern "C" Q_DECL_EXPORT QWidget *vemoraWebEngineView(QWidget *owner, bool offTheRecord)
{
    static const bool ready = [] {
        QtWebEngineCore::initialize();
        return true;
    }();
    Q_UNUSED(ready);
    auto *view = new QWebEngineView(owner);
    if (offTheRecord) {
        auto *profile = new QWebEngineProfile(owner); // no storage name: off the record
        view->setPage(new QWebEnginePage(profile, view));
    }
    return view;
}
