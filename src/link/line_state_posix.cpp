#include "link/line_state_posix.h"

#include <cerrno>

#if defined(__linux__)

// termios2 sets any rate (14400 and 56000 have no B constant) with BOTHER and c_ispeed/c_ospeed.
#include <asm/termbits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace torvel {

namespace {

constexpr tcflag_t kParityFlags = PARENB | PARODD | CMSPAR;
constexpr tcflag_t kRateFlags = CBAUD | (CBAUD << IBSHIFT);

bool ParityFlags(int parity, tcflag_t& flags) {
  switch (parity) {
    case 0: flags = 0; return true;
    case 1: flags = PARENB | PARODD; return true;
    case 2: flags = PARENB; return true;
    case 3: flags = PARENB | CMSPAR | PARODD; return true;  // stick parity: always 1
    case 4: flags = PARENB | CMSPAR; return true;           // stick parity: always 0
    default: return false;
  }
}

// A rate the classic constants name goes by its constant, which every driver knows; any other rate by BOTHER
// and the number itself.
tcflag_t RateFlags(int baudRate) {
  static constexpr struct {
    int rate;
    tcflag_t flag;
  } kNamed[] = {{50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
                {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
                {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
                {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
  for (const auto& named : kNamed) {
    if (named.rate == baudRate) return named.flag;
  }
  return BOTHER;
}

bool Took(const termios2& wanted, const termios2& got, bool pty) {
  const tcflag_t cflagMask = ~(kRateFlags | (pty ? kParityFlags : 0));
  const tcflag_t iflagMask = ~static_cast<tcflag_t>(pty ? INPCK : 0);
  return (wanted.c_cflag & cflagMask) == (got.c_cflag & cflagMask) &&
         (wanted.c_iflag & iflagMask) == (got.c_iflag & iflagMask) && wanted.c_oflag == got.c_oflag &&
         wanted.c_lflag == got.c_lflag;
}

}  // namespace

bool IsPseudoTerminal(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned int majorNumber = major(st.st_rdev);
  return (majorNumber >= 136 && majorNumber <= 143)  // Unix 98 pseudo-terminal slaves
         || majorNumber == 3;                        // old BSD-style slaves (ttyp*)
}

int ApplyLineState(int fd, int baudRate, int parity) {
  tcflag_t parityFlags = 0;
  if (baudRate <= 0 || !ParityFlags(parity, parityFlags)) return EINVAL;
  termios2 current{};
  if (ioctl(fd, TCGETS2, &current) != 0) return errno;

  // Built from zero, not from whatever the last user left on the port; only the line discipline is kept.
  termios2 wanted{};
  wanted.c_line = current.c_line;
  wanted.c_iflag = parity != 0 ? INPCK : 0;
  wanted.c_cflag = CS8 | CREAD | CLOCAL | RateFlags(baudRate) | parityFlags;  // input rate: the same
  wanted.c_ispeed = static_cast<speed_t>(baudRate);
  wanted.c_ospeed = static_cast<speed_t>(baudRate);
  wanted.c_cc[VMIN] = 0;
  wanted.c_cc[VTIME] = 0;

  const bool pty = IsPseudoTerminal(fd);
  if (ioctl(fd, TCSETS2, &wanted) != 0) {
    // Some kernels refuse a parity they cannot keep on a pseudo-terminal; it carries no parity anyway.
    if (!(pty && errno == EINVAL && parityFlags != 0)) return errno;
    termios2 plain = wanted;
    plain.c_cflag &= ~kParityFlags;
    plain.c_iflag &= ~static_cast<tcflag_t>(INPCK);
    if (ioctl(fd, TCSETS2, &plain) != 0) return errno;
  }
  // The call succeeds when any part took, so read the state back. The rate is left to the driver: a UART
  // gives the nearest rate its clock allows.
  termios2 got{};
  if (ioctl(fd, TCGETS2, &got) != 0) return errno;
  return Took(wanted, got, pty) ? 0 : EINVAL;
}

}  // namespace torvel

#else  // other POSIX systems: speed_t is the rate itself on the BSDs

#include <termios.h>

namespace torvel {

bool IsPseudoTerminal(int) { return false; }

int ApplyLineState(int fd, int baudRate, int parity) {
  if (baudRate <= 0 || parity < 0 || parity > 4) return EINVAL;
#if !defined(CMSPAR)
  if (parity >= 3) return EINVAL;  // no stick parity on this system
#endif
  termios t{};
  if (tcgetattr(fd, &t) != 0) return errno;
  cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
  t.c_cflag |= CS8 | CREAD | CLOCAL;
  if (parity != 0) {
    t.c_iflag |= INPCK;
    t.c_cflag |= PARENB;
    if (parity == 1 || parity == 3) t.c_cflag |= PARODD;
#if defined(CMSPAR)
    if (parity >= 3) t.c_cflag |= CMSPAR;
#endif
  }
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  if (cfsetspeed(&t, static_cast<speed_t>(baudRate)) != 0) return errno;
  if (tcsetattr(fd, TCSANOW, &t) != 0) return errno;
  return 0;
}

}  // namespace torvel

#endif
