#pragma once
// Pictures from the executable's resources, loaded once and kept until the
// application ends. A missing resource gives a null handle: the control then
// shows nothing, as a picture without data does.
//
// The pictures are drawn for a 96-DPI screen, and some again for 125, 150
// and 200 % (the resource's name with "_125" and so on). At any scale
// without a picture of its own, the one drawn for the nearest larger scale
// (else the largest) is scaled once, with a filter that averages the
// pixels each new pixel covers, and kept for that scale.
#include <windows.h>
#include <commctrl.h>

#include <map>
#include <string>
#include <utility>

#include "ui/Controls.h"

namespace ui::win32 {

class Resources {
 public:
  explicit Resources(HINSTANCE instance) : instance_(instance) {}
  ~Resources();
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  HINSTANCE Instance() const { return instance_; }
  // The bitmap as drawn.
  HBITMAP Bitmap(const std::string& name);
  // The bitmap at `dpi`: its size is the 96-DPI size scaled. The one drawn
  // for that scale where there is one, else scaled from the nearest larger.
  HBITMAP Bitmap(const std::string& name, int dpi);
  // A strip of same-sized pictures as an image list, each picture scaled to
  // `dpi` (the list's sizes are given in 96-DPI pixels). Magenta
  // (255, 0, 255) is the transparent colour when the strip uses it; 32-bit
  // strips bring their own alpha.
  HIMAGELIST Strip(const ImageList& images, int dpi);
  // The icon at the given size (the program's icon for an empty name).
  HICON Icon(const std::string& name, int size);

 private:
  // The picture as drawn for the nearest scale at or above `dpi` (the
  // largest there is when none is that large), and the DPI it was drawn for.
  struct Drawn {
    HBITMAP bitmap;
    int dpi;
  };
  Drawn DrawnFor(const std::string& name, int dpi);

  HINSTANCE instance_;
  std::map<std::string, HBITMAP> bitmaps_;
  std::map<std::pair<std::string, int>, HBITMAP> scaled_;
  std::map<std::string, HIMAGELIST> strips_;
  std::map<std::pair<std::string, int>, HICON> icons_;
};

// True when any pixel of the bitmap is pure magenta.
bool HasMagenta(HBITMAP bitmap);

}  // namespace ui::win32
