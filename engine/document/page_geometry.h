#pragma once
// A page's boxes and rotation as the page tree gives them.

namespace QvExtract {

// Four numbers in the order of a PDF rectangle array. Page boxes come normalised
// (x0 <= x1, y0 <= y1), whichever corners the file wrote.
struct Rect {
  float x0 = 0;
  float y0 = 0;
  float x1 = 0;
  float y1 = 0;
};

struct QvPageGeometry {
  Rect media_box{0, 0, 595, 842};
  Rect crop_box{0, 0, 595, 842};  // the MediaBox when the page has none
  int rotate = 0;                 // as stored: not reduced to a multiple of 90
};

}  // namespace QvExtract
