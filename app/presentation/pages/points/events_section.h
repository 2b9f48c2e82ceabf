#pragma once

#include "domain/entities/event.h"

#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace zelmo {

// A point's events on its details page: the header (with "Create Event" for the owner), then a
// card per event with its status, times, participants, reward and the one control the viewer
// may use. The owner redeems codes with the scanner, so owners see no participation controls.
class EventsSection : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> create;
        std::function<void(const Event&)> showQr;
        std::function<void()> joinChat;
        std::function<void(const Event&)> remove;
    };
    EventsSection(Actions actions, QWidget* parent = nullptr);
    void setEvents(const QList<Event>& events, bool loading, bool viewerIsOwner);

private:
    QWidget* card(const Event& event, bool owner);
    QHBoxLayout* cardTitleRow(const Event& event, bool owner, QWidget* card);
    void addCardFacts(const Event& event, QWidget* card, QVBoxLayout* column);
    void addParticipation(const Event& event, bool owner, QWidget* card, QVBoxLayout* column);

    Actions m_actions;
    QVBoxLayout* m_column;
    QWidget* m_header;
    QWidget* m_body = nullptr;
    QList<Event> m_events;
    bool m_loading = false;
    bool m_owner = false;
    bool m_shown = false;
};

}  // namespace zelmo
