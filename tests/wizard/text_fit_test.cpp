// Controls widened for a wider font: into free room only, never over a neighbour's text.
#include "kit/text_fit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QWidget>
#include <string>
#include <vector>

#include "kit/language.h"
#include "kit/qt/qt_dialog.h"

namespace torvel::gui {
namespace {

bool Overlap(const QRect& a, const QRect& b) { return a.intersects(b); }

constexpr ControlKind kLabel = ControlKind::Static;
constexpr ControlKind kButton = ControlKind::Button;

struct FitCase {
  const char* name;
  std::vector<PlacedControl> controls;  // the first is fitted
  int needed;
  std::vector<PixelRect> expected;
};

class FitWidth : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitWidth, GrowsIntoFreeRoomThenMovesItsRow) {
  const FitCase& c = GetParam();
  const std::vector<PixelRect> places = FitTextWidth(c.controls, 0, c.needed, {0, 0, 400, 300});
  ASSERT_EQ(places.size(), c.expected.size());
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(places[i].left, c.expected[i].left) << i;
    EXPECT_EQ(places[i].right, c.expected[i].right) << i;
    EXPECT_EQ(places[i].top, c.controls[i].rect.top) << i;
    EXPECT_EQ(places[i].bottom, c.controls[i].rect.bottom) << i;
  }
}

const PixelRect kButtonPlace{160, 50, 200, 70};
const PlacedControl kLabelLeft{kLabel, {100, 50, 150, 70}};
const PlacedControl kLabelRight{kLabel, {220, 50, 300, 70}};
const PlacedControl kGroupAround{ControlKind::Group, {100, 30, 250, 120}};

