// The bitmap and the toolkit's bitmap: what the clipboard and the image file writer hand to the toolkit.
#pragma once

#include "common/vxBitmap.h"
#include "platform/fmx/FMX.Graphics.h"

// The toolkit bitmap becomes a copy of the picture; false (and an empty target) for an empty picture.
bool CopyToToolkitBitmap(const TvxBitmap& lSource, TBitmap& lTarget);
