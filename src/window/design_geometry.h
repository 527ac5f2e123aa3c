#pragma once

// The window as designed: every control's rectangle in its parent, given in
// twips and held in pixels.  The window is created with these; the layout
// moves and sizes the growing ones from here on.

#include "window/twips.h"
#include "window/window_layout.h"

#include <QSize>

namespace talver::design {

inline constexpr QSize kForm1(Twips(11310), Twips(7560));
inline constexpr QRect kTabStrip1 = TwipsRect(240, 240, 10575, 6855);

// The text panel.
inline constexpr QRect kFrame1 = TwipsRect(600, 720, 9375, 1815);
inline constexpr QRect kLabel1 = TwipsRect(0, 240, 855, 255);
inline constexpr QRect kCombo1 = TwipsRect(960, 240, 1815, 315);
inline constexpr QRect kLabel2 = TwipsRect(2880, 240, 855, 255);
inline constexpr QRect kCombo2 = TwipsRect(3840, 240, 1695, 315);
inline constexpr QRect kCommand1 = TwipsRect(5640, 240, 1695, 375);
inline constexpr QRect kCommand5 = TwipsRect(7440, 240, 1575, 375);
// "Подобрать": its place is the layout's, at the panel's right margin.
inline constexpr QRect kCommand7 = TwipsRect(9120, 240, 1215, 375);
inline constexpr QRect kText1 = TwipsRect(120, 720, 4095, 735);
inline constexpr QRect kText2 = TwipsRect(4320, 720, 3855, 735);

// The files panel.
inline constexpr QRect kFrame2 = TwipsRect(600, 2760, 7695, 3375);
inline constexpr QRect kLabel3 = TwipsRect(240, 240, 1695, 255);
inline constexpr QRect kText3 = TwipsRect(1320, 240, 3015, 285);
inline constexpr QRect kCommand2 = TwipsRect(4320, 240, 255, 255);
inline constexpr QRect kLabel6 = TwipsRect(720, 600, 495, 255);
inline constexpr QRect kText4 = TwipsRect(1320, 600, 1935, 285);
inline constexpr QRect kCommand3 = TwipsRect(3360, 600, 1335, 375);
inline constexpr QRect kLabel4 = TwipsRect(120, 1080, 1695, 375);
inline constexpr QRect kCombo3 = TwipsRect(1800, 1080, 1935, 315);
inline constexpr QRect kLabel5 = TwipsRect(3960, 1080, 1695, 255);
inline constexpr QRect kCombo4 = TwipsRect(5640, 1080, 1935, 315);
inline constexpr QRect kFrame3 = TwipsRect(240, 1440, 5175, 1815);
inline constexpr QRect kCommand6 = TwipsRect(120, 360, 1695, 375);
inline constexpr QRect kCommand4 = TwipsRect(2040, 360, 2415, 375);
inline constexpr QRect kList1 = TwipsRect(120, 840, 4695, 840);
// Beside the batch: "Отменить перекодировку" and "Отчёт ..." in Frame3, the
// option to keep modification times in the row of "Найти".
inline constexpr QRect kCommand8 = TwipsRect(4560, 360, 2415, 375);
inline constexpr QRect kCommand9 = TwipsRect(7080, 360, 1215, 375);
inline constexpr QRect kCheck1 = TwipsRect(4800, 600, 3615, 285);

// The about panel.
inline constexpr QRect kFrame4 = TwipsRect(8520, 2760, 2055, 3375);
inline constexpr QRect kText5 = TwipsRect(120, 240, 1815, 2775);

// What the layout sets, as the window is created.
inline constexpr WindowGeometry kLayout{kTabStrip1, kFrame1, kText1, kText2, kFrame2,
                                        kFrame3,    kList1,  kFrame4, kText5, kCommand7};

}  // namespace talver::design
