// The wizard in the seed's texts and in English: the catalogue against the dialog table and the sources, the
// switch at run time from the Language menu on every page, the backup dialog, the about box and message boxes,
// --lang over the remembered choice, and the choice surviving a restart.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/about_dlg.h"
#include "app/wizard_options.h"
#include "kit/catalogue.h"
#include "kit/dialog_ids.h"
#include "kit/language.h"
#include "kit/window_frontend.h"
#include "sim/image_builder.h"
#include "wizard_fixture.h"

namespace torvel {
namespace {

using gui::ControlKind;
using gui::Language;
using test::WizardHarness;

// --- the catalogue

bool HasLetter(const std::string& text) {
  // Any byte of a letter: ASCII letters, and every multi-byte (Arabic, Chinese) character.
  return std::any_of(text.begin(), text.end(), [](char c) {
    // The byte is widened to unsigned char before isalpha, which keeps negative chars out of it.
    // Every byte of a UTF-8 multi-byte character is 0x80 or above, so a text counts if it holds
    // one such character or one ASCII letter. Texts of only digits, spaces or punctuation are
    // skipped.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalpha(u) != 0;
  });
}

// Every text the dialog table gives the wizard to show, each once.
std::set<std::string> DialogTableTexts() {
  // A set, so a text shared by several dialogs, menus or strings is listed and checked once.
  std::set<std::string> texts;
  auto add = [&](const std::string& t) {
    if (HasLetter(t)) texts.insert(t);
  };
  for (const gui::DialogTemplate& d : gui::DialogTable()) {
    add(d.caption);
    // Only kinds whose caption is shown on screen add their text. The text of other kinds is never
    // shown, so it needs no English form.
    for (const gui::ControlTemplate& c : d.controls)
      if (ShowsCaption(c.kind)) add(c.text);
  }
  for (const auto& [id, menu] : gui::MenuTable()) {
    add(menu.title);
    for (const gui::MenuItemTemplate& item : menu.items) add(item.text);
  }
  for (const auto& [id, text] : gui::StringTable()) add(text);
  return texts;
}

std::map<std::string, std::string> Catalogue() {
  std::map<std::string, std::string> english;
  // Keyed by the seed's text. If a seed appears twice in the catalogue table, the later entry's
  // English wins.
  for (const gui::CatalogueEntry& e : gui::CatalogueTable()) english[e.seed] = e.english;
  return english;
}

// Every C++ source of the wizard's layers, as one text. torvel-cli keeps its own texts.
std::string WizardSources() {
  std::string all;
  // TORVEL_SOURCE_DIR comes from the build. The whole src tree is walked, subfolders included.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(TORVEL_SOURCE_DIR) + "/src")) {
    const std::string path = entry.path().generic_string();
    // Skips folders and other non-regular entries, as well as everything under src/cli.
    if (!entry.is_regular_file() || path.find("/src/cli/") != std::string::npos) continue;
    const std::string ext = entry.path().extension().string();
    if (ext != ".cpp" && ext != ".h") continue;
    // Read in binary so the bytes match the literals exactly, with no newline translation.
    std::ifstream in(entry.path(), std::ios::binary);
    all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

// Builds the text as it would be written in a C++ string literal, so it can be searched for in the
// sources. For example, a"b becomes "a\"b", and a line break becomes \n inside the quotes.
std::string AsLiteral(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

TEST(Catalogue, EveryTextHasItsEnglishForm) {
  const std::map<std::string, std::string> english = Catalogue();
  std::vector<std::string> missing;
  for (const std::string& text : DialogTableTexts()) {
    const auto it = english.find(text);
    // A text counts as missing when the catalogue lacks it or gives it an empty English form.
    if (it == english.end() || it->second.empty()) missing.push_back(text);
  }
  // Entries whose English is empty are listed too, even when the dialog table no longer has their
  // seed.
  for (const auto& [seed, en] : english)
    if (en.empty()) missing.push_back(seed);
  std::string list;
  for (const std::string& t : missing) list += "\n  \"" + t + "\"";
  EXPECT_TRUE(missing.empty()) << "texts without an English form in src/resources/translations/torvel_en.ts:" << list;
}

TEST(Catalogue, NoEnglishFormOfATextThatIsGone) {
  const std::set<std::string> table = DialogTableTexts();
  const std::string sources = WizardSources();
  std::string list;
  for (const gui::CatalogueEntry& e : gui::CatalogueTable()) {
    // An entry is kept if its seed is still in the dialog table or still appears as a literal
    // anywhere in the wizard's sources. Only entries found in neither place are listed.
    if (table.count(e.seed) != 0 || sources.find(AsLiteral(e.seed)) != std::string::npos) continue;
    list += "\n  \"" + e.seed + "\"";
  }
  EXPECT_TRUE(list.empty()) << "English forms of texts the wizard no longer has:" << list;
}

// The seed's English texts keep their words in English; only plain misspellings are mended.
TEST(Catalogue, SeedEnglishKeepsItsWords) {
  const std::map<std::string, std::string> mended = {
      {"Open Serail Port Failed", "Open Serial Port Failed"},
      {"Bootloader version not compitable.", "Bootloader version not compatible."},
  };
  for (const gui::CatalogueEntry& e : gui::CatalogueTable()) {
    // Only seeds made wholly of ASCII bytes are checked. Arabic and Chinese seeds have a real
    // translation as their English.
    const bool latin = std::all_of(e.seed.begin(), e.seed.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!latin) continue;
    const auto it = mended.find(e.seed);
    // An English seed must come through unchanged, unless it is one of the mended misspellings,
    // which must come through as the mended form.
    EXPECT_EQ(e.english, it != mended.end() ? it->second : e.seed);
  }
}

// The Qt kit reads the .qm that lrelease built with the program; it says what the table says.
TEST(Catalogue, QtReadsTheSameCatalogue) {
  ASSERT_FALSE(gui::CatalogueTable().empty());
  // Each seed's text, run through the Qt catalogue, must give the table's English.
  for (const gui::CatalogueEntry& e : gui::CatalogueTable()) EXPECT_EQ(gui::EnglishOf(e.seed), e.english) << e.seed;
  // A text the catalogue lacks comes back as it is.
  EXPECT_EQ(gui::EnglishOf("a text the catalogue has never seen"), "a text the catalogue has never seen");
}

// --- the command line

TEST(LangOption, ParsesBothFormsAndRefusesOtherWords) {
  // language is std::nullopt when no --lang was given. error is true when the parse must leave a
  // non-empty error.
  struct Case {
    std::vector<const char*> args;
    std::optional<Language> language;
    bool error;
  };
  // "ar" selects the seed's texts. Qt's own -platform pair is passed over. The value is matched
  // case-sensitively, so "EN" is refused, as is --lang with no value after it.
  const Case cases[] = {
      {{"torvel"}, std::nullopt, false},
      {{"torvel", "--lang", "en"}, Language::English, false},
      {{"torvel", "--lang", "ar"}, Language::Seed, false},
      {{"torvel", "--lang=en"}, Language::English, false},
      {{"torvel", "-platform", "offscreen", "--lang", "en"}, Language::English, false},
      {{"torvel", "--lang", "fr"}, std::nullopt, true},
      {{"torvel", "--lang=EN"}, std::nullopt, true},
      {{"torvel", "--lang"}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    // The vector's data() serves as argv, and its size, cast to int, as argc.
    const gui::WizardOptions options = gui::ParseWizardOptions(static_cast<int>(c.args.size()), c.args.data());
    std::string line;
    // The whole command line is rebuilt so a failing case names itself.
    for (const char* a : c.args) line += std::string(a) + " ";
    EXPECT_EQ(options.language, c.language) << line;
    EXPECT_EQ(!options.error.empty(), c.error) << line;
  }
}

// --- the wizard switching

// The wizard with its settings in a folder of the test's own, and the seed's texts again afterwards.
class LanguageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config_.isValid());
    // Sends the wizard's native-format user settings into the test's temporary folder. The test
    // then neither reads nor writes the real user's settings, and each test starts with none.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config_.path());
    // The language is global state, so it is put back to the seed's before the harness is built.
    gui::SetLanguage(Language::Seed);
    ASSERT_TRUE(h_.Ok());
    h_.WriteSettings();
  }
  // Reset so the next test starts in the seed's texts whatever this test chose.
  void TearDown() override { gui::SetLanguage(Language::Seed); }

  // The Language submenu's entry for language, found as the user finds it: in the window's context menu.
  QAction* LanguageEntry(const QString& name) {
    // The one context action that carries a submenu is taken to be the Language menu, and its
    // title must read Language.
    for (QAction* action : h_.Frame().Native().ContextActions()) {
      if (action == nullptr || action->menu() == nullptr) continue;
      EXPECT_EQ(action->text(), "Language");
      for (QAction* entry : action->menu()->actions())
        if (entry->text() == name) return entry;
    }
    // Returns nullptr after recording the failure, once no submenu has an entry with this text.
    ADD_FAILURE() << "no Language entry " << name.toStdString();
    return nullptr;
  }
  void Choose(const QString& name) {
    // trigger() runs the action just as a user's click would, including the language switch it is
    // connected to.
    if (QAction* entry = LanguageEntry(name)) entry->trigger();
  }
  // The settings file as QSettings lays it out under the redirected folder.
  QString ConfigFile() const { return config_.path() + "/Torvel/torvel.conf"; }

  QTemporaryDir config_;
  WizardHarness h_;
};

struct ShownCase {
  const char* where;
  // A function rather than a reference, because the pages and dialogs exist only once the harness
  // has opened the wizard.
  std::function<gui::DialogControls&(WizardHarness&)> dialog;
  int id;
  const char* seed;
  const char* english;
};

// Covers the frame's buttons, pages 1 to 3 and the backup dialog, so a switch is seen on each of
// them.
const ShownCase kShown[] = {
    {"frame", [](WizardHarness& h) -> gui::DialogControls& { return h.Frame(); }, kIdNext, "التالى", "Next"},
    {"frame", [](WizardHarness& h) -> gui::DialogControls& { return h.Frame(); }, kIdBack, "رجوع", "Back"},
    {"frame", [](WizardHarness& h) -> gui::DialogControls& { return h.Frame(); }, kIdCancel, "الغاء", "Cancel"},
    {"page 1", [](WizardHarness& h) -> gui::DialogControls& { return h.Page1(); }, kIdSaveCopy, "حفظ نسخه", "Save copy"},
    {"page 2", [](WizardHarness& h) -> gui::DialogControls& { return h.Page2(); }, kIdUpdateAll, "تحديث كل المتوفر",
     "Update all available"},
    {"page 2", [](WizardHarness& h) -> gui::DialogControls& { return h.Page2(); }, kIdIncludeBoot, "تضمين البوت لودر",
     "Include the boot loader"},
    {"page 2", [](WizardHarness& h) -> gui::DialogControls& { return h.Page2(); }, kIdImageButton, "ملف", "File"},
    {"page 2", [](WizardHarness& h) -> gui::DialogControls& { return h.Page2(); }, kIdVerifyAfter, "التحقق بعد الكتابه",
     "Verify after writing"},
    {"page 3", [](WizardHarness& h) -> gui::DialogControls& { return h.Page3(); }, kIdDownloadStatus1, "الحاله", "Status"},
    {"backup", [](WizardHarness& h) -> gui::DialogControls& { return h.BackupDialog(); }, kIdOpenPortLabel,
     " فتح منفذ التوصيل", "Opening the serial port"},
    {"backup", [](WizardHarness& h) -> gui::DialogControls& { return h.BackupDialog(); }, kIdTestPortLabel,
     "اختبار منفذ التوصيل", "Testing the serial port"},
    {"backup", [](WizardHarness& h) -> gui::DialogControls& { return h.BackupDialog(); }, kIdFinish, "انتهاء", "Done"},
};

void ExpectShown(WizardHarness& h, bool english) {
  for (const ShownCase& c : kShown) {
    gui::DialogControls& d = c.dialog(h);
    // The shown text follows the language of the moment.
    EXPECT_EQ(d.ShownText(c.id), english ? c.english : c.seed) << c.where << " " << c.id;
    // Text() must still return the seed's text in either language, because the program's logic
    // works on the seed's texts.
    EXPECT_EQ(d.Text(c.id), c.seed) << c.where << " " << c.id << ": the program keeps the seed's text";
  }
}

TEST_F(LanguageFixture, MenuSwitchesEveryPageBothWays) {
  ASSERT_TRUE(h_.OpenWizard()) << h_.Error();
  // At start, with nothing remembered, the seed's entry is the checked one.
  EXPECT_TRUE(LanguageEntry("العربية")->isChecked());
  ExpectShown(h_, false);

  Choose("English");
  ExpectShown(h_, true);
  // The entries act as a group: checking English unchecks the seed's entry.
  EXPECT_TRUE(LanguageEntry("English")->isChecked());
  EXPECT_FALSE(LanguageEntry("العربية")->isChecked());
  // The system menu's own entries too; the about entry keeps its key.
  const QList<QAction*> actions = h_.Frame().Native().ContextActions();
  // Guards the two index lookups below.
  ASSERT_GE(actions.size(), 3);
  EXPECT_EQ(actions[0]->text(), "Cancel");
  EXPECT_EQ(actions[2]->text(), "&About Torvel...");
  // The about entry keeps Alt+A in English.
  EXPECT_EQ(actions[2]->shortcut(), QKeySequence(Qt::ALT | Qt::Key_A));

  Choose("العربية");
  ExpectShown(h_, false);
  // Back in the seed's texts, the about entry shows the seed's text again.
  EXPECT_EQ(h_.Frame().Native().ContextActions()[2]->text(), "关于 Torvel(&A)...");
}

TEST_F(LanguageFixture, StatusLinesFollowTheSwitch) {
  ASSERT_TRUE(h_.OpenWizard()) << h_.Error();
  // A port that cannot be opened: the connect's failure line on page 1.
  h_.Page1().SetText(kIdPortCombo, h_.Path("no-such-device"));
  gui::CTorvelDlg& w = h_.Wizard();
  w.OnNext();
  // Next is enabled again once the connect has ended, so the status line is final at this point.
  ASSERT_TRUE(WizardHarness::WaitUntil([&] { return h_.Frame().IsEnabled(kIdNext); }));
  // The seed's English line is shown as written, misspelling included. Only the English catalogue
  // mends it.
  EXPECT_EQ(h_.Page1().ShownText(kIdConnectStatus2), "Open Serail Port Failed");
  Choose("English");
  EXPECT_EQ(h_.Page1().ShownText(kIdConnectStatus2), "Open Serial Port Failed");
  Choose("العربية");
  EXPECT_EQ(h_.Page1().ShownText(kIdConnectStatus2), "Open Serail Port Failed");
}

TEST_F(LanguageFixture, MessageBoxesAndTheAboutBoxOpenInTheLanguageOfTheMoment) {
  ASSERT_TRUE(h_.OpenWizard()) << h_.Error();
  const Message box = ErrorBox("Open Serail Port Failed");
  // English, then seed, then English again, so the switch is checked in both directions.
  for (bool english : {true, false, true}) {
    Choose(english ? "English" : "العربية");
    // Cleared so that the single recorded box is the one shown just below.
    h_.answers.boxes.clear();
    gui::ShowMessageNow(box, &h_.Frame(), nullptr);
    ASSERT_EQ(h_.answers.boxes.size(), 1u);
    EXPECT_EQ(h_.answers.boxes[0].text, english ? "Open Serial Port Failed" : "Open Serail Port Failed");
    // The caption reads Error in both languages.
    EXPECT_EQ(h_.answers.boxes[0].caption, "Error");

    QString caption;
    QString ok;
    // The zero-delay timer fires once ShowAbout's modal loop is running. It reads the about box's
    // caption and OK button, then ends the box with kIdOk so that ShowAbout returns.
    QTimer::singleShot(0, [&] {
      auto* about = gui::DialogOf(QApplication::activeModalWidget());
      // A failed ASSERT here leaves only the lambda. ShowAbout would then wait for its box to be
      // closed.
      ASSERT_NE(about, nullptr);
      caption = QString::fromStdString(about->Title());
      ok = QString::fromStdString(about->ShownText(kIdOk));
      about->EndModal(kIdOk);
    });
    h_.Wizard().ShowAbout();
    EXPECT_EQ(caption, english ? "About" : "عن البرنامج");
    EXPECT_EQ(ok, english ? "OK" : "حسنا");
  }
}

// A road's boxes on the way: a file whose boot loader is another's, refused in English.
TEST_F(LanguageFixture, ARoadsBoxesComeInEnglish) {
  sim::Options options;
  options.flash = sim::SampleImage();
  ASSERT_TRUE(h_.StartReceiver(std::move(options))) << h_.Error();
  std::vector<sim::ImageChunk> chunks = sim::SampleChunks();
  // Gives the first chunk a version other than the receiver's V1.20, so the file's boot loader
  // does not match.
  chunks[0].version = "V9.99";
  h_.WriteFile("other.bin", sim::BuildImage(chunks));
  ASSERT_TRUE(h_.OpenWizard()) << h_.Error();
  // Chosen before the connect, so the boxes that follow are raised in English.
  Choose("English");
  ASSERT_TRUE(h_.Connect()) << h_.Page1().Text(kIdConnectStatus2);
  EXPECT_EQ(h_.Page2().ShownText(kIdUpdateAll), "Update all available");
  h_.Click(h_.Page2(), kIdUpdateAll);
  auto* list = h_.Page2().Native().As<QTreeWidget>(kIdChunkList);
  // The first chunk, the one with the changed version, is the one the file is opened for.
  list->setCurrentItem(list->topLevelItem(0));
  // Queued as the answer to the file dialog that the open-file command raises.
  h_.answers.openFiles.push_back(QString::fromStdString(h_.Path("other.bin")));
  h_.Wizard().SelectPage().OnMenuCommand(kIdOpenFile);
  // Two boxes in order: the version comparison, then the refusal in its mended English.
  EXPECT_EQ(h_.answers.texts(),
            (std::vector<QString>{"Slave: V1.20, Local: V9.99", "Bootloader version not compatible."}));
}

TEST_F(LanguageFixture, ChoiceSurvivesARestartAndLangOverridesIt) {
  ASSERT_TRUE(h_.OpenWizard()) << h_.Error();
  Choose("English");
  // The choice is checked in the settings file after the wizard closes.
  h_.CloseWizard();
  QFile file(ConfigFile());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << ConfigFile().toStdString();
  EXPECT_TRUE(file.readAll().contains("language=en"));

  // The next run, as main starts it: the remembered choice, unless --lang says otherwise.
  const char* plain[] = {"torvel"};
  const char* arabic[] = {"torvel", "--lang", "ar"};
  // The current language is set back to the seed's first. The English found next must therefore
  // come from the remembered setting, not from the language of the moment.
  gui::SetLanguage(Language::Seed);
  EXPECT_EQ(gui::StartLanguage(gui::ParseWizardOptions(1, plain)), Language::English);
  EXPECT_EQ(gui::StartLanguage(gui::ParseWizardOptions(3, arabic)), Language::Seed);

  // Starts the wizard as main would, once with the remembered choice and once with --lang ar.
  gui::SetLanguage(gui::StartLanguage(gui::ParseWizardOptions(1, plain)));
  ASSERT_TRUE(h_.OpenWizard()) << h_.Error();
  ExpectShown(h_, true);
  EXPECT_TRUE(LanguageEntry("English")->isChecked());
  h_.CloseWizard();

  gui::SetLanguage(gui::StartLanguage(gui::ParseWizardOptions(3, arabic)));
  ASSERT_TRUE(h_.OpenWizard()) << h_.Error();
  ExpectShown(h_, false);
  EXPECT_TRUE(LanguageEntry("العربية")->isChecked());
  // --lang holds for its run only: the remembered choice is still English.
  EXPECT_EQ(gui::RememberedLanguage(), Language::English);
}

TEST_F(LanguageFixture, NothingRememberedStartsInTheSeedsTexts) {
  const char* plain[] = {"torvel"};
  // Each test gets a fresh settings folder, so nothing is remembered. With no --lang either, the
  // start language falls back to the seed's texts.
  EXPECT_EQ(gui::RememberedLanguage(), std::nullopt);
  EXPECT_EQ(gui::StartLanguage(gui::ParseWizardOptions(1, plain)), Language::Seed);
}

}  // namespace
}  // namespace torvel
