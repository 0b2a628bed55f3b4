// Styles: named subtrees of our primitives read from a style file of our own text format, cloned for
// each control that looks one up (case-insensitive). The format, one object a line:
//
//   vxstyle 1
//   # a comment
//   TLayout buttonstyle
//     TRectangle background Align=Contents Fill.Color=#FFFDFDFD XRadius=4 YRadius=4
//       TColorAnimation Trigger="IsMouseOver=true" TriggerInverse="IsMouseOver=false" ...
//     TText text Align=Client HorzTextAlign=Center
//
// A line is a class name, an optional style name and Key=Value pairs (values with spaces in double
// quotes, \" and \\ inside); deeper indentation nests an object in the one above. Every object at the
// top is a style and needs its name; "alias <name> <style>" at the top names a copy of a style above.
// Pictures are plain file names beside the style file.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/fmx/FMX.Controls.h"

// Classes a style file may name; the layer's primitives, animations and effects are registered.
void RegisterFmxClass(const String& AClassName, std::function<TFmxObject*()> AFactory);
// A new object of a registered class, or null.
TFmxObject* CreateFmxObject(const String& AClassName);

class TStyleBook : public TFmxObject {
  public:
    explicit TStyleBook(TComponent* AOwner = nullptr);
    ~TStyleBook() override;

    // Replaces the styles by the file's; on failure nothing changes and GetLastError says why.
    bool LoadFromFile(const String& AFileName);
    // The same from a text; pictures are read from ABaseFolder.
    bool LoadFromText(const String& AText, const String& ABaseFolder = String());
    const String& GetLastError() const { return FLastError; }
    void Clear();

    bool IsEmpty() const;
    bool Contains(const String& AStyleName) const;
    std::vector<String> GetStyleNames() const;
    // A fresh copy of the named style for a control to take over, or null.
    TControl* CreateStyleObject(const String& AStyleName) const;
    // Takes every style of AOther, replacing those of the same name.
    void Merge(const TStyleBook& AOther);

    struct TImpl;

  private:
    std::shared_ptr<TImpl> FImpl;
    String FLastError;
};

// The application's style: what styled controls look up.
class TStyleManager {
  public:
    // Loads the style file and makes it the application's style; false (style unchanged) when it cannot
    // be read. Styles the file lacks still come from the built-in default style.
    static bool SetStyleFromFile(const String& AFileName);
    static void SetStyle(std::unique_ptr<TStyleBook> AStyle);
    // Back to the built-in default style alone.
    static void ResetStyle();
    static const TStyleBook& ActiveStyle();
    // The built-in default style.
    static const TStyleBook& DefaultStyle();
    // Every styled control shown takes its style again.
    static void UpdateScenes();
};
