// The named pictures of the image lists: each from the desktop's icon theme by its freedesktop Icon Naming
// name, or from one of the program's own SVG drawings (controls/pictures) where no theme icon means the same;
// and the drawn picture of a contact who has none.
#pragma once

#include "platform/fmx/FMX.Graphics.h"
#include "platform/fmx/FMX.Objects.h"

// One row of an image list's table.
struct TvxPictureSource {
    const char16_t* Name; // the name the windows ask the list for
    const char16_t* Icon; // the theme's icon, or null
    const char* Own;      // our drawing, taken when Icon is null or the theme lacks it; or null
    TAlphaColor Tint;     // 0: as drawn
};

// Draws the picture at lWidth x lHeight device-independent pixels and lScale; false when neither source has it.
bool DrawPicture(const TvxPictureSource& lSource, int lWidth, int lHeight, float lScale, TBitmap& lPicture);
// Gives an image list's image its pictures at scale 1 and 2 and its size; a picture neither source has leaves
// the image without one (the lists' tests name it).
void SetListPictures(TImage& lImage, const TvxPictureSource& lSource, int lWidth, int lHeight);
// Gives the "image" part of a control's style that picture, lSide square at scale 1 and 2, each time the style is
// applied (it takes the control's OnApplyStyleLookup): for buttons whose style shows a picture above the text.
void SetStyleImagePicture(TStyledControl& lControl, const TvxPictureSource& lSource, int lSide);
// Copies an image's pictures (every scale) into another image control, as the windows take them from a list.
void CopyListPictures(TImage& lFrom, TImage& lTo);
// The SVG text of our own drawing of that file name (without ".svg"), or null.
const char* OwnPictureSvg(const char* lName);

// Up to two letters for a contact's default picture: the first letters of the first and last words of the
// name ("Ada King" -> "AK", "bob@local" -> "B"), upper case; "?" when the name has no letter or digit.
String NameInitials(const String& lName);
// A colour of a fixed palette picked by the name, the same for the same name in every run.
TAlphaColor NameColor(const String& lName);
// The default picture of a contact without one: the initials in white on a disc of the name's colour.
void DrawNamePicture(const String& lName, int lSide, float lScale, TBitmap& lPicture);
