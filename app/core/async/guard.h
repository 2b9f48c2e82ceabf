#pragma once

#include <QObject>
#include <QPointer>

namespace zelmo {

// Liveness check for coroutines of QObjects, which may be deleted while they wait: take a
// guard before the first co_await and test it after every one before touching members.
//
//   auto alive = guard(this);
//   auto data = co_await load();
//   if (!alive) co_return;
template <typename T>
class Guard {
public:
    explicit Guard(T* object) : m_ptr(object) {}
    explicit operator bool() const { return !m_ptr.isNull(); }
    T* get() const { return m_ptr.data(); }

private:
    QPointer<T> m_ptr;
};

template <typename T>
Guard<T> guard(T* object)
{
    return Guard<T>(object);
}

}  // namespace zelmo
