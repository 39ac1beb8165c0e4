/*
 * Loads bitmaps, image-list strips and icons from the module's resources and caches every handle
 * in maps, including the null of a failed load; the destructor frees them all. A bitmap wanted at
 * another DPI comes from the picture DrawnFor picks. When that picture's size differs from the
 * 96-DPI size scaled, Read turns it into 32-bit pixels, Scale premultiplies and area-averages them
 * through Resample and Spans, and Write makes a new DIB section from the result. At 96 DPI a strip
 * is added to its list whole; at other scales each cell is scaled on its own. Magenta is kept as a
 * hard mask colour through scaling.
 */
#include "ui/win32/Resources.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ui/win32/Dpi.h"
#include "ui/win32/Text.h"

namespace ui::win32 {

namespace {

// Compared with `p & 0xFFFFFF`, the colour without its alpha byte; red and blue are both 0xFF, so
// swapping those channels gives the same value.
constexpr DWORD kMagenta = 0xFF00FF;

// A bitmap's pixels as 32-bit 0xAARRGGBB values, top row first.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> data;
  // Row-major with no bounds check: the caller keeps 0 <= x < width and 0 <= y < height.
  std::uint32_t& At(int x, int y) { return data[static_cast<size_t>(y) * width + x]; }
};

// Gives an empty Pixels (width 0, no data) for a null, unreadable or zero-sized bitmap, or when
// GetDIBits fails; callers test `data.empty()`. A 32-bit row needs no padding, so the buffer is
// exactly width*height values.
Pixels Read(HBITMAP bitmap) {
  Pixels pixels;
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
    return pixels;
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof header.bmiHeader;
  header.bmiHeader.biWidth = info.bmWidth;
  // A negative height asks for top-down rows, so data row 0 is the picture's top row.
  header.bmiHeader.biHeight = -info.bmHeight;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  pixels.data.resize(static_cast<size_t>(info.bmWidth) * info.bmHeight);
  HDC dc = GetDC(nullptr);
  const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(info.bmHeight), pixels.data.data(),
                              &header, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  // GetDIBits returns 0 on failure; the half-filled buffer is dropped.
  if (lines <= 0) {
    pixels.data.clear();
    return pixels;
  }
  // The sizes are set only on success, so an empty result also has width and height 0.
  pixels.width = info.bmWidth;
  pixels.height = info.bmHeight;
  return pixels;
}

// A DIB section of the pixels: 24-bit (alpha dropped) or 32-bit.
HBITMAP Write(const Pixels& pixels, int bits) {
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof header.bmiHeader;
  header.bmiHeader.biWidth = pixels.width;
  header.bmiHeader.biHeight = -pixels.height;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = static_cast<WORD>(bits);
  header.bmiHeader.biCompression = BI_RGB;
  void* bytes = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bytes, nullptr, 0);
  if (!bitmap || !bytes) return bitmap;
  auto* out = static_cast<unsigned char*>(bytes);
  // 24-bit DIB rows are padded to a multiple of 4 bytes; for width 5 this gives 15 bytes, and (15
  // + 3) & ~3 = 16.
  const size_t stride = bits == 32 ? static_cast<size_t>(pixels.width) * 4
                                   : (static_cast<size_t>(pixels.width) * 3 + 3) & ~size_t{3};
  for (int y = 0; y < pixels.height; ++y) {
    unsigned char* row = out + stride * static_cast<size_t>(y);
    for (int x = 0; x < pixels.width; ++x) {
      const std::uint32_t p = pixels.data[static_cast<size_t>(y) * pixels.width + x];
      if (bits == 32) {
        // Copies the value's bytes in memory order, which on little-endian Windows is blue, green,
        // red, alpha, the 32-bit DIB layout.
        std::copy_n(reinterpret_cast<const unsigned char*>(&p), 4, row + 4 * x);
      } else {
        // The low byte is blue, then green, then red; the alpha byte is dropped.
        row[3 * x] = static_cast<unsigned char>(p);
        row[3 * x + 1] = static_cast<unsigned char>(p >> 8);
        row[3 * x + 2] = static_cast<unsigned char>(p >> 16);
      }
    }
  }
  GdiFlush();
  return bitmap;
}

// The weights by which the source pixels [0, from) make each of `to`
// pixels: each new pixel averages the stretch of old pixels it covers.
struct Span {
  // Index of the first source pixel; `weights[k]` belongs to source pixel `first + k`, and the
  // weights of one span sum to about 1.
  int first = 0;
  std::vector<double> weights;
};

