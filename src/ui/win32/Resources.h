#pragma once
// Pictures from the executable's resources, loaded once and kept until the
// application ends. A missing resource gives a null handle: the control then
// shows nothing, as a picture without data does.
#include <windows.h>
#include <commctrl.h>

#include <map>
#include <string>

#include "ui/Controls.h"

namespace ui::win32 {

class Resources {
 public:
  explicit Resources(HINSTANCE instance) : instance_(instance) {}
  ~Resources();
  Resources(const Resources&) = delete;
  Resources& operator=(const Resources&) = delete;

  HINSTANCE Instance() const { return instance_; }
  HBITMAP Bitmap(const std::string& name);
  // A strip of same-sized pictures as an image list. Magenta (255, 0, 255)
  // is the transparent colour when the strip uses it; 32-bit strips bring
  // their own alpha.
  HIMAGELIST Strip(const ImageList& images);
  // The icon at the given size (the program's icon for an empty name).
  HICON Icon(const std::string& name, int size);

 private:
  HINSTANCE instance_;
  std::map<std::string, HBITMAP> bitmaps_;
  std::map<std::string, HIMAGELIST> strips_;
  std::map<std::pair<std::string, int>, HICON> icons_;
};

// True when any pixel of the bitmap is pure magenta.
bool HasMagenta(HBITMAP bitmap);

}  // namespace ui::win32