INSTANTIATE_TEST_SUITE_P(
    Cases, FitWidth,
    ::testing::Values(
        FitCase{"FitsAlready", {{kButton, kButtonPlace}}, 40, {kButtonPlace}},
        FitCase{"ButtonBothSides", {{kButton, kButtonPlace}}, 51, {{155, 50, 206, 70}}},
        FitCase{"ButtonTakesTheOtherSide", {{kButton, kButtonPlace}, kLabelLeft}, 60,
                {{152, 50, 212, 70}, kLabelLeft.rect}},
        FitCase{"ButtonAtTheDialogEdge", {{kButton, {4, 50, 44, 70}}}, 60, {{2, 50, 62, 70}}},
        FitCase{"OtherRowsDoNotStop", {{kButton, kButtonPlace}, {kLabel, {0, 80, 400, 100}}}, 60,
                {{150, 50, 210, 70}, {0, 80, 400, 100}}},
        // The row of "(2) Click", its button and the label after it: the button takes the free room, then
        // the label after it moves right; the label before it stays.
        FitCase{"ButtonBetweenLabels", {{kButton, kButtonPlace}, kLabelLeft, kLabelRight}, 90,
                {{152, 50, 242, 70}, kLabelLeft.rect, {244, 50, 324, 70}}},
        FitCase{"RowMovesOnlyAsFarAsItsLastCan", {{kButton, kButtonPlace}, kLabelLeft, {kLabel, {220, 50, 390, 70}}},
                120, {{152, 50, 226, 70}, kLabelLeft.rect, {228, 50, 398, 70}}},
        FitCase{"LabelGrowsRightOnly", {{kLabel, {100, 50, 150, 70}}}, 80, {{100, 50, 180, 70}}},
        FitCase{"LabelMovesTheButtonAfterIt", {{kLabel, {100, 50, 150, 70}}, {kButton, kButtonPlace}}, 70,
                {{100, 50, 170, 70}, {172, 50, 212, 70}}},
        FitCase{"LabelStopsAtTheDialogEdge", {{ControlKind::CheckBox, {300, 50, 350, 70}}}, 200,
                {{300, 50, 398, 70}}},
        FitCase{"LabelStaysInsideItsGroup", {{kLabel, {110, 50, 150, 70}}, kGroupAround}, 200,
                {{110, 50, 248, 70}, kGroupAround.rect}},
        FitCase{"RowInsideAGroupStaysInIt", {{kLabel, {110, 50, 150, 70}}, {kButton, {160, 50, 200, 70}}, kGroupAround},
                200, {{110, 50, 206, 70}, {208, 50, 248, 70}, kGroupAround.rect}},
        FitCase{"AGroupAfterItStopsTheRow", {{kLabel, {10, 50, 50, 70}}, kGroupAround}, 200,
                {{10, 50, 98, 70}, kGroupAround.rect}},
        FitCase{"CrowdedNeverShrinks",
                {{kButton, kButtonPlace}, {kLabel, {100, 50, 159, 70}}, {kLabel, {201, 50, 398, 70}}}, 60,
                {kButtonPlace, {100, 50, 159, 70}, {201, 50, 398, 70}}},
        FitCase{"OverlappingNeighbourIsIgnored", {{kLabel, {100, 50, 150, 70}}, {kButton, {140, 50, 170, 70}}}, 80,
                {{100, 50, 180, 70}, {140, 50, 170, 70}}},
        FitCase{"OtherKindsNeverGrow", {{ControlKind::Combo, {100, 50, 150, 70}}}, 80, {{100, 50, 150, 70}}}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// Every dialog of the table as this kit builds it, in each language, and built in the seed's texts then
// switched (the Language menu's way): a control that did not overlap another in the template does not overlap
// it once texts are fitted, and a switch places every control where building in that language would.
class DialogTexts : public ::testing::TestWithParam<Language> {
 protected:
  void TearDown() override { SetLanguage(Language::Seed); }
};

void ExpectNoCover(const DialogTemplate& dialog, DialogControls& built, const char* how) {
  const auto& controls = built.Native().Controls();
  ASSERT_EQ(controls.size(), dialog.controls.size());
  for (std::size_t a = 0; a < controls.size(); ++a) {
    for (std::size_t b = a + 1; b < controls.size(); ++b) {
      const ControlTemplate& ta = dialog.controls[a];
      const ControlTemplate& tb = dialog.controls[b];
      if (ta.kind == ControlKind::Group || tb.kind == ControlKind::Group) continue;
      const QRect pa = built.Native().ToPixels(ta.rect.x, ta.rect.y, ta.rect.width, ta.rect.height);
      const QRect pb = built.Native().ToPixels(tb.rect.x, tb.rect.y, tb.rect.width, tb.rect.height);
      if (Overlap(pa, pb)) continue;
      EXPECT_FALSE(Overlap(controls[a].second->geometry(), controls[b].second->geometry()))
          << how << " dialog " << dialog.id << ": \"" << Shown(ta.text) << "\" and \"" << Shown(tb.text) << "\"";
    }
  }
}

TEST_P(DialogTexts, FittedTextsCoverNoNeighbour) {
  for (const DialogTemplate& dialog : DialogTable()) {
    SetLanguage(Language::Seed);
    DialogControls switched(dialog.id, nullptr, DialogControls::Role::Window);
    SetLanguage(GetParam());
    DialogControls built(dialog.id, nullptr, DialogControls::Role::Window);
    ExpectNoCover(dialog, built, "built");
    ExpectNoCover(dialog, switched, "switched");
    const auto& a = built.Native().Controls();
    const auto& b = switched.Native().Controls();
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
      EXPECT_EQ(a[i].second->geometry(), b[i].second->geometry()) << "dialog " << dialog.id << " control " << i;
  }
}

// Every text fits whole: its control is at least as wide as the text needs (labels and check boxes to their
// size hint, buttons to their text and margins), unless a neighbour left no room, which the template must not.
TEST_P(DialogTexts, EveryTextFitsWhole) {
  SetLanguage(GetParam());
  for (const DialogTemplate& dialog : DialogTable()) {
    DialogControls built(dialog.id, nullptr, DialogControls::Role::Window);
    for (const auto& [kind, w] : built.Native().Controls()) {
      int needed = 0;
      if (kind == ControlKind::Static || kind == ControlKind::CheckBox) {
        needed = w->sizeHint().width();
      } else if (kind == ControlKind::Button || kind == ControlKind::DefButton) {
        const auto* button = static_cast<QAbstractButton*>(w);
        needed = button->fontMetrics().horizontalAdvance(button->text()) + 10;
      } else {
        continue;
      }
      EXPECT_GE(w->width(), needed) << "dialog " << dialog.id << ": " << w->property("text").toString().toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogTexts, ::testing::Values(Language::Seed, Language::English),
                         [](const ::testing::TestParamInfo<Language>& info) { return CodeOf(info.param); });

}  // namespace
}  // namespace torvel::gui