// For from=3 and to=2, step is 1.5: pixel 0 covers [0, 1.5) and gets weights 0.667 and 0.333 for
// sources 0 and 1; pixel 1 covers [1.5, 3) and gets 0.333 and 0.667 for sources 1 and 2. For
// enlarging from 2 to 3, the middle pixel takes 0.5 of each source.
std::vector<Span> Spans(int from, int to) {
  std::vector<Span> spans(static_cast<size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int i = 0; i < to; ++i) {
    const double start = i * step, end = (i + 1) * step;
    Span& span = spans[static_cast<size_t>(i)];
    span.first = static_cast<int>(start);
    // `s < from` keeps a rounding error in `end` from reading past the last source pixel.
    for (int s = span.first; s < from && s < end; ++s) {
      const double covered = std::min<double>(end, s + 1) - std::max<double>(start, s);
      span.weights.push_back(covered / step);
    }
  }
  return spans;
}

// Scales premultiplied pixels (channel values as doubles, 4 per pixel).
std::vector<double> Resample(const std::vector<double>& source, int width, int height, int to_width,
                             int to_height) {
  // Separable: first each row is resampled across into `rows` (to_width by height), then each
  // column is resampled down. Because the weights are linear, premultiplied channels average
  // without letting transparent pixels tint their neighbours.
  const auto across = Spans(width, to_width), down = Spans(height, to_height);
  std::vector<double> rows(static_cast<size_t>(to_width) * height * 4, 0.0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < to_width; ++x) {
      const Span& span = across[static_cast<size_t>(x)];
      double* out = &rows[(static_cast<size_t>(y) * to_width + x) * 4];
      for (size_t k = 0; k < span.weights.size(); ++k) {
        const double* in = &source[(static_cast<size_t>(y) * width + span.first + k) * 4];
        for (int c = 0; c < 4; ++c) out[c] += in[c] * span.weights[k];
      }
    }
  std::vector<double> result(static_cast<size_t>(to_width) * to_height * 4, 0.0);
  for (int y = 0; y < to_height; ++y) {
    const Span& span = down[static_cast<size_t>(y)];
    for (int x = 0; x < to_width; ++x) {
      double* out = &result[(static_cast<size_t>(y) * to_width + x) * 4];
      for (size_t k = 0; k < span.weights.size(); ++k) {
        // Source row `first + k` of the horizontally scaled image, at the same column.
        const double* in = &rows[((span.first + k) * static_cast<size_t>(to_width) + x) * 4];
        for (int c = 0; c < 4; ++c) out[c] += in[c] * span.weights[k];
      }
    }
  }
  return result;
}

// None treats every pixel as opaque, Magenta makes only pure magenta transparent, and Alpha takes
// each pixel's own alpha byte.
enum class Transparency { None, Magenta, Alpha };

// One picture (a rectangle of `source`) at a new size. Transparent pixels
// take no part in the colour of their neighbours. A magenta picture stays
// one: a new pixel that is mostly covered is opaque in the colour of what
// covers it, the rest magenta, so its mask stays as sharp as the drawn one.
Pixels Scale(Pixels& source, int left, int top, int width, int height, int to_width, int to_height,
             Transparency transparency) {
  // Four doubles per pixel: blue, green and red multiplied by alpha, then alpha itself. A
  // transparent pixel therefore adds nothing to any colour.
  std::vector<double> premultiplied(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = source.At(left + x, top + y);
      double alpha = 1.0;
      if (transparency == Transparency::Magenta && (p & 0xFFFFFF) == kMagenta) alpha = 0.0;
      if (transparency == Transparency::Alpha) alpha = (p >> 24) / 255.0;
      double* out = &premultiplied[(static_cast<size_t>(y) * width + x) * 4];
      out[0] = (p & 0xFF) * alpha;
      out[1] = ((p >> 8) & 0xFF) * alpha;
      out[2] = ((p >> 16) & 0xFF) * alpha;
      out[3] = alpha;
    }
  const std::vector<double> scaled = Resample(premultiplied, width, height, to_width, to_height);
  Pixels result;
  result.width = to_width;
  result.height = to_height;
  result.data.resize(static_cast<size_t>(to_width) * to_height);
  for (size_t i = 0; i < result.data.size(); ++i) {
    const double* in = &scaled[i * 4];
    const double alpha = in[3];
    // A new pixel that is 60% covered by opaque pixels and 40% by magenta has alpha 0.6; that is
    // at least 0.5, so it takes the average colour of the opaque part alone. At 0.4 it would turn
    // magenta.
    if (transparency == Transparency::Magenta && alpha < 0.5) {
      result.data[i] = kMagenta;
      continue;
    }
    auto channel = [&](int c) {
      // Undoing the premultiplication; adding 0.5 rounds, and the clamp keeps rounding errors
      // inside 0..255.
      const double value = alpha > 0 ? in[c] / alpha : 0.0;
      return static_cast<std::uint32_t>(std::clamp(value + 0.5, 0.0, 255.0));
    };
    // Only an Alpha picture keeps the averaged alpha; the others are opaque, and a 24-bit Write
    // drops this byte anyway.
    std::uint32_t a = transparency == Transparency::Alpha
                          ? static_cast<std::uint32_t>(std::clamp(alpha * 255.0 + 0.5, 0.0, 255.0))
                          : 0xFF;
    result.data[i] = (a << 24) | (channel(2) << 16) | (channel(1) << 8) | channel(0);
  }
  return result;
}

}  // namespace

