// MMX presence and aligned allocation for the block routines of audio and bitmaps.
#pragma once

#include <cstddef>
#include <cstdint>

bool IsMMXSupported();
// The pointer is aligned and the raw block's full address is kept in the 8 bytes before it.
void* AllocAligned8(void*& lPointer, size_t lSize);
void FreeAligned8(void*& lPointer);
void* AllocAligned64(void*& lPointer, size_t lSize);
void FreeAligned64(void*& lPointer);
// Raises when a constant table of the block routines does not start on an 8-byte boundary.
void CheckMMXTablesAligned();
