#include "kit/window_thread.h"

#include <windows.h>

#include <atomic>
#include <memory>

#include "kit/win32/win32_app.h"

namespace torvel::gui {

namespace {

constexpr UINT kRunCall = WM_APP + 1;  // lParam: a std::function<void()>* that the window procedure owns
std::atomic<DWORD> windowThread{0};
std::atomic<HWND> callWindow{nullptr};

LRESULT CALLBACK CallProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kRunCall) {
    std::unique_ptr<std::function<void()>> call(reinterpret_cast<std::function<void()>*>(lParam));
    (*call)();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

void StartWindowThread() {
  windowThread = GetCurrentThreadId();
  WNDCLASSW wc{};
  wc.lpfnWndProc = CallProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TorvelCalls";
  RegisterClassW(&wc);
  // A message-only window: posted calls reach it through whatever message loop runs, a modal box's too.
  callWindow = CreateWindowExW(0, L"TorvelCalls", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
}

void StopWindowThread() {
  HWND window = callWindow.exchange(nullptr);
  if (window != nullptr) DestroyWindow(window);
  // Calls still queued go with the window's messages; their owners (the gates) were closed before.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, kRunCall, kRunCall, PM_REMOVE)) delete reinterpret_cast<std::function<void()>*>(msg.lParam);
}

bool OnWindowThread() { return windowThread != 0 && GetCurrentThreadId() == windowThread; }

void PostToWindowThread(std::function<void()> call) {
  HWND window = callWindow;
  if (window == nullptr) return;
  auto* queued = new std::function<void()>(std::move(call));
  if (!PostMessageW(window, kRunCall, 0, reinterpret_cast<LPARAM>(queued))) delete queued;
}

}  // namespace torvel::gui
