#pragma once

#include <QRect>

namespace talver {

// Positions of the window's design are given in twips, 15 to a pixel at 96
// dots per inch.
constexpr int Twips(int twips) { return twips / 15; }

constexpr QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

}  // namespace talver