// Frees every cached handle and skips the nulls; any handle given out earlier is invalid after
// this.
Resources::~Resources() {
  for (auto& [name, bitmap] : bitmaps_)
    if (bitmap) DeleteObject(bitmap);
  for (auto& [key, bitmap] : scaled_)
    if (bitmap) DeleteObject(bitmap);
  for (auto& [name, list] : strips_)
    if (list) ImageList_Destroy(list);
  for (auto& [key, icon] : icons_)
    if (icon) DestroyIcon(icon);
}

// A failed load is cached as null too, so a missing name is not looked up again.
// LR_CREATEDIBSECTION keeps the resource's bit depth, which the 32-bit alpha tests elsewhere
// depend on.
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

Resources::Drawn Resources::DrawnFor(const std::string& name, int dpi) {
  // Drawn pictures are named after the scale they were drawn for.
  constexpr std::pair<int, int> kScales[] = {{125, 120}, {150, 144}, {200, 192}};
  // Without a drawn scale variant, the 96-DPI picture is the fallback.
  Drawn largest{Bitmap(name), kBaseDpi};
  if (dpi <= kBaseDpi) return largest;
  for (const auto& [percent, scale_dpi] : kScales) {
    HBITMAP bitmap = Bitmap(name + "_" + std::to_string(percent));
    if (!bitmap) continue;
    // For dpi 130, "_125" (120) is below it and is kept as the largest so far; "_150" (144) is the
    // first at or above it and is returned. For dpi 250 nothing reaches it, so "_200" (192) is
    // returned if it exists.
    if (scale_dpi >= dpi) return {bitmap, scale_dpi};
    largest = {bitmap, scale_dpi};
  }
  return largest;
}

HBITMAP Resources::Bitmap(const std::string& name, int dpi) {
  HBITMAP base = Bitmap(name);
  if (!base || dpi == kBaseDpi) return base;
  // The size it has at `dpi` comes from the 96-DPI picture, as the size of
  // its place does: a picture drawn for the scale is used as it is.
  BITMAP info{};
  if (!GetObjectW(base, sizeof info, &info)) return nullptr;
  // The target size comes from the 96-DPI picture, whichever picture is then scaled.
  const int width = ToDevice(info.bmWidth, dpi), height = ToDevice(info.bmHeight, dpi);
  const Drawn drawn = DrawnFor(name, dpi);
  BITMAP drawn_info{};
  if (!GetObjectW(drawn.bitmap, sizeof drawn_info, &drawn_info)) return nullptr;
  // Tested before the cache: a drawn picture of exactly the right size is returned with no copy.
  if (drawn_info.bmWidth == width && drawn_info.bmHeight == height) return drawn.bitmap;
  auto key = std::make_pair(name, dpi);
  auto it = scaled_.find(key);
  if (it != scaled_.end()) return it->second;
  HBITMAP bitmap = nullptr;
  Pixels pixels = Read(drawn.bitmap);
  if (!pixels.data.empty()) {
    // Only 32-bit pictures are scaled with alpha; other pictures are scaled as opaque, with no
    // magenta handling here.
    const bool alpha = drawn_info.bmBitsPixel == 32;
    Pixels scaled = Scale(pixels, 0, 0, pixels.width, pixels.height, width, height,
                          alpha ? Transparency::Alpha : Transparency::None);
    bitmap = Write(scaled, alpha ? 32 : 24);
  }
  // A failed scale is cached as null and not tried again.
  scaled_[key] = bitmap;
  return bitmap;
}

// An empty or unreadable bitmap gives false.
bool HasMagenta(HBITMAP bitmap) {
  Pixels pixels = Read(bitmap);
  return std::any_of(pixels.data.begin(), pixels.data.end(),
                     [](std::uint32_t p) { return (p & 0xFFFFFF) == kMagenta; });
}

