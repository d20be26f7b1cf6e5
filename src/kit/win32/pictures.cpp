#include "kit/win32/pictures.h"

#include <objidl.h>
#include <shlwapi.h>
// gdiplus.h uses min and max unqualified, as windows.h defines them.
#include <algorithm>
using std::max;
using std::min;
#include <gdiplus.h>

#include <memory>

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
  const int side = static_cast<int>(strip->GetHeight());
  if (side <= 0) return nullptr;
  HBITMAP bitmap = nullptr;
  if (strip->GetHBITMAP(Gdiplus::Color(0, 255, 0), &bitmap) != Gdiplus::Ok) return nullptr;
  HIMAGELIST images = ImageList_Create(side, side, ILC_COLOR24 | ILC_MASK, static_cast<int>(strip->GetWidth()) / side, 0);
  ImageList_AddMasked(images, bitmap, RGB(0, 255, 0));
  DeleteObject(bitmap);
  return images;
}

}  // namespace torvel::gui
