#pragma once

#include <QPointer>

#include <memory>

class QWidget;

namespace zelmo {

class AppNavigator;
class Clock;
class OverlayHost;
class Scheduler;

// What every page reaches outside itself apart from its repositories: where it leads, where its
// dialogs and snack bars go, the time and its timers. The composition root (my_app.cpp) gives
// one to each page it builds, the repositories beside it; tests give a recording navigator and
// fakes. A small value: copy it freely.
struct PageContext {
    std::shared_ptr<AppNavigator> navigator;
    // Empty: the host of the window the page is shown in.
    QPointer<OverlayHost> overlayHost;
    // Empty: the installed clock.
    std::shared_ptr<const Clock> clock;
    // Empty: Qt timers.
    std::shared_ptr<Scheduler> scheduler;

    AppNavigator& nav() const { return *navigator; }
    // The overlay host for `page` (nullptr when it is in no window with one).
    OverlayHost* overlay(const QWidget* page) const;
    const Clock& now() const;
    std::shared_ptr<Scheduler> timers() const;
};

}  // namespace zelmo