HIMAGELIST Resources::Strip(const ImageList& images, int dpi) {
  if (images.resource.empty()) return nullptr;
  // The key holds the resource, the cell size and the DPI, so the same strip with other cell sizes
  // is cached apart.
  std::string key = images.resource + "/" + std::to_string(images.width) + "x" +
                    std::to_string(images.height) + "@" + std::to_string(dpi);
  auto it = strips_.find(key);
  if (it != strips_.end()) return it->second;
  HIMAGELIST list = nullptr;
  if (HBITMAP bitmap = Bitmap(images.resource)) {
    BITMAP info{};
    GetObjectW(bitmap, sizeof info, &info);
    const bool alpha = info.bmBitsPixel == 32;
    const bool magenta = !alpha && HasMagenta(bitmap);
    // Guards the division below when `images.width` is 0.
    const int width = images.width ? images.width : 1;
    // With no count given, the whole cells that fit across the 96-DPI strip: 160 pixels of
    // 16-pixel cells give 10.
    int count = images.count > 0 ? images.count : info.bmWidth / width;
    const int cell_width = ToDevice(images.width, dpi), cell_height = ToDevice(images.height, dpi);
    // A 32-bit strip keeps its alpha; any other strip gets 24-bit colour plus a mask.
    list = ImageList_Create(cell_width, cell_height, alpha ? ILC_COLOR32 : (ILC_COLOR24 | ILC_MASK),
                            count, 0);
    if (list && dpi == kBaseDpi) {
      // The image list copies the pixels; but adding with a mask blackens
      // the masked pixels of the bitmap given, so it is given a copy: the
      // cached bitmap keeps its magenta for the strips of other scales.
      if (magenta) {
        if (auto copy = static_cast<HBITMAP>(CopyImage(bitmap, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))) {
          ImageList_AddMasked(list, copy, RGB(255, 0, 255));
          DeleteObject(copy);
        }
      } else {
        ImageList_Add(list, bitmap, nullptr);
      }
    } else if (list) {
      // From the strip drawn for the nearest scale at or above this one,
      // cell by cell, so that no picture bleeds into its neighbour.
      const Drawn drawn = DrawnFor(images.resource, dpi);
      BITMAP drawn_info{};
      GetObjectW(drawn.bitmap, sizeof drawn_info, &drawn_info);
      const bool drawn_alpha = drawn_info.bmBitsPixel == 32;
      const Transparency kind = drawn_alpha                  ? Transparency::Alpha
                                : HasMagenta(drawn.bitmap) ? Transparency::Magenta
                                                           : Transparency::None;
      const int from_width = ToDevice(images.width, drawn.dpi);
      const int from_height = ToDevice(images.height, drawn.dpi);
      Pixels pixels = Read(drawn.bitmap);
      // Cells lie side by side on the top row of the drawn strip at its own DPI. The loop stops at
      // the first cell that runs past the strip or fails to write, which leaves the list shorter.
      for (int i = 0; i < count && !pixels.data.empty(); ++i) {
        const int left = i * from_width;
        if (left + from_width > pixels.width || from_height > pixels.height) break;
        Pixels cell = Scale(pixels, left, 0, from_width, from_height, cell_width, cell_height, kind);
        // Written at the list's depth, which follows the 96-DPI strip, not the drawn one.
        HBITMAP scaled = Write(cell, alpha ? 32 : 24);
        if (!scaled) break;
        if (magenta)
          ImageList_AddMasked(list, scaled, RGB(255, 0, 255));
        else
          ImageList_Add(list, scaled, nullptr);
        // The image list keeps its own copy of the pixels, so the temporary bitmap is freed at
        // once.
        DeleteObject(scaled);
      }
    }
  }
  strips_[key] = list;
  return list;
}

HICON Resources::Icon(const std::string& name, int size) {
  // An empty name means the resource "MAINICON".
  std::string resource = name.empty() ? std::string("MAINICON") : name;
  auto key = std::make_pair(resource, size);
  auto it = icons_.find(key);
  if (it != icons_.end()) return it->second;
  std::wstring wide = Widen(resource);
  // Loaded without LR_SHARED, so each icon is its own handle and is destroyed by the destructor; a
  // failed load is cached as null per name and size.
  auto icon = static_cast<HICON>(LoadImageW(instance_, wide.c_str(), IMAGE_ICON, size, size, 0));
  icons_[key] = icon;
  return icon;
}

}  // namespace ui::win32
