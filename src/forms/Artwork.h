#pragma once
// Names of the pictures in VKT.exe's resources (bitmaps unless noted). The
// strips hold same-sized pictures side by side, in the order given.
// Every bitmap is 24-bit. The strips (TOOLS32, DRIVES16, MENU16) and REFRESH
// are masked: magenta RGB(255,0,255) is transparent, and their edges are
// already blended onto the button face RGB(212,208,200), so add them to an
// image list with that mask colour (ImageList_AddMasked) or draw them
// transparently. All other bitmaps are opaque: the GROUP_* pictures stand on
// the button face, the banners and window buttons fill their whole place.
namespace forms::art {

inline constexpr char kProgramIcon[] = "MAINICON";      // icon resource
inline constexpr char kUpdateIcon[] = "UPDATEICON";     // icon resource
inline constexpr char kCaption[] = "CAPTION";           // 593 x 39
inline constexpr char kMinimize[] = "MINIMIZE";         // 19 x 18
inline constexpr char kClose[] = "CLOSE";               // 19 x 18
// 32 x 32 strip: 0 scan files, 1 scan folder, 2 begin scan, 3 stop,
// 4 online update, 5 option, 6 our website, 7 help.
inline constexpr char kTools32[] = "TOOLS32";
inline constexpr int kTools32Count = 8;
// 16 x 16 strip: 0 computer, 1 disk, 2 CD-ROM, 3 floppy, 4 RAM disk.
inline constexpr char kDrives16[] = "DRIVES16";
inline constexpr int kDrives16Count = 5;
// 16 x 16 strip: 0 begin, 1 stop, 2 scan folder, 3 scan file, 4 firewall,
// 5 update, 6 option, 7 help, 8 website.
inline constexpr char kMenu16[] = "MENU16";
inline constexpr int kMenu16Count = 9;
// 32 x 32 group-box pictures of the options dialog.
inline constexpr char kGroupFileType[] = "GROUP_FILETYPE";
inline constexpr char kGroupScanOver[] = "GROUP_SCANOVER";
inline constexpr char kGroupFound[] = "GROUP_FOUND";
inline constexpr char kGroupAutorun[] = "GROUP_AUTORUN";
inline constexpr char kGroupTimeScan[] = "GROUP_TIMESCAN";
inline constexpr char kGroupAutoUpdate[] = "GROUP_AUTOUPDATE";
inline constexpr char kGroupOther[] = "GROUP_OTHER";
inline constexpr char kWizardSide[] = "WIZARD_SIDE";    // 124 x 245
inline constexpr char kRefresh[] = "REFRESH";           // 16 x 16
inline constexpr char kAboutBanner[] = "ABOUT_BANNER";  // 461 x 189

}  // namespace forms::art
