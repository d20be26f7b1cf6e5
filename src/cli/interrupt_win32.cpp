#include "cli/interrupt.h"

#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <utility>

namespace torvel::cli {

namespace {

std::atomic<const std::vector<CSerialLink*>*> g_links{nullptr};
std::atomic<int> g_signal{0};

// Runs on a thread of its own that the system starts for the event, so it may make the stop request itself.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  const std::vector<CSerialLink*>* links = g_links.load();
  if (links == nullptr) return FALSE;
  const int sig = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
  int none = 0;
  if (!g_signal.compare_exchange_strong(none, sig)) return FALSE;  // the second one: the default, ExitProcess
  for (CSerialLink* link : *links) link->RequestStop();
  return TRUE;
}

}  // namespace

struct InterruptWatch::State {
  std::vector<CSerialLink*> links;
};

InterruptWatch::InterruptWatch(std::vector<CSerialLink*> links) : state_(std::make_unique<State>()) {
  state_->links = std::move(links);
  g_signal = 0;
  g_links = &state_->links;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  g_links = nullptr;
}

int InterruptWatch::Signal() const { return g_signal; }

void EndBySignal(int) {
  std::fflush(nullptr);
  ExitProcess(STATUS_CONTROL_C_EXIT);  // what a console program ended by Ctrl-C returns
}

}  // namespace torvel::cli
