/*
 * Lets several receivers' consoles share one pair of output streams under one mutex. SharedScreen
 * keeps a Row per receiver (prefix, owning tag, unfinished text), and each ReceiverConsole
 * forwards its Console calls to its own row. On a live terminal, every change erases the block of
 * rows with ANSI cursor-up and erase-below, writes any whole line, then redraws the rows beneath
 * it. When not live, a row's text is held until it ends and is then written once. The helpers
 * ending in Locked expect the mutex to be held already.
 */
#include "cli/shared_screen.h"

#include <utility>

namespace torvel::cli {

namespace {

constexpr int kUsualColumns = 80;  // when the terminal does not tell

}  // namespace

SharedScreen::SharedScreen(std::FILE* out, std::FILE* err, bool live, std::vector<std::string> prefixes,
                           int columns)
    : out_(out), err_(err), live_(live), rowWidth_(static_cast<size_t>((columns > 1 ? columns : kUsualColumns) - 1)) {
  for (std::string& prefix : prefixes) rows_.push_back(Row{std::move(prefix), -1, {}});
}

void SharedScreen::WriteLineLocked(std::FILE* f, const std::string& text) {
  std::fputs(text.c_str(), f);
  std::fputc('\n', f);
  FlushOutput(f);
}

void SharedScreen::EraseRowsLocked() {
  if (drawn_ == 0) return;
  // Up to the first row, then erase everything below.
  std::fprintf(out_, "\x1b[%zuA\r\x1b[J", drawn_);
  FlushOutput(out_);
  drawn_ = 0;
}

void SharedScreen::DrawRowsLocked() {
  for (const Row& row : rows_) {
    // Every row is drawn, empty ones included, so drawn_ always equals the row count after a draw.
    const std::string text = (row.prefix + row.text).substr(0, rowWidth_);
    WriteLineLocked(out_, text);
  }
  drawn_ = rows_.size();
}

void SharedScreen::EndRowLocked(Row& row) {
  if (row.tag < 0) return;
  if (!row.text.empty()) {
    // Erases first so that the ended text lands above the rows; the callers redraw the rows
    // afterwards where that is needed.
    if (live_) EraseRowsLocked();
    WriteLineLocked(out_, row.prefix + row.text);
  }
  row.tag = -1;
  row.text.clear();
}

void SharedScreen::Line(size_t row, Stream stream, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Row& r = rows_.at(row);
  if (live_) {
    // The row's own unfinished text ends first, as on a console of its own.
    EndRowLocked(r);
    EraseRowsLocked();
    WriteLineLocked(stream == Stream::Out ? out_ : err_, r.prefix + text);
    DrawRowsLocked();
    return;
  }
  EndRowLocked(r);
  WriteLineLocked(stream == Stream::Out ? out_ : err_, r.prefix + text);
}

void SharedScreen::SetRow(size_t row, int tag, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Row& r = rows_.at(row);
  // A new owner's tag turns the old text into a whole line; the same tag only replaces the text,
  // which is then redrawn in place.
  if (r.tag != tag) EndRowLocked(r);
  r.tag = tag;
  r.text = text;
  if (!live_) return;
  EraseRowsLocked();
  DrawRowsLocked();
}

void SharedScreen::AppendRow(size_t row, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  Row& r = rows_.at(row);
  r.text += text;
  if (!live_) return;
  EraseRowsLocked();
  DrawRowsLocked();
}

int SharedScreen::RowTag(size_t row) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rows_.at(row).tag;
}

void SharedScreen::EndRow(size_t row) {
  std::lock_guard<std::mutex> lock(mutex_);
  Row& r = rows_.at(row);
  // Taken before EndRowLocked clears the row: only a row that was erased needs the redraw.
  const bool shown = r.tag >= 0 && !r.text.empty();
  EndRowLocked(r);
  if (live_ && shown) DrawRowsLocked();
}

void SharedScreen::Plain(Stream stream, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Nothing is redrawn after this, so the plain line stays below every row.
  for (Row& row : rows_) EndRowLocked(row);
  EraseRowsLocked();
  WriteLineLocked(stream == Stream::Out ? out_ : err_, text);
}

ReceiverConsole::ReceiverConsole(SharedScreen& screen, size_t row)
    : Console(screen.Out(), screen.Err(), screen.Live()), screen_(screen), row_(row) {}

// Ends the row on destruction so that held text is still written out.
ReceiverConsole::~ReceiverConsole() { screen_.EndRow(row_); }

void ReceiverConsole::Line(Stream stream, const std::string& text) {
  NoteLine(stream, text);
  screen_.Line(row_, stream, text);
}

void ReceiverConsole::Open(int tag, const std::string& text) {
  // Ends any open text first, even one with the same tag, so each Open begins a fresh row text.
  screen_.EndRow(row_);
  screen_.SetRow(row_, tag, text);
}

int ReceiverConsole::OpenTag() const { return screen_.RowTag(row_); }

void ReceiverConsole::Append(const std::string& text) { screen_.AppendRow(row_, text); }

void ReceiverConsole::Redraw(int tag, const std::string& text) {
  // Not live, a redraw acts as Open: the previous text is written out as its own line.
  if (!screen_.Live()) {
    Open(tag, text);
    return;
  }
  screen_.SetRow(row_, tag, text);
}

void ReceiverConsole::EndOpen() { screen_.EndRow(row_); }

}  // namespace torvel::cli
