#pragma once
// Pictures from the executable's resources, loaded once and kept until the
// application ends. A missing resource gives a null handle: the control then
// shows nothing, as a picture without data does.
//
// The pictures are drawn for a 96-DPI screen. At any other scale each one is
// scaled once, with a filter that averages the pixels each new pixel
// covers, and kept for that scale beside the original.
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
  // The bitmap at `dpi`: its size is the drawn size scaled.
  HBITMAP Bitmap(const std::string& name, int dpi);
  // A strip of same-sized pictures as an image list, each picture scaled to
  // `dpi` (the list's sizes are given in 96-DPI pixels). Magenta
  // (255, 0, 255) is the transparent colour when the strip uses it; 32-bit
  // strips bring their own alpha.
  HIMAGELIST Strip(const ImageList& images, int dpi);
  // The icon at the given size (the program's icon for an empty name).
  HICON Icon(const std::string& name, int size);

 private:
  HINSTANCE instance_;
  std::map<std::string, HBITMAP> bitmaps_;
  std::map<std::pair<std::string, int>, HBITMAP> scaled_;
  std::map<std::string, HIMAGELIST> strips_;
  std::map<std::pair<std::string, int>, HICON> icons_;
};

// True when any pixel of the bitmap is pure magenta.
bool HasMagenta(HBITMAP bitmap);

}  // namespace ui::win32
