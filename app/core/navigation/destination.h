#pragma once

#include "core/navigation/route_state.h"

#include <QString>

namespace zelmo {

// Where a navigation leads: the page the route table shows there and the state the router
// resolves for it (location, parameters, the typed extra). Built only by the builders in
// routes.h, so the router and the right pane get the same state for one destination.
struct Destination {
    QString pageId;
    RouteState state;

    const QString& location() const { return state.location; }
};

// A destination whose page is closed with a `Result`; AppNavigator's typed pushes yield it.
template <typename Result>
struct Routed : Destination {
    using ResultType = Result;
};

}  // namespace zelmo
