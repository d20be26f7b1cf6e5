#pragma once
// The pictures of src/resources/pictures, embedded in the program as PNG data (resources named PICTURE_<n>,
// "-" written "_"), decoded with GDI+.
#include <windows.h>
// windows.h first: commctrl.h needs its types.
#include <commctrl.h>

#include <string>

namespace torvel::gui {

void StartPictures();
void StopPictures();

// Picture `number` fitted into width x height pixels with its proportions kept, on background; the caller
// deletes it. nullptr for an unknown number.
HBITMAP FittedPicture(const std::string& number, int width, int height, COLORREF background);

// The strip `number` (square images as high as the strip) as an image list at the screen's resolution, pure
// green transparent; the caller destroys it. nullptr for an unknown number.
HIMAGELIST StripImages(const std::string& number);

}  // namespace torvel::gui
