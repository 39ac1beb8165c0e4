// vkt_security: the security descriptor a quarantine folder is made with,
// read by the system and written back as SDDL, is exactly the one the code
// builds: owned by the given user, a protected list (nothing inherited)
// with full access for that user, SYSTEM and Administrators alone. Exit
// code 0 when each case reads back as written.
#include <windows.h>

#include <cstdio>
#include <string>

#include "os/win32/Win32Security.h"
#include "os/win32/WideText.h"

int main() {
  const std::wstring user = os::win32::RunningUserSid();
  const std::wstring cases[] = {user, L"S-1-5-21-1004336348-1177238915-682003330-1001"};
  int failed = 0;
  for (const std::wstring& sid : cases) {
    const std::wstring built = os::win32::OwnFolderSddl(sid);
    const std::wstring expected = L"O:" + sid + L"D:P(A;OICI;FA;;;" + sid + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    const std::wstring read = os::win32::ReadBackSddl(built);
    std::printf("%s\n", os::win32::FromWide(read).c_str());
    if (sid.empty() || built != expected || read != expected) {
      std::printf("expected %s\n", os::win32::FromWide(expected).c_str());
      failed = 1;
    }
  }
  return failed;
}
