// The class library's classes unit: components, string lists and streams.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Delegates.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------- components

// Owns the components created with it as owner and frees them, last created first, when it is freed.
class TComponent : public TObject {
  public:
    explicit TComponent(TComponent* AOwner = nullptr);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* GetOwner() const { return FOwner; }
    const String& GetName() const { return FName; }
    void SetName(const String& v) { FName = v; }
    int GetComponentCount() const { return int(FComponents.size()); }
    TComponent* GetComponent(int index) const { return FComponents.at(size_t(index)); }
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);
    void DestroyComponents();
    intptr_t GetTag() const { return FTag; }
    void SetTag(intptr_t v) { FTag = v; }

  private:
    TComponent* FOwner = nullptr;
    String FName;
    std::vector<TComponent*> FComponents;
    intptr_t FTag = 0;
};

// ---------------------------------------------------------------- streams

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
  public:
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t GetSize();
    virtual void SetSize(int64_t newSize);

    int64_t GetPosition() { return Seek(0, soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
    // Whole reads and writes: EReadError / EWriteError when short.
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    void WriteBytes(const TBytes& bytes) { WriteBuffer(bytes.data(), int64_t(bytes.size())); }
    // Count 0 copies all of source from its start, as the class library does.
    int64_t CopyFrom(TStream& source, int64_t count);
    // The rest of the stream from the current position.
    TBytes ReadAllBytes();
};

class TCustomMemoryStream : public TStream {
  public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return FSize; }
    const uint8_t* Memory() const { return FData; }
    void SaveToStream(TStream& stream);
    void SaveToFile(const String& fileName);

  protected:
    void SetPointer(uint8_t* data, int64_t size) {
        FData = data;
        FSize = size;
    }
    uint8_t* FData = nullptr;
    int64_t FSize = 0;
    int64_t FPosition = 0;
};

class TMemoryStream : public TCustomMemoryStream {
  public:
    int64_t Write(const void* buffer, int64_t count) override;
    void SetSize(int64_t newSize) override;
    void Clear();
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const String& fileName);
    uint8_t* MutableMemory() { return FData; }

  protected:
    virtual void Reserve(int64_t capacity);
    std::vector<uint8_t> FBuffer;
};

// A memory stream over a byte array that it owns; Bytes() gives the content (at least Size bytes).
class TBytesStream : public TMemoryStream {
  public:
    TBytesStream() = default;
    explicit TBytesStream(const TBytes& bytes);
    TBytes Bytes() const { return TBytes(FData, FData + FSize); }
};

enum : uint16_t {
    fmCreate = 0xFF00,
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyNone = 0x0040,
};

// A file stream. Share modes: exclusive and deny-write take an advisory lock (flock) so that two of our
// processes cannot write one file at once; the lock is not mandatory for other programs.
class TFileStream : public TStream {
  public:
    TFileStream(const String& fileName, uint16_t mode);
    ~TFileStream() override;
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;
    const String& GetFileName() const { return FFileName; }
    int Handle() const { return FHandle; }

  private:
    String FFileName;
    int FHandle = -1;
};

// ---------------------------------------------------------------- string lists

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
using TStringListSortCompare = std::function<int(TStringList& list, int index1, int index2)>;

class TStrings : public TObject {
  public:
    virtual int GetCount() const = 0;
    virtual String Get(int index) const = 0;
    virtual void Put(int index, const String& s) = 0;
    virtual TObject* GetObject(int index) const = 0;
    virtual void PutObject(int index, TObject* obj) = 0;
    virtual void Insert(int index, const String& s) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;
    virtual int Add(const String& s);
    virtual int AddObject(const String& s, TObject* obj);
    virtual int IndexOf(const String& s) const;
    void AddStrings(const TStrings& other);
    void Assign(const TStrings& other);
    void Append(const String& s) { Add(s); }

    String operator[](int index) const { return Get(index); }
    int IndexOfName(const String& name) const;
    int IndexOfObject(const TObject* obj) const;
    String GetName(int index) const;
    String GetValue(const String& name) const;
    void SetValue(const String& name, const String& value);
    String GetValueFromIndex(int index) const;
    void SetValueFromIndex(int index, const String& value);

