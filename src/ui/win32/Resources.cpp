#include "ui/win32/Resources.h"

#include <vector>

#include "ui/win32/Text.h"

namespace ui::win32 {

Resources::~Resources() {
  for (auto& [name, bitmap] : bitmaps_)
    if (bitmap) DeleteObject(bitmap);
  for (auto& [name, list] : strips_)
    if (list) ImageList_Destroy(list);
  for (auto& [key, icon] : icons_)
    if (icon) DestroyIcon(icon);
}

HBITMAP Resources::Bitmap(const std::string& name) {
  if (name.empty()) return nullptr;
  auto it = bitmaps_.find(name);
  if (it != bitmaps_.end()) return it->second;
  std::wstring wide = Widen(name);
  auto bitmap = static_cast<HBITMAP>(
      LoadImageW(instance_, wide.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  bitmaps_[name] = bitmap;
  return bitmap;
}

bool HasMagenta(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return false;
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof header.bmiHeader;
  header.bmiHeader.biWidth = info.bmWidth;
  header.bmiHeader.biHeight = -info.bmHeight;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  std::vector<DWORD> pixels(static_cast<size_t>(info.bmWidth) * info.bmHeight);
  HDC dc = GetDC(nullptr);
  int lines = GetDIBits(dc, bitmap, 0, info.bmHeight, pixels.data(), &header, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (lines <= 0) return false;
  for (DWORD pixel : pixels)
    if ((pixel & 0xFFFFFF) == 0xFF00FF) return true;
  return false;
}

HIMAGELIST Resources::Strip(const ImageList& images) {
  if (images.resource.empty()) return nullptr;
  std::string key = images.resource + "/" + std::to_string(images.width) + "x" +
                    std::to_string(images.height);
  auto it = strips_.find(key);
  if (it != strips_.end()) return it->second;
  HIMAGELIST list = nullptr;
  if (HBITMAP bitmap = Bitmap(images.resource)) {
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    const bool alpha = info.bmBitsPixel == 32;
    const bool magenta = !alpha && HasMagenta(bitmap);
    int count = images.count > 0 ? images.count : info.bmWidth / (images.width ? images.width : 1);
    list = ImageList_Create(images.width, images.height,
                            alpha ? ILC_COLOR32 : (ILC_COLOR24 | ILC_MASK), count, 0);
    if (list) {
      // The image list copies the pixels, so the cached bitmap stays usable.
      if (magenta)
        ImageList_AddMasked(list, bitmap, RGB(255, 0, 255));
      else
        ImageList_Add(list, bitmap, nullptr);
    }
  }
  strips_[key] = list;
  return list;
}

HICON Resources::Icon(const std::string& name, int size) {
  std::string resource = name.empty() ? std::string("MAINICON") : name;
  auto key = std::make_pair(resource, size);
  auto it = icons_.find(key);
  if (it != icons_.end()) return it->second;
  std::wstring wide = Widen(resource);
  auto icon = static_cast<HICON>(LoadImageW(instance_, wide.c_str(), IMAGE_ICON, size, size, 0));
  icons_[key] = icon;
  return icon;
}

}  // namespace ui::win32
