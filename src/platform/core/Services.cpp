/*
 * Holds a process-wide list of services keyed by type, in the order they were provided. A put
 * replaces the entry of the same key, and clear empties the list from the back.
 */
#include "platform/core/Services.h"

#include <QtGlobal>
#include <vector>

namespace platform {

namespace {
struct Entry
{
    std::type_index key;
    void *service;
    std::function<void()> deleter;
};
std::vector<Entry> &entries()
{
    static std::vector<Entry> e;
    return e;
}
} // namespace

void Services::put(std::type_index key, void *service, std::function<void()> deleter)
{
    auto &list = entries();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->key == key) {
            // The entry leaves the list before its deleter runs, so a destructor that looks itself
            // up finds nothing.
            auto old = std::move(it->deleter);
            list.erase(it);
            if (old)
                old();
            break;
        }
    }
    // A null service, as withdraw() passes, only removes.
    if (service)
        list.push_back(Entry{key, service, std::move(deleter)});
}

void *Services::find(std::type_index key, const char *name, bool required)
{
    for (const auto &e : entries())
        if (e.key == key)
            return e.service;
    if (required)
        qFatal("service not provided: %s", name);
    return nullptr;
}

void Services::clear()
{
    auto &list = entries();
    while (!list.empty()) {
        Entry e = std::move(list.back());
        list.pop_back();
        if (e.deleter)
            e.deleter();
    }
}

} // namespace platform