    // Lines joined with LineBreak, each line followed by it (the class library's Text).
    virtual String GetTextStr() const;
    virtual void SetTextStr(const String& text);
    String GetText() const { return GetTextStr(); }
    void SetText(const String& t) { SetTextStr(t); }
    String GetCommaText() const;
    void SetCommaText(const String& t);
    String GetDelimitedText() const;
    void SetDelimitedText(const String& t);
    TStringDynArray ToStringArray() const;
    bool Equals(const TStrings& other) const;

    Char GetDelimiter() const { return FDelimiter; }
    void SetDelimiter(Char c) { FDelimiter = c; }
    Char GetQuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(Char c) { FQuoteChar = c; }
    Char GetNameValueSeparator() const { return FNameValueSeparator; }
    void SetNameValueSeparator(Char c) { FNameValueSeparator = c; }
    bool GetStrictDelimiter() const { return FStrictDelimiter; }
    void SetStrictDelimiter(bool b) { FStrictDelimiter = b; }
    const String& GetLineBreak() const { return FLineBreak; }
    void SetLineBreak(const String& s) { FLineBreak = s; }

    // Files and streams: UTF-8 with a byte-order mark when WriteBOM (default), read with BOM detection
    // (UTF-8, UTF-16 LE/BE; otherwise UTF-8 when valid, else ANSI).
    void LoadFromFile(const String& fileName);
    void LoadFromStream(TStream& stream);
    void SaveToFile(const String& fileName) const;
    void SaveToStream(TStream& stream) const;
    bool GetWriteBOM() const { return FWriteBOM; }
    void SetWriteBOM(bool b) { FWriteBOM = b; }

    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate() { --FUpdateCount; }

  protected:
    virtual bool CompareStrings(const String& a, const String& b) const { return SameText(a, b); }
    Char FDelimiter = u',';
    Char FQuoteChar = u'"';
    Char FNameValueSeparator = u'=';
    bool FStrictDelimiter = false;
    String FLineBreak = sLineBreak;
    bool FWriteBOM = true;
    int FUpdateCount = 0;
};

class TStringList : public TStrings {
  public:
    TStringList() = default;
    explicit TStringList(bool ownsObjects) : FOwnsObjects(ownsObjects) {}
    ~TStringList() override;

    int GetCount() const override { return int(FItems.size()); }
    String Get(int index) const override;
    void Put(int index, const String& s) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* obj) override;
    void Insert(int index, const String& s) override;
    void InsertObject(int index, const String& s, TObject* obj);
    void Delete(int index) override;
    void Clear() override;
    int Add(const String& s) override;
    int AddObject(const String& s, TObject* obj) override;
    int IndexOf(const String& s) const override;
    void Exchange(int index1, int index2);
    void Move(int curIndex, int newIndex);

    // Binary search of a sorted list; Index is where S is or would be inserted.
    bool Find(const String& s, int& index) const;
    void Sort();
    void CustomSort(const TStringListSortCompare& compare);

    bool GetSorted() const { return FSorted; }
    void SetSorted(bool b);
    TDuplicates GetDuplicates() const { return FDuplicates; }
    void SetDuplicates(TDuplicates d) { FDuplicates = d; }
    bool GetCaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool b);
    bool GetOwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool b) { FOwnsObjects = b; }
    int GetCapacity() const { return int(FItems.capacity()); }
    void SetCapacity(int c) { FItems.reserve(size_t(std::max(c, 0))); }

    TNotifyEvent OnChange;

  protected:
    bool CompareStrings(const String& a, const String& b) const override;
    int CompareOrder(const String& a, const String& b) const;
    void Changed();
    [[noreturn]] void IndexError(int index) const;

  private:
    struct TItem {
        String S;
        TObject* Obj = nullptr;
    };
    std::vector<TItem> FItems;
    bool FSorted = false;
    bool FCaseSensitive = false;
    bool FOwnsObjects = false;
    TDuplicates FDuplicates = dupIgnore;
};

// Bytes of a text file decoded by its byte-order mark (UTF-8, UTF-16 LE/BE), else UTF-8 when valid, else ANSI.
String DecodeTextBytes(const TBytes& bytes);
