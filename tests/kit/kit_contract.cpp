// The widget kit's contract, the same for every kit: one script of the program's and the user's actions over
// the wizard's dialogs, written down as what each action reported and what the controls then read. The Qt
// kit (offscreen) and the Windows kit (under Wine) must each write tests/kit/kit_contract.expected.
//   kit_contract OUTPUT_FILE
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/application.h"
#include "kit/dialog_controls.h"
#include "kit/dialog_ids.h"
#include "kit/language.h"
#include "user_actions.h"

namespace torvel::test {
namespace {

using gui::DialogControls;

// Builds the wizard window with its three panel pages and routes every control that has an id of 0
// or more to events_. Run then writes the transcript; the constructor's wiring must come first.
class Script {
 public:
  Script() {
    // The pages get wizard_.get() as parent. wizard_ is declared before pages_, so the pages are
    // destroyed first and never outlive their parent.
    wizard_ = std::make_unique<DialogControls>(kDialogWizard, nullptr, DialogControls::Role::Window);
    for (int page : {kDialogConnectPage, kDialogSelectPage, kDialogDownloadPage})
      pages_.push_back(std::make_unique<DialogControls>(page, wizard_.get(), DialogControls::Role::Panel));
    // Every addressed control reports to the transcript.
    for (DialogControls* d : Dialogs())
      for (const gui::ControlTemplate& c : d->Template().controls)
        if (c.id >= 0) d->OnCommand(c.id, [this, id = c.id] { events_ << " " << id; });
    // Only the wizard and the connect page are shown at the start; the select page is shown just
    // for the click section.
    wizard_->Show(true);
    pages_[0]->Show(true);
  }

