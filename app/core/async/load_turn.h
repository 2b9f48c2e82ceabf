#pragma once

#include <QObject>
#include <QPointer>

namespace zelmo {

class LoadTurn;

// The newest of an object's loads (a page's list, its month, its point). A load takes a turn when
// it begins and tests it after every await, as it would a guard: the turn holds while the object
// is there and has begun no later load, so an answer that arrives after a later choice (a retry,
// another month) is dropped, whenever it comes.
//
//   const LoadTurn turn = m_loads.begin(this);
//   auto data = co_await load();
//   if (!turn) co_return;
class LatestLoad {
public:
    // `owner` holds this object: once it is gone, no turn holds.
    LoadTurn begin(QObject* owner);

private:
    friend class LoadTurn;
    quint64 m_newest = 0;
};

class LoadTurn {
public:
    // The owner is read first: the count lives in it.
    explicit operator bool() const { return m_owner && m_number == m_loads->m_newest; }

private:
    friend class LatestLoad;
    LoadTurn(QObject* owner, const LatestLoad* loads, quint64 number) : m_owner(owner), m_loads(loads), m_number(number)
    {
    }

    QPointer<QObject> m_owner;
    const LatestLoad* m_loads;
    quint64 m_number;
};

inline LoadTurn LatestLoad::begin(QObject* owner)
{
    return LoadTurn(owner, this, ++m_newest);
}

}  // namespace zelmo
