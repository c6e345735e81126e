#pragma once
// Opens pages in the system browser: http and https addresses only.

#include <QString>
#include <QUrl>
#include <functional>

namespace platform {

class Browser
{
public:
    virtual ~Browser() = default;
    // True when the address was handed to the browser.
    bool open(const QString &address);
    static bool allowed(const QUrl &url);

protected:
    virtual bool launch(const QUrl &url) = 0;
};

// Hands the address to a function; the real one (QDesktopServices) lives with the UI layer,
// tests record what was opened.
class FunctionBrowser : public Browser
{
public:
    explicit FunctionBrowser(std::function<bool(const QUrl &)> fn) : m_fn(std::move(fn)) {}

protected:
    bool launch(const QUrl &url) override { return m_fn ? m_fn(url) : false; }

private:
    std::function<bool(const QUrl &)> m_fn;
};

} // namespace platform
