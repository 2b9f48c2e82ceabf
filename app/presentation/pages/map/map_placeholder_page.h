#pragma once

#include <QWidget>

namespace zelmo {

class MapView;

// Stands on the "/map" route until the map page is built: the shared map over the configured
// tiles with a sample territory and two pins, so the map can be tried by running the client.
class MapPlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit MapPlaceholderPage(QWidget* parent = nullptr);
    MapView* map() const { return m_map; }

private:
    MapView* m_map;
};

}  // namespace zelmo