  std::string Run() {
    out_ << "# built\n";
    // The starting state of every addressed control in every dialog, before any action.
    for (DialogControls* d : Dialogs())
      for (const gui::ControlTemplate& c : d->Template().controls)
        if (c.id >= 0) State(*d, c.id);

    DialogControls& connect = *pages_[0];
    DialogControls& select = *pages_[1];
    DialogControls& download = *pages_[2];

    out_ << "# the program's changes report nothing\n";
    // "7" is not an item of the list combo; the transcript records what the kit then reads back.
    Act("SetText list combo to an item", connect, kIdBaudCombo, [&] { connect.SetText(kIdBaudCombo, "9600"); });
    Act("SetText list combo to no item", connect, kIdBaudCombo, [&] { connect.SetText(kIdBaudCombo, "7"); });
    Act("SetCurrentIndex", connect, kIdParityCombo, [&] { connect.SetCurrentIndex(kIdParityCombo, 2); });
    Act("AddItem", connect, kIdPortCombo, [&] {
      connect.AddItem(kIdPortCombo, "COM1");
      connect.AddItem(kIdPortCombo, "COM2");
    });
    Act("SetCurrentIndex editable combo", connect, kIdPortCombo, [&] { connect.SetCurrentIndex(kIdPortCombo, 1); });
    Act("SetText editable combo", connect, kIdPortCombo, [&] { connect.SetText(kIdPortCombo, "/dev/ttyUSB0"); });
    Act("SetChecked", select, kIdUpdateAll, [&] { select.SetChecked(kIdUpdateAll, true); });
    Act("SetText edit", select, kIdImagePath, [&] { select.SetText(kIdImagePath, "C:\\images\\new.bin"); });
    Act("SetText list", select, kIdChunkList, [&] { select.SetText(kIdChunkList, "ignored"); });
    Act("SetText progress", download, kIdRamProgress, [&] { download.SetText(kIdRamProgress, "ignored"); });
    // Values above 100 and below 0 show how each kit clamps or keeps a progress value.
    Act("SetProgress above 100", download, kIdRamProgress, [&] { download.SetProgress(kIdRamProgress, 150); });
    Act("SetProgress below 0", download, kIdBurnProgress, [&] { download.SetProgress(kIdBurnProgress, -5); });
    Act("SetEnabled false", select, kIdChunkList, [&] { select.SetEnabled(kIdChunkList, false); });
    Act("SetVisible false", select, kIdIncludeBoot, [&] { select.SetVisible(kIdIncludeBoot, false); });

    out_ << "# a longer text makes room for itself on labels, buttons and check boxes\n";
    Widens("label", download, kIdDownloadStatus1);
    Widens("button", connect, kIdSaveCopy);
    Widens("check box", select, kIdUpdateAll);
    Widens("frame button", *wizard_, kIdNext);

    out_ << "# the user's own actions report\n";
    // Clicks only reach controls of a shown page, so select is shown for them and hidden again
    // afterwards.
    select.Show(true);
    Act("click check box", select, kIdUpdateAll, [&] { UserClicks(select, kIdUpdateAll); });
    Act("click check box again", select, kIdUpdateAll, [&] { UserClicks(select, kIdUpdateAll); });
    Act("click button", *wizard_, kIdNext, [&] { UserClicks(*wizard_, kIdNext); });
    Act("click disabled button", *wizard_, kIdBack, [&] { UserClicks(*wizard_, kIdBack); });
    Act("click hidden check box", select, kIdIncludeBoot, [&] { UserClicks(select, kIdIncludeBoot); });
    select.Show(false);
    Act("Down on list combo", connect, kIdBaudCombo, [&] { UserPressesDown(connect, kIdBaudCombo); });
    Act("Down on list combo", connect, kIdParityCombo, [&] { UserPressesDown(connect, kIdParityCombo); });

    out_ << "# the language: every text shown in it at once, the program keeping the seed's\n";
    // Each menu item appends its own tag to events_, like the control callbacks, so a menu command
    // would show up in a transcript line.
    wizard_->AddSystemSubmenu("Language", {{0x0020, "العربية", [this] { events_ << " ar"; }},
                                           {0x0030, "English", [this] { events_ << " en"; }}});
    // The script sets the check marks itself, before and after the switch, and reads them back
    // below.
    wizard_->CheckSystemMenuItem(0x0020, true);
    const std::vector<std::pair<DialogControls*, int>> shown = {
        {wizard_.get(), kIdCancel}, {wizard_.get(), kIdNext}, {&connect, kIdSaveCopy}, {&connect, kIdPortCombo},
        {&select, kIdIncludeBoot}, {&select, kIdImagePath}, {&download, kIdDownloadStatus1}};
    // The user's text is set before the switch, so the transcript shows whether switching language
    // touched it.
    select.SetText(kIdImagePath, "ملف");  // the user's own text: never translated
    // A program text set in the seed's spelling; Shown prints both the shown and the stored text,
    // so any translation appears as a difference between them.
    download.SetText(kIdDownloadStatus1, "Open Serail Port Failed");
    gui::SetLanguage(gui::Language::English);
    wizard_->CheckSystemMenuItem(0x0020, false);
    wizard_->CheckSystemMenuItem(0x0030, true);
    for (const auto& [d, id] : shown) Shown(*d, id);
    out_ << "  checked ar " << wizard_->IsSystemMenuItemChecked(0x0020) << " en "
         << wizard_->IsSystemMenuItemChecked(0x0030) << "\n";
    // A non-seed text set while English is active, then restored before switching back to the
    // seed.
    download.SetText(kIdDownloadStatus1, "الحاله");
    Shown(download, kIdDownloadStatus1);
    download.SetText(kIdDownloadStatus1, "Open Serail Port Failed");
    gui::SetLanguage(gui::Language::Seed);
    for (const auto& [d, id] : shown) Shown(*d, id);
    // Switching again and again moves nothing further: each switch lays the dialog out from its template.
    std::vector<int> widths;
    // Widths after the first switch back are the baseline for the next English-then-seed round
    // trip.
    for (const auto& [d, id] : shown) widths.push_back(WidthOf(*d, id));
    gui::SetLanguage(gui::Language::English);
    gui::SetLanguage(gui::Language::Seed);
    bool samePlaces = true;
    for (std::size_t i = 0; i < shown.size(); ++i)
      samePlaces = samePlaces && WidthOf(*shown[i].first, shown[i].second) == widths[i];
    out_ << "  widths as after the first switch back " << samePlaces << "\n";
    return out_.str();
  }

