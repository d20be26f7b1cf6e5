#pragma once
// Where torvel-cli writes: whole lines on stdout or stderr, and at most one unfinished line on stdout (the
// probe's growing status line, a live progress bar) that the next whole line ends first, so that nothing is
// ever written into the middle of another line.
#include <cstdio>
#include <mutex>
#include <string>

namespace torvel::cli {

enum class Stream { Out, Err };

// Flushes f. A write to it that failed or fell short (a full disk, a closed pipe) is kept, the first one, so
// that the program does not end as if its output had gone out; stderr, where that is told, is not watched.
void FlushOutput(std::FILE* f);
// The system's text for the first lost output, or "" when all of it went out.
std::string LostOutput();

class Console {
 public:
  // live: out is a terminal, so an unfinished line may be drawn again in place.
  Console(std::FILE* out, std::FILE* err, bool live);
  virtual ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  bool Live() const { return live_; }

  virtual void Line(Stream stream, const std::string& text);

  // Starts an unfinished line on out (ending any earlier one) with text; tag names its owner.
  virtual void Open(int tag, const std::string& text);
  // The unfinished line's owner, or -1 when there is none.
  virtual int OpenTag() const;
  // Adds text to the unfinished line.
  virtual void Append(const std::string& text);
  // Draws the unfinished line again as text (live consoles only; otherwise the same as Open).
  virtual void Redraw(int tag, const std::string& text);
  // Ends the unfinished line, if there is one.
  virtual void EndOpen();

  // The latest whole line written on err since the last ForgetErrors (a run's last failure text), or "".
  std::string LastError() const;
  void ForgetErrors();

 protected:
  void NoteLine(Stream stream, const std::string& text);

 private:
  void EndOpenLocked();

  mutable std::mutex mutex_;
  std::FILE* out_;
  std::FILE* err_;
  bool live_;
  int openTag_ = -1;
  size_t openWidth_ = 0;
  std::string lastError_;  // guarded by mutex_
};

}  // namespace torvel::cli
