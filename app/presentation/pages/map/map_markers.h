#pragma once

#include "presentation/pages/map/map_rules.h"
#include "presentation/widgets/map/map_layers.h"

#include <QIcon>

namespace zelmo {

// The numbered badge of a cluster: a circle in the first point's colour (90 %), a white ring, a
// soft shadow of the same colour and the count in white bold.
void paintClusterBadge(QPainter& painter, const QRectF& box, const QColor& color, int count);
// The badge as a map marker centred on the cluster; it takes clicks on its 60 × 60 square.
MapMarker clusterMarker(const PointCluster& cluster, const QString& key);

// A cross-hair in a ring: "go to my position".
QIcon myLocationIcon(int size, const QColor& color);

}  // namespace zelmo
