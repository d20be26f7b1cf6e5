#pragma once
// Line settings of an open POSIX serial device. A translation unit of its own: on Linux it speaks termios2
// through <asm/termbits.h>, whose struct termios clashes with the C library's <termios.h>.

namespace torvel {

// Raw 8 data bits, 1 stop bit, the parity code (0 none, 1 odd, 2 even, 3 mark, 4 space) with input parity
// checking exactly when it is not none, no flow control of either kind, CLOCAL|CREAD, reads that return at
// once (VMIN 0, VTIME 0), any rate in bit/s. 0 on success, else an errno value.
// On a pseudo-terminal the kernel keeps no parity (Linux drops PARENB), so there the state is accepted when
// everything but the parity took.
int ApplyLineState(int fd, int baudRate, int parity);

// True for the slave side of a pseudo-terminal.
bool IsPseudoTerminal(int fd);

}  // namespace torvel
