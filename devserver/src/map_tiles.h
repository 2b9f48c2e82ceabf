#pragma once

#include <QByteArray>
#include <QString>

namespace zelmo::devserver {

// A stand-in map tile: a 256 × 256 PNG with a light grid and its "z/x/y" written on it.
QByteArray renderTilePng(int z, int x, int y);

// Reads ".../{z}/{x}/{y}.png" segments; false when they are no tile of the world.
bool parseTilePath(const QString& z, const QString& x, const QString& yPng, int* tz, int* tx, int* ty);

}  // namespace zelmo::devserver
