// File and folder icons as bitmaps, for lists of files (the remote-file dialog, file transfers).
#pragma once

#include <memory>

#include "platform/fmx/FMX.Graphics.h"

// By the name alone; the file need not exist. Null when the desktop has no icon.
std::unique_ptr<TBitmap> GetFileIconSmall(const String& lPath);
std::unique_ptr<TBitmap> GetFileIconLarge(const String& lPath);
// Only the name part of the path is looked at.
std::unique_ptr<TBitmap> GetFileNameIconSmall(const String& lPath);
// For an existing file or folder; null when it does not exist.
std::unique_ptr<TBitmap> GetPathIconSmall(const String& lPath);
std::unique_ptr<TBitmap> GetPathIconLarge(const String& lPath);
// The small icon of the temporary folder, else of the log folder; null when neither exists.
std::unique_ptr<TBitmap> GetFolderIconLarge();
