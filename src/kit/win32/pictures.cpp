#include "kit/win32/pictures.h"

#include <objidl.h>
#include <shlwapi.h>
// gdiplus.h uses min and max unqualified, as windows.h defines them.
#include <algorithm>
using std::max;
using std::min;
#include <gdiplus.h>

#include <memory>
#include <utility>
#include <vector>

namespace torvel::gui {

namespace {

ULONG_PTR gdiplusToken = 0;

// The decoded picture, or nullptr.
std::unique_ptr<Gdiplus::Bitmap> Load(const std::string& number) {
  std::wstring name = L"PICTURE_";
  for (char c : number) name += c == '-' ? L'_' : static_cast<wchar_t>(c);
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, name.c_str(), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (found == nullptr) return nullptr;
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  const DWORD size = SizeofResource(module, found);
  if (data == nullptr || size == 0) return nullptr;
  IStream* stream = SHCreateMemStream(static_cast<const BYTE*>(data), size);
  if (stream == nullptr) return nullptr;
  std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream));
  stream->Release();
  if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok) return nullptr;
  return bitmap;
}

// The strip of square images drawn for 96 dots an inch, scaled to the screen's resolution: each image on its
// own, so none bleeds into the next, and nearest neighbour, so that every pixel keeps its colour and the
// transparent green stays pure.
std::unique_ptr<Gdiplus::Bitmap> ScaledForScreen(std::unique_ptr<Gdiplus::Bitmap> strip) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  const int side = static_cast<int>(strip->GetHeight());
  if (dpi <= 96 || side <= 0) return strip;
  const int count = static_cast<int>(strip->GetWidth()) / side;
  const int scaledSide = MulDiv(side, dpi, 96);
  auto scaled = std::make_unique<Gdiplus::Bitmap>(scaledSide * count, scaledSide, PixelFormat32bppARGB);
  if (scaled->GetLastStatus() != Gdiplus::Ok) return strip;
  Gdiplus::Graphics g(scaled.get());
  g.SetInterpolationMode(Gdiplus::InterpolationModeNearestNeighbor);
  g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  for (int i = 0; i < count; ++i)
    g.DrawImage(strip.get(), Gdiplus::Rect(i * scaledSide, 0, scaledSide, scaledSide), i * side, 0, side, side,
                Gdiplus::UnitPixel);
  return scaled;
}

}  // namespace

void StartPictures() {
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&gdiplusToken, &input, nullptr);
}

void StopPictures() {
  if (gdiplusToken != 0) Gdiplus::GdiplusShutdown(gdiplusToken);
  gdiplusToken = 0;
}

HBITMAP FittedPicture(const std::string& number, int width, int height, COLORREF background) {
  std::unique_ptr<Gdiplus::Bitmap> picture = Load(number);
  if (!picture || width <= 0 || height <= 0) return nullptr;
  const double sx = static_cast<double>(width) / picture->GetWidth();
  const double sy = static_cast<double>(height) / picture->GetHeight();
  const double scale = std::min(sx, sy);
  const int w = std::max(1, static_cast<int>(picture->GetWidth() * scale));
  const int h = std::max(1, static_cast<int>(picture->GetHeight() * scale));
  Gdiplus::Bitmap fitted(w, h, PixelFormat32bppARGB);
  {
    Gdiplus::Graphics g(&fitted);
    g.Clear(Gdiplus::Color(GetRValue(background), GetGValue(background), GetBValue(background)));
    g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    g.DrawImage(picture.get(), 0, 0, w, h);
  }
  HBITMAP bitmap = nullptr;
  fitted.GetHBITMAP(Gdiplus::Color(GetRValue(background), GetGValue(background), GetBValue(background)), &bitmap);
  return bitmap;
}

HIMAGELIST StripImages(const std::string& number) {
  std::unique_ptr<Gdiplus::Bitmap> strip = Load(number);
  if (!strip) return nullptr;
  strip = ScaledForScreen(std::move(strip));
  const int width = static_cast<int>(strip->GetWidth());
  const int side = static_cast<int>(strip->GetHeight());
  if (side <= 0 || width < side) return nullptr;
  Gdiplus::BitmapData pixels{};
  Gdiplus::Rect whole(0, 0, width, side);
  if (strip->LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &pixels) != Gdiplus::Ok) return nullptr;
  // The bitmap GDI+ hands out keeps the green, and no mask taken from it by colour holds on every system: the
  // colour image gets alpha 0 and black where the strip is pure green, and a mask of its own (1: transparent),
  // so both the alpha and the mask way of drawing show the list's background there.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -side;  // top-down, as GDI+ gives its rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* colourBits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &colourBits, nullptr, 0);
  const int maskStride = (width + 15) / 16 * 2;  // CreateBitmap's rows end on a 16-bit boundary
  std::vector<BYTE> maskBits(static_cast<size_t>(maskStride) * side, 0);
  if (colour != nullptr) {
    for (int y = 0; y < side; ++y) {
      const auto* from = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(pixels.Scan0) + y * pixels.Stride);
      DWORD* to = static_cast<DWORD*>(colourBits) + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) {
        const bool green = (from[x] & 0x00FFFFFFu) == 0x0000FF00u;
        to[x] = green ? 0u : (from[x] | 0xFF000000u);
        if (green) maskBits[static_cast<size_t>(y) * maskStride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
      }
    }
  }
  strip->UnlockBits(&pixels);
  HBITMAP mask = colour != nullptr ? CreateBitmap(width, side, 1, 1, maskBits.data()) : nullptr;
  HIMAGELIST images = nullptr;
  if (mask != nullptr) {
    images = ImageList_Create(side, side, ILC_COLOR32 | ILC_MASK, width / side, 0);
    if (images != nullptr) ImageList_Add(images, colour, mask);
  }
  if (mask != nullptr) DeleteObject(mask);
  if (colour != nullptr) DeleteObject(colour);
  return images;
}

}  // namespace torvel::gui