 private:
  // The wizard first, then the pages in construction order; the pointers remain owned by wizard_
  // and pages_.
  std::vector<DialogControls*> Dialogs() {
    std::vector<DialogControls*> all{wizard_.get()};
    for (auto& page : pages_) all.push_back(page.get());
    return all;
  }

  // What a control reads, by what its kind has.
  void State(DialogControls& d, int id) {
    const gui::ControlTemplate& c = *d.TemplateOf(id);
    out_ << "  " << id << ": text \"" << d.Text(id) << "\"";
    if (c.kind == gui::ControlKind::CheckBox) out_ << " checked " << d.IsChecked(id);
    if (c.kind == gui::ControlKind::Combo) {
      out_ << " index " << d.CurrentIndex(id) << " of " << d.ItemCount(id);
      // The last item is asked for only when there is one, so ItemText never gets index -1.
      if (d.ItemCount(id) > 0) out_ << " last \"" << d.ItemText(id, d.ItemCount(id) - 1) << "\"";
    }
    if (c.kind == gui::ControlKind::Progress) out_ << " at " << d.Progress(id);
    if (c.kind == gui::ControlKind::ListView) out_ << " items " << d.ItemCount(id);
    out_ << " shown " << d.IsShown(id) << " enabled " << d.IsEnabled(id) << "\n";
  }

  void Shown(DialogControls& d, int id) {
    out_ << "  " << id << ": shown \"" << d.ShownText(id) << "\" text \"" << d.Text(id) << "\"\n";
  }

  // events_ is cleared, so the line lists only the ids the action itself reported, for example "
  // events 1009", or " none".
  void Act(const char* what, DialogControls& d, int id, const std::function<void()>& action) {
    events_.str(std::string());
    action();
    const std::string events = events_.str();
    out_ << what << " (" << id << "): events" << (events.empty() ? " none" : events) << "\n";
    State(d, id);
  }

  void Widens(const char* what, DialogControls& d, int id) {
    const int before = WidthOf(d, id);
    events_.str(std::string());
    // The extra text goes after the current text; "wider" prints as 1 or 0 because the stream has
    // no boolalpha.
    d.SetText(id, d.Text(id) + " and a good deal more text than the template made room for");
    const std::string events = events_.str();
    out_ << what << " (" << id << "): events" << (events.empty() ? " none" : events) << ", wider "
         << (WidthOf(d, id) > before) << "\n";
  }

  std::unique_ptr<DialogControls> wizard_;
  std::vector<std::unique_ptr<DialogControls>> pages_;
  // The whole transcript, returned by Run.
  std::ostringstream out_;
  // Scratch space for the ids reported by one action; Act and Widens clear it first.
  std::ostringstream events_;
};

}  // namespace
}  // namespace torvel::test

// Exits 2 on wrong usage. It exits 1 when the file could not be written, or when the callback
// never ran and written stayed false.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kit_contract OUTPUT_FILE\n");
    return 2;
  }
  const std::string output = argv[1];
  bool written = false;
  // The Script is built inside the callback, so its dialogs exist only while the kit's application
  // is running.
  torvel::gui::RunApplication(argc, argv, [&] {
    torvel::test::Script script;
    std::ofstream file(output, std::ios::binary);
    file << script.Run();
    // Only the stream state after writing is checked; the file is closed when the callback
    // returns.
    written = static_cast<bool>(file);
  });
  return written ? 0 : 1;
}
