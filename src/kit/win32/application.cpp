#include "kit/application.h"

#include <windows.h>
// windows.h first: the headers below need its types.
#include <commctrl.h>
#include <objbase.h>

#include "kit/win32/pictures.h"
#include "kit/win32/win32_app.h"

namespace torvel::gui {

HICON ProgramIcon(int size) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, LR_SHARED));
}

int RunApplication(int /*argc*/, char** /*argv*/, const std::function<void()>& body) {
  INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // The file dialogs want COM on the thread that opens them.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  StartPictures();
  StartWindowThread();
  body();
  StopWindowThread();
  StopPictures();
  if (SUCCEEDED(com)) CoUninitialize();
  return 0;
}

}  // namespace torvel::gui
