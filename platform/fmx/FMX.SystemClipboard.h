// The desktop clipboard by format (MIME type), through Qt: the X selection with its targets, or an
// in-process clipboard on the offscreen platform. Needs the application object (TApplication::Initialize)
// and the main thread; without the application nothing is found and nothing is put.
#pragma once

#include <memory>

#include "platform/fmx/FMX.Graphics.h"
#include "platform/rtl/SysUtils.h"

bool SysClipboardAvailable();
void SysClipboardClear();
String SysClipboardGetText();
// Replaces the content.
void SysClipboardSetText(const String& lText);
bool SysClipboardHasFormat(const String& lMime);
TBytes SysClipboardGetData(const String& lMime);
// Adds (or replaces) one format beside everything the clipboard holds.
void SysClipboardAddData(const String& lMime, const TBytes& lData);
// Replaces the content with one format and the picture that other programs take as image/png etc.
void SysClipboardSetDataAndImage(const String& lMime, const TBytes& lData, const TBitmap& lImage);
bool SysClipboardHasImage();
// Replaces the content with the picture; other programs take it as image/png and the like.
void SysClipboardSetImage(const TBitmap& lImage);
// A new bitmap of the clipboard's picture, or null.
std::unique_ptr<TBitmap> SysClipboardGetImage();
// The clipboard's picture as a BMP file; empty when there is none.
TBytes SysClipboardGetImageAsBmp();

// A bitmap's pixels as straight (not premultiplied) 32-bit BGRA rows, top row first.
bool BitmapPixelsBGRA(const TBitmap& lBitmap, std::vector<uint8_t>& lPixels, int& lPitch);
// The reverse: the bitmap becomes a copy of such rows.
void SetBitmapPixelsBGRA(TBitmap& lBitmap, const uint8_t* lPixels, int lWidth, int lHeight, int lPitch);
