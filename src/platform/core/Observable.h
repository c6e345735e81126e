#pragma once
// An observable field: its owner's watchers hear of every change. The setter compares the new
// value with the old one without any conversion (same C++ type, operator==) and an equal
// value notifies nobody.
//
//   Observable<QString> regURL{this, "regURL", QStringLiteral("...")};
//   regURL = QStringLiteral("x");               // notifies
//   connect(&ctrl->regURL, &ObservableBase::changed, label, [..] { ... });
//
// The owner may also listen to every field at once through ObservableBase::owner signals:
// each change is forwarded to the callback given at construction (name, old, new).

#include <QObject>
#include <QVariant>
#include <functional>

namespace platform {

class ObservableBase : public QObject
{
    Q_OBJECT
public:
    using Forward = std::function<void(const char *name, const QVariant &oldValue, const QVariant &newValue)>;
    const char *name() const { return m_name; }

signals:
    void changed();
    void valueChanged(const QVariant &oldValue, const QVariant &newValue);

protected:
    ObservableBase(QObject *owner, const char *name, Forward forward)
        : QObject(owner), m_name(name), m_forward(std::move(forward))
    {
    }
    void notify(const QVariant &oldValue, const QVariant &newValue)
    {
        emit changed();
        emit valueChanged(oldValue, newValue);
        if (m_forward)
            m_forward(m_name, oldValue, newValue);
    }

private:
    const char *m_name;
    Forward m_forward;
};

template<class T>
class Observable : public ObservableBase
{
public:
    Observable(QObject *owner, const char *name, T initial = T(), Forward forward = {})
        : ObservableBase(owner, name, std::move(forward)), m_value(std::move(initial))
    {
    }
    const T &get() const { return m_value; }
    operator const T &() const { return m_value; }
    const T &operator()() const { return m_value; }
    // True when the value changed (and watchers were told).
    bool set(const T &v)
    {
        if (m_value == v)
            return false;
        T old = m_value;
        m_value = v;
        notify(QVariant::fromValue(old), QVariant::fromValue(m_value));
        return true;
    }
    Observable &operator=(const T &v)
    {
        set(v);
        return *this;
    }

private:
    T m_value;
};

} // namespace platform
