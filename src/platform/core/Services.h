#pragma once
// The registry through which the system reaches the platform: main() fills it with the real
// services, tests with fakes or with real ones pointed at loopback servers.
//
//   Services::provide<Timers>(new RealTimers);   // owned by the registry
//   Services::get<Timers>()->once(...);
//
// A service is looked up by its interface type. get() of a service nobody provided is a
// programming error and aborts with the type's name.

#include <QByteArray>
#include <QHash>
#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>

namespace platform {

class Services
{
public:
    template<class T>
    static void provide(T *service, bool owned = true)
    {
        put(std::type_index(typeid(T)), service,
            owned ? std::function<void()>([service] { delete service; }) : std::function<void()>());
    }
    template<class T>
    static T *get()
    {
        return static_cast<T *>(find(std::type_index(typeid(T)), typeid(T).name(), true));
    }
    template<class T>
    static T *tryGet()
    {
        return static_cast<T *>(find(std::type_index(typeid(T)), typeid(T).name(), false));
    }
    template<class T>
    static void withdraw()
    {
        put(std::type_index(typeid(T)), nullptr, {});
    }
    // Drops every service (owned ones are deleted), newest first.
    static void clear();

private:
    static void put(std::type_index key, void *service, std::function<void()> deleter);
    static void *find(std::type_index key, const char *name, bool required);
};

} // namespace platform
