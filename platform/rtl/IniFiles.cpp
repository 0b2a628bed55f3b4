// The in-memory ini file.
#include "platform/rtl/IniFiles.h"

TMemIniFile::TMemIniFile(const String& FileName) : FFileName(FileName) {
    // A missing file leaves the ini empty but keeps the name, so UpdateFile can write there later.
    if (FileName.empty() || !FileExists(FileName)) return;
    TStringList list;
    list.LoadFromFile(FileName);
    SetStrings(list);
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const String& Section) const {
    // The first match wins; AddSection looks here before adding, so section names stay unique
    // ignoring case.
    for (const TSection& s : FSections)
        if (SameText(s.Name, Section)) return &s;
    return nullptr;
}

// Returns the existing section or appends a new one. The reference holds only until FSections
// changes, as growing the vector can move its elements.
TMemIniFile::TSection& TMemIniFile::AddSection(const String& Section) {
    if (const TSection* s = FindSection(Section)) return const_cast<TSection&>(*s);
    FSections.push_back(TSection{Section, {}});
    return FSections.back();
}

const TMemIniFile::TLine* TMemIniFile::FindLine(const String& Section, const String& Ident) const {
    const TSection* s = FindSection(Section);
    if (!s) return nullptr;
    for (const TLine& l : s->Lines)
        if (l.HasValue && SameText(l.Name, Ident)) return &l;
    return nullptr;
}

String TMemIniFile::ReadString(const String& Section, const String& Ident, const String& Default) const {
    const TLine* l = FindLine(Section, Ident);
    return l ? l->Value : Default;
}

// Changes the value in place, keeping the line's position, or appends a line and, if needed, its
// section. Nothing is escaped: after saving and loading, outer blanks of a value are gone and a
// name containing "=" is split at it.
void TMemIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
    if (const TLine* l = FindLine(Section, Ident)) {
        const_cast<TLine*>(l)->Value = Value;
        return;
    }
    AddSection(Section).Lines.push_back(TLine{Ident, Value, true});
}

int32_t TMemIniFile::ReadInteger(const String& Section, const String& Ident, int32_t Default) const {
    // A missing value reads as an empty string, which is no integer, so it ends in Default as
    // well.
    return StrToIntDef(ReadString(Section, Ident, u""), Default);
}

void TMemIniFile::WriteInteger(const String& Section, const String& Ident, int32_t Value) {
    WriteString(Section, Ident, IntToStr(Value));
}

bool TMemIniFile::ReadBool(const String& Section, const String& Ident, bool Default) const {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const String& Section, const String& Ident, bool Value) {
    WriteString(Section, Ident, Value ? u"1" : u"0");
}

double TMemIniFile::ReadFloat(const String& Section, const String& Ident, double Default) const {
    const String s = ReadString(Section, Ident, u"");
    // Missing and empty values are treated alike and give Default.
    return s.empty() ? Default : double(StrToFloatDef(s, Default));
}

void TMemIniFile::WriteFloat(const String& Section, const String& Ident, double Value) {
    WriteString(Section, Ident, FloatToStr(Value));
}

bool TMemIniFile::SectionExists(const String& Section) const {
    return FindSection(Section) != nullptr;
}

bool TMemIniFile::ValueExists(const String& Section, const String& Ident) const {
    return FindLine(Section, Ident) != nullptr;
}

void TMemIniFile::ReadSection(const String& Section, TStrings& Strings) const {
    // Cleared before the lookup, so an unknown section gives an empty list rather than the old
    // content.
    Strings.Clear();
    if (const TSection* s = FindSection(Section))
        for (const TLine& l : s->Lines)
            if (l.HasValue) Strings.Add(l.Name);
}

void TMemIniFile::ReadSections(TStrings& Strings) const {
    Strings.Clear();
    for (const TSection& s : FSections)
        Strings.Add(s.Name);
}

void TMemIniFile::ReadSectionValues(const String& Section, TStrings& Strings) const {
    Strings.Clear();
    if (const TSection* s = FindSection(Section))
        for (const TLine& l : s->Lines)
            Strings.Add(l.HasValue ? l.Name + u"=" + l.Value : l.Name);
}

void TMemIniFile::EraseSection(const String& Section) {
    for (auto it = FSections.begin(); it != FSections.end(); ++it)
        if (SameText(it->Name, Section)) {
            FSections.erase(it);
            // erase makes the iterator invalid, so the loop must end here; names are unique, so
            // nothing else could match.
            return;
        }
}

void TMemIniFile::DeleteKey(const String& Section, const String& Ident) {
    const TSection* s = FindSection(Section);
    if (!s) return;
    auto& lines = const_cast<TSection*>(s)->Lines;
    for (auto it = lines.begin(); it != lines.end(); ++it)
        if (it->HasValue && SameText(it->Name, Ident)) {
            // Removes one line only; a later duplicate of the name then becomes the one that reads
            // find.
            lines.erase(it);
            return;
        }
}

void TMemIniFile::Clear() {
    FSections.clear();
}

void TMemIniFile::GetStrings(TStrings& List) const {
    List.Clear();
    for (const TSection& s : FSections) {
        List.Add(u"[" + s.Name + u"]");
        for (const TLine& l : s.Lines)
            List.Add(l.HasValue ? l.Name + u"=" + l.Value : l.Name);
        List.Add(u"");
    }
}

void TMemIniFile::SetStrings(const TStrings& List) {
    // Loading replaces and does not merge, though a section header repeated within List continues
    // the earlier section.
    Clear();
    TSection* section = nullptr;
    for (int i = 0; i < List.GetCount(); ++i) {
        const String s = Trim(List.Get(i));
        if (s.empty() || s[0] == u';') continue;
        if (s.front() == u'[' && s.back() == u']' && s.size() >= 2) {
            // The pointer stays usable because only AddSection grows FSections during the loop,
            // and each such call renews it.
            section = &AddSection(Trim(s.substr(1, s.size() - 2)));
            continue;
        }
        if (!section) continue;
        // Only the first "=" separates, so "a=b=c" gives the name "a" and the value "b=c".
        const size_t eq = s.find(u'=');
        if (eq == String::npos)
            section->Lines.push_back(TLine{s, u"", false});
        else
            section->Lines.push_back(TLine{Trim(s.substr(0, eq)), Trim(s.substr(eq + 1)), true});
    }
}

// Rewrites the whole file from memory, so comments and lines before the first section, which
// SetStrings dropped on loading, disappear from it.
void TMemIniFile::UpdateFile() {
    TStringList list;
    GetStrings(list);
    list.SetWriteBOM(false);
    list.SaveToFile(FFileName);
}
