// The class library's in-memory ini file: sections of name=value lines, names compared ignoring the case of
// a..z, read from and written to a file only when asked.
#pragma once

#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

class TMemIniFile : public TObject {
  public:
    // Reads the file when it exists; an empty name makes an empty ini.
    explicit TMemIniFile(const String& FileName);
    ~TMemIniFile() override = default;

    String ReadString(const String& Section, const String& Ident, const String& Default) const;
    void WriteString(const String& Section, const String& Ident, const String& Value);
    int32_t ReadInteger(const String& Section, const String& Ident, int32_t Default) const;
    void WriteInteger(const String& Section, const String& Ident, int32_t Value);
    // Any integer other than 0 is true; a value that is not an integer gives Default.
    bool ReadBool(const String& Section, const String& Ident, bool Default) const;
    void WriteBool(const String& Section, const String& Ident, bool Value);
    double ReadFloat(const String& Section, const String& Ident, double Default) const;
    void WriteFloat(const String& Section, const String& Ident, double Value);

    bool SectionExists(const String& Section) const;
    bool ValueExists(const String& Section, const String& Ident) const;
    // The names of a section's values, the section names, a section's name=value lines.
    void ReadSection(const String& Section, TStrings& Strings) const;
    void ReadSections(TStrings& Strings) const;
    void ReadSectionValues(const String& Section, TStrings& Strings) const;
    void EraseSection(const String& Section);
    void DeleteKey(const String& Section, const String& Ident);
    void Clear();

    // The content as ini lines: each section as "[name]", its lines, then an empty line.
    void GetStrings(TStrings& List) const;
    // Replaces the content: lines are trimmed, empty lines and ";" comments dropped, lines before the
    // first section ignored, blanks around the first "=" removed.
    void SetStrings(const TStrings& List);
    // Writes the content to the file (UTF-8).
    virtual void UpdateFile();
    const String& GetFileName() const { return FFileName; }

  private:
    struct TLine {
        String Name;
        String Value;
        bool HasValue; // a line without "=" is kept as it stands but has no name
    };
    struct TSection {
        String Name;
        std::vector<TLine> Lines;
    };
    const TSection* FindSection(const String& Section) const;
    TSection& AddSection(const String& Section);
    const TLine* FindLine(const String& Section, const String& Ident) const;

    String FFileName;
    std::vector<TSection> FSections;
};
