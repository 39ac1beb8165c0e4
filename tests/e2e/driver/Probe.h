#pragma once
// What vktprobe.dll fills in when the driver starts ProbeMenu in VKT.exe's
// process: menus cannot be read from another process under Wine, so the
// driver has the owner read its own popup menu.
#include <cstdint>

namespace driver {

struct ProbeMenuItem {
  std::uint32_t id;
  std::uint32_t type;   // MFT_* bits
  std::uint32_t state;  // MFS_* bits
  std::uint32_t has_submenu;
  std::int32_t rect[4];  // screen, left top right bottom
  wchar_t text[128];
};

struct ProbeMenuBlock {
  std::uint64_t menu;  // HMENU in
  std::int32_t count;  // items out (-1: not a menu)
  std::int32_t reserved;
  ProbeMenuItem items[64];
};

// Tool bars whose tips come from their owner on request (TTN_GETDISPINFO)
// are asked from inside, as their tool-tip window would ask.
struct ProbeTipsBlock {
  std::uint64_t toolbar;  // in
  std::uint64_t tooltip;  // in: the tool bar's tool-tip window
  std::int32_t count;     // in
  std::int32_t ids[64];   // in: button command ids
  wchar_t texts[64][160]; // out
};

// A static's text measured as the static draws it, in its own font (a font
// handle means nothing outside the process that made it); or any text on
// one line in a window's font (a button's caption, a column's header).
struct ProbeExtentBlock {
  std::uint64_t window;     // in
  std::int32_t width;       // out
  std::int32_t height;      // out
  std::int32_t one_line;    // in: measure `text` (or the window's) on one line
  wchar_t text[256];        // in: the text to measure; empty for the window's
};

// The size of the pictures a control shows: a tool bar's or a tree's image
// lists, a static's bitmap (handles that mean nothing outside the process);
// and a digest of the normal pictures' pixels, by which the test knows which
// of the drawn bitmaps they came from.
struct ProbePicturesBlock {
  std::uint64_t window;    // in
  std::int32_t normal[2];  // out: width, height (0, 0 when there are none)
  std::int32_t state[2];   // out: a tree's state pictures (its check boxes)
  std::uint32_t digest;    // out: FNV-1a of the normal pictures, see probe.cpp
};

}  // namespace driver
