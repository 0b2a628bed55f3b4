// Elements of a parsed document (name and attributes); the character references are the common unit's.
#pragma once

#include <memory>

#include "common/vxHtmlReferences.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Text.h"

// An element of the parsed document, shared by the boxes made for it.
class IvxHtmlTag {
  public:
    virtual ~IvxHtmlTag() = default;
    virtual const String& GetName() const = 0;
    // A copy: changing it leaves the element alone.
    virtual TvxSimpleCIStringDictionary GetAttributes() const = 0;
    // The attributes read in place, for the cascade that visits every element.
    virtual const TvxSimpleCIStringDictionary& ReadAttributes() const = 0;
    virtual bool IsVoidElement() const = 0;
    virtual bool HasAttributes() const = 0;
    virtual bool HasAttribute(const String& AName) const = 0;
    virtual String GetAttribute(const String& AName, const String& ADefault) const = 0;
    // The attribute's value in place; nil when the element has no such attribute.
    virtual const String* FindAttribute(const String& AName) const = 0;
};

class TvxHtmlTag : public IvxHtmlTag {
  public:
    // The name is stored lower-cased; attribute names compare ignoring case.
    explicit TvxHtmlTag(const String& AName);
    TvxHtmlTag(const String& AName, TvxSimpleCIStringDictionary AAttributes);
    const String& GetName() const override { return FName; }
    TvxSimpleCIStringDictionary GetAttributes() const override { return FAttributes; }
    const TvxSimpleCIStringDictionary& ReadAttributes() const override { return FAttributes; }
    bool IsVoidElement() const override;
    bool HasAttributes() const override { return FAttributes.Count() > 0; }
    bool HasAttribute(const String& AName) const override { return FAttributes.ContainsKey(AName); }
    String GetAttribute(const String& AName, const String& ADefault) const override;
    const String* FindAttribute(const String& AName) const override;

  private:
    String FName;
    TvxSimpleCIStringDictionary FAttributes;
};

// The elements that never hold content ("br", "img", ...), compared ignoring case.
bool IsVoidElementName(const String& AName);
