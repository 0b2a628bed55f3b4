// Style sheets: CSS text read into blocks keyed by the rightmost part of their selectors, the style data that
// holds them per medium, and the cascade that applies them with the presentational HTML attributes.
#pragma once

#include <memory>
#include <vector>

#include "controls/html/FMX.vxHtmlViewer.Container.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Text.h"
#include "platform/regex/RegularExpressions.h"

class TvxCssBox;

struct TvxCssBlockSelectorItem {
    String FClass;
    bool FDirectParent = false;
    bool operator==(const TvxCssBlockSelectorItem& o) const {
        return FClass == o.FClass && FDirectParent == o.FDirectParent;
    }
};

// One rule for one key; the selectors run from the nearest ancestor outwards.
class TvxCssBlock {
  public:
    TvxCssBlock(const String& ACls, const TvxSimpleStringDictionary& AProperties,
                std::vector<TvxCssBlockSelectorItem> ASelectors = {}, bool AHover = false);
    const String& CssClass() const { return FClass; }
    const std::vector<TvxCssBlockSelectorItem>& Selectors() const { return FSelectors; }
    const TvxSimpleStringDictionary& Properties() const { return FProperties; }
    bool Hover() const { return FHover; }
    std::unique_ptr<TvxCssBlock> Clone() const;
    bool Equals(const TvxCssBlock* AOther) const;
    // The key is not compared.
    bool EqualsSelector(const TvxCssBlock* AOther) const;
    void Merge(const TvxCssBlock& AOther);

  private:
    String FClass;
    TvxSimpleStringDictionary FProperties;
    std::vector<TvxCssBlockSelectorItem> FSelectors;
    bool FHover;
};

using TvxCssBlockList = TvxSimpleObjectList<TvxCssBlock>;

class IvxCssData {
  public:
    virtual ~IvxCssData() = default;
    virtual bool HasBlocks(const String& AKey, const String& AMedia) const = 0;
    // Never nil: a missing key gives a shared empty list.
    virtual const TvxCssBlockList& GetBlocks(const String& AKey, const String& AMedia) const = 0;
    // Merges into a block of the same selectors, else a plain block goes first and a chained one last.
    virtual void AddBlock(const String& AMedia, std::unique_ptr<TvxCssBlock> ABlock) = 0;
    virtual void AddAll(const IvxCssData& AOther) = 0;
    virtual IvxCssDataPtr CopyData() const = 0;
    // Every block, media by media and key by key, in order.
    virtual void ForEachBlock(const std::function<void(const String& AMedia, const TvxCssBlock&)>& AVisit) const = 0;
};

class TvxCssData : public IvxCssData {
  public:
    TvxCssData();
    ~TvxCssData() override;
    bool HasBlocks(const String& AKey, const String& AMedia) const override;
    const TvxCssBlockList& GetBlocks(const String& AKey, const String& AMedia) const override;
    void AddBlock(const String& AMedia, std::unique_ptr<TvxCssBlock> ABlock) override;
    void AddAll(const IvxCssData& AOther) override;
    IvxCssDataPtr CopyData() const override;
    void ForEachBlock(const std::function<void(const String& AMedia, const TvxCssBlock&)>& AVisit) const override;
    // The text parsed into a copy of the default style sheet, or into empty style data.
    static IvxCssDataPtr Parse(const String& AStylesheet, bool ACombineWithDefault);

  private:
    struct TMedia;
    TMedia* FindMedia(const String& AMedia) const;
    std::vector<std::unique_ptr<TMedia>> FMediaBlocks;
};

// The default style sheet, parsed once; shared and never changed (the cascade copies before it adds).
IvxCssDataPtr GetDefaultCssData();

void AddStyleSheetText(IvxCssData& AData, const String& AText);
// A block of the declarations under AKey with no selectors (a style attribute's rule).
std::unique_ptr<TvxCssBlock> BuildCssBlock(const String& AKey, const String& ADeclarations);
// The first available family of a comma-separated list, or "inherit".
String ResolveFontFamily(const String& AList);

// Styles ABox and its subtree in document order. A style or stylesheet link element first replaces the data by a
// private copy (APrivateCopy tells whether that happened already).
void CascadeBox(TvxCssBox* ABox, TvxHtmlContainer* AContainer, IvxCssDataPtr& AData, bool& APrivateCopy);
void ApplySelectionColors(TvxHtmlContainer* AContainer, const IvxCssData& AData);

// Patterns compile case-insensitive and single-line, once per pattern for the life of the process.
std::vector<TMatch> GetRegexMatches(const String& APattern, const String& AText);
TMatch GetFirstRegexMatch(const String& APattern, const String& AText);
