#pragma once
// A type-erased record handed between screens: the screens' own structs travel in it.
//
//   nav.push(spec, Record::of(chatData{...}));
//   if (const auto *d = data.as<chatData>()) ...

#include <any>
#include <type_traits>
#include <utility>

namespace platform::ui {

class Record
{
public:
    Record() = default;
    template<class T>
        requires(!std::is_same_v<std::decay_t<T>, Record>)
    Record(T &&value) : m_value(std::forward<T>(value)) {}

    template<class T>
    static Record of(T value) { return Record(std::move(value)); }

    bool isEmpty() const { return !m_value.has_value(); }
    template<class T>
    bool is() const { return std::any_cast<T>(&m_value) != nullptr; }
    // The held struct, or null when the record is empty or holds another type.
    template<class T>
    const T *as() const { return std::any_cast<T>(&m_value); }
    template<class T>
    T *as() { return std::any_cast<T>(&m_value); }
    // The held struct, or a default-built one.
    template<class T>
    T value() const
    {
        const T *p = as<T>();
        return p ? *p : T{};
    }

private:
    std::any m_value;
};

} // namespace platform::ui
