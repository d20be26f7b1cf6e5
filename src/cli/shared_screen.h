#pragma once
// The terminal (or log) that several receivers' consoles share when one command runs on several ports. Each
// receiver has a row for its unfinished line (the probe's growing status, a live bar); whole lines go above
// the rows. Every line and row begins with the receiver's prefix ("DEVICE: ").
//   live (a terminal): the rows stay at the bottom, one per receiver in the order given, and are drawn again
//            in place (ANSI cursor up and erase below); a row's text that ends becomes a line above them
//   not live (a log, a pipe): a row's text is kept until it ends and then written as one whole line, so the
//            receivers' lines never run into each other
// Threads: every call may come from any receiver's thread; one lock keeps each line whole.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "cli/console.h"

namespace torvel::cli {

class SharedScreen {
 public:
  // columns: the terminal's width (0: unknown); a live row is cut to fit, since a row that wraps would take
  // two lines and the rows' top could no longer be found.
  SharedScreen(std::FILE* out, std::FILE* err, bool live, std::vector<std::string> prefixes, int columns = 0);
  SharedScreen(const SharedScreen&) = delete;
  SharedScreen& operator=(const SharedScreen&) = delete;

  bool Live() const { return live_; }
  std::FILE* Out() const { return out_; }
  std::FILE* Err() const { return err_; }

  // A whole line of the receiver at row, on stream.
  void Line(size_t row, Stream stream, const std::string& text);
  // Starts the row's unfinished text (tag names its owner), ending a text of another owner first; the same
  // owner's text is drawn again in place.
  void SetRow(size_t row, int tag, const std::string& text);
  void AppendRow(size_t row, const std::string& text);
  int RowTag(size_t row) const;
  // The row's text, if any, becomes a whole line.
  void EndRow(size_t row);
  // A line of its own, without a prefix, below everything (the closing summary).
  void Plain(Stream stream, const std::string& text);

 private:
  struct Row {
    std::string prefix;
    int tag = -1;
    std::string text;
  };

  void EndRowLocked(Row& row);
  void WriteLineLocked(std::FILE* f, const std::string& text);
  void EraseRowsLocked();
  void DrawRowsLocked();

  mutable std::mutex mutex_;
  std::FILE* out_;
  std::FILE* err_;
  bool live_;
  std::vector<Row> rows_;
  size_t drawn_ = 0;  // rows on the screen below the last line (live)
  size_t rowWidth_;
};

// A receiver's console on a shared screen: what it prints carries its prefix and keeps to its row.
class ReceiverConsole : public Console {
 public:
  ReceiverConsole(SharedScreen& screen, size_t row);
  ~ReceiverConsole() override;

  void Line(Stream stream, const std::string& text) override;
  void Open(int tag, const std::string& text) override;
  int OpenTag() const override;
  void Append(const std::string& text) override;
  void Redraw(int tag, const std::string& text) override;
  void EndOpen() override;

 private:
  SharedScreen& screen_;
  size_t row_;
};

}  // namespace torvel::cli
