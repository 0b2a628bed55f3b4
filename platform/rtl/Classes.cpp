// Components, streams and string lists.
#include "platform/rtl/Classes.h"

#include "platform/rtl/StableSort.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------- components

TComponent::TComponent(TComponent* AOwner) {
    // InsertComponent records the link on both sides, so FOwner is set there and not here.
    if (AOwner) AOwner->InsertComponent(this);
}

// The children go first, then the component leaves its owner's list so that no dangling pointer
// stays behind. When the owner itself is deleting it, FOwner is already null and the second step
// is skipped.
TComponent::~TComponent() {
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

// A component has at most one owner: one that belongs elsewhere is first taken out of that owner's
// list. Null, or a component already owned here, changes nothing.
void TComponent::InsertComponent(TComponent* c) {
    if (!c || c->FOwner == this) return;
    if (c->FOwner) c->FOwner->RemoveComponent(c);
    FComponents.push_back(c);
    c->FOwner = this;
}

// Unlinks without deleting, so the caller becomes responsible for c. A component that is not in
// this list keeps its owner.
void TComponent::RemoveComponent(TComponent* c) {
    auto it = std::find(FComponents.begin(), FComponents.end(), c);
    if (it == FComponents.end()) return;
    FComponents.erase(it);
    c->FOwner = nullptr;
}

// The list is read afresh on each pass because a child's destructor may remove or free siblings.
// The child is popped and its FOwner cleared before the delete, so its destructor does not call
// back into RemoveComponent.
void TComponent::DestroyComponents() {
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        FComponents.pop_back();
        c->FOwner = nullptr;
        delete c;
    }
}

// ---------------------------------------------------------------- streams

int64_t TStream::GetSize() {
    // The size is found by seeking to the end, so the old position is noted first and restored
    // afterwards.
    int64_t pos = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

// Default for streams of fixed size; TMemoryStream and TFileStream override it.
void TStream::SetSize(int64_t) {
    throw EStreamError(u"Stream size cannot be changed");
}

// Read may deliver less than asked, so this loops until count is used up. When it throws, the
// bytes read so far are already in the buffer and the position has moved past them.
void TStream::ReadBuffer(void* buffer, int64_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        int64_t n = Read(p, count);
        if (n <= 0) throw EReadError(RtlConsts::SReadError);
        p += n;
        count -= n;
    }
}

// Repeats short writes until count is used up. If it throws, the parts already written stay in the
// stream.
void TStream::WriteBuffer(const void* buffer, int64_t count) {
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        int64_t n = Write(p, count);
        if (n <= 0) throw EWriteError(RtlConsts::SWriteError);
        p += n;
        count -= n;
    }
}

// Copies in blocks of at most 64 KiB: 150000 bytes go as 65536, 65536 and 18928. A nonzero count
// starts at the source's current position, and a source that ends early raises EReadError after
// the earlier blocks have been written.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    uint8_t buf[65536];
    int64_t done = 0;
    while (done < count) {
        int64_t n = std::min<int64_t>(sizeof buf, count - done);
        source.ReadBuffer(buf, n);
        WriteBuffer(buf, n);
        done += n;
    }
    return done;
}

TBytes TStream::ReadAllBytes() {
    int64_t left = GetSize() - GetPosition();
    // A position beyond the end makes left negative, which is treated as nothing to read.
    TBytes b(size_t(std::max<int64_t>(left, 0)));
    if (!b.empty()) ReadBuffer(b.data(), int64_t(b.size()));
    return b;
}

// Returns fewer bytes than asked near the end, and 0 at or past it; the position may lie past the
// end because Seek sets no upper limit.
int64_t TCustomMemoryStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || FPosition >= FSize) return 0;
    int64_t n = std::min(count, FSize - FPosition);
    std::memcpy(buffer, FData + FPosition, size_t(n));
    FPosition += n;
    return n;
}

// The offset is added to the chosen base and the result held at 0 or above. With a size of 10,
// soEnd with -4 gives 6, soEnd with -20 gives 0, and soEnd with 5 gives 15.
int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == soBeginning ? 0 : (origin == soCurrent ? FPosition : FSize);
    FPosition = std::max<int64_t>(0, base + offset);
    return FPosition;
}

// Writes the whole content from its first byte, whatever FPosition is, and leaves FPosition alone.
void TCustomMemoryStream::SaveToStream(TStream& stream) {
    if (FSize) stream.WriteBuffer(FData, FSize);
}

void TCustomMemoryStream::SaveToFile(const String& fileName) {
    TFileStream f(fileName, fmCreate);
    SaveToStream(f);
}

// FBuffer.size() is the capacity, while FSize is the length of the content. Growing by at least
// half keeps many small writes from copying the buffer each time: at 100 bytes, a request for 101
// gives 150.
void TMemoryStream::Reserve(int64_t capacity) {
    if (capacity > int64_t(FBuffer.size())) {
        size_t grown = std::max<size_t>(size_t(capacity), FBuffer.size() + FBuffer.size() / 2);
        FBuffer.resize(grown);
        // resize may move the storage, so FData has to be taken again.
        FData = FBuffer.data();
    }
}

// Overwrites from the position and extends the content when needed. With a size of 10 and position
// 4, writing 3 bytes leaves position 7 and size 10.
int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    int64_t end = FPosition + count;
    Reserve(end);
    std::memcpy(FData + FPosition, buffer, size_t(count));
    FPosition = end;
    FSize = std::max(FSize, end);
    return count;
}

void TMemoryStream::SetSize(int64_t newSize) {
    newSize = std::max<int64_t>(0, newSize);
    Reserve(newSize);
    // The buffer may still hold bytes from before an earlier shrink, so the newly exposed range is
    // cleared.
    if (newSize > FSize) std::memset(FData + FSize, 0, size_t(newSize - FSize));
    FSize = newSize;
    FPosition = std::min(FPosition, FSize);
}

// clear() alone would keep the allocation, so shrink_to_fit asks for it to be given back. FData
// must be reset too, as it pointed into that storage.
void TMemoryStream::Clear() {
    FBuffer.clear();
    FBuffer.shrink_to_fit();
    SetPointer(nullptr, 0);
    FPosition = 0;
}

// Takes the source from its start, whatever its position, replaces the content and leaves this
// stream at 0, ready for reading.
void TMemoryStream::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    int64_t n = stream.GetSize();
    SetSize(n);
    if (n) stream.ReadBuffer(FData, n);
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const String& fileName) {
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

TBytesStream::TBytesStream(const TBytes& bytes) {
    if (!bytes.empty()) {
        Write(bytes.data(), int64_t(bytes.size()));
        // Write left the position at the end; reading is to begin at the first byte.
        FPosition = 0;
    }
}

// The mode packs three fields: the high byte marks creation, the low two bits give the access, and
// bits 4 to 7 the sharing. So 0x0020 means read access with deny-write sharing. A file that cannot
// be opened or locked raises an exception, so a constructed stream holds an open handle.
TFileStream::TFileStream(const String& fileName, uint16_t mode) : FFileName(fileName) {
    const std::string path = ToNativePath(fileName);
    const bool create = (mode & 0xFF00) == fmCreate;
    int flags = O_CLOEXEC;
    if (create)
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    else if ((mode & 3) == fmOpenWrite)
        flags |= O_WRONLY;
    else if ((mode & 3) == fmOpenReadWrite)
        flags |= O_RDWR;
    else
        flags |= O_RDONLY;
    FHandle = ::open(path.c_str(), flags, 0666);
    if (FHandle < 0) {
        // errno is saved at once because the calls that build the message may change it.
        int err = errno;
        const String reason = SysErrorMessage(err);
        if (create) throw EFCreateError(Format(RtlConsts::SFCreateErrorEx, {fileName, reason}));
        throw EFOpenError(Format(RtlConsts::SFOpenErrorEx, {fileName, reason}));
    }
    const uint16_t share = mode & 0x00F0;
    const bool writing = create || (mode & 3) != fmOpenRead;
    // Exclusive sharing, or creation with no share bits, takes an exclusive lock. Deny-write takes
    // an exclusive lock for a writer and a shared one for a reader, so several readers can coexist
    // but a writer cannot join them. Other modes take no lock.
    int lockOp = 0;
    if (share == fmShareExclusive || (create && share == 0))
        lockOp = LOCK_EX;
    else if (share == fmShareDenyWrite)
        lockOp = writing ? LOCK_EX : LOCK_SH;
    // LOCK_NB makes a conflicting lock fail immediately instead of waiting for the other holder.
    if (lockOp && ::flock(FHandle, lockOp | LOCK_NB) != 0) {
        // close may change errno, so it is saved first. The handle must be closed here because the
        // destructor does not run when the constructor throws.
        int err = errno;
        ::close(FHandle);
        FHandle = -1;
        throw EFOpenError(Format(RtlConsts::SFOpenErrorEx, {fileName, SysErrorMessage(err)}));
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

// A call interrupted by a signal is repeated. Errors are returned as 0, like end of file, so
// ReadBuffer raises EReadError for both.
int64_t TFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0) return 0;
    ssize_t n;
    do
        n = ::read(FHandle, buffer, size_t(count));
    while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : n;
}

// Retries after a signal and reports an error as 0, which WriteBuffer turns into EWriteError. A
// short count is possible, so callers that need the whole block use WriteBuffer.
int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    ssize_t n;
    do
        n = ::write(FHandle, buffer, size_t(count));
    while (n < 0 && errno == EINTR);
    return n < 0 ? 0 : n;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    int whence = origin == soBeginning ? SEEK_SET : (origin == soCurrent ? SEEK_CUR : SEEK_END);
    off_t r = ::lseek(FHandle, offset, whence);
    return r < 0 ? -1 : r;
}

// ftruncate leaves the file position where it was, even beyond a new, smaller end; TMemoryStream
// pulls its position back instead.
void TFileStream::SetSize(int64_t newSize) {
    if (::ftruncate(FHandle, newSize) != 0) RaiseLastOSError();
}

// ---------------------------------------------------------------- TStrings

int TStrings::Add(const String& s) {
    int i = GetCount();
    Insert(i, s);
    return i;
}

// Uses the index that Add returns, since a descendant may place the string elsewhere than at the
// end.
int TStrings::AddObject(const String& s, TObject* obj) {
    int i = Add(s);
    PutObject(i, obj);
    return i;
}

// Linear search for the first match. Equality comes from the virtual CompareStrings, so a
// descendant decides whether case matters.
int TStrings::IndexOf(const String& s) const {
    for (int i = 0; i < GetCount(); ++i)
        if (CompareStrings(Get(i), s)) return i;
    return -1;
}

void TStrings::AddStrings(const TStrings& other) {
    for (int i = 0; i < other.GetCount(); ++i)
        AddObject(other.Get(i), other.GetObject(i));
}

// Takes over the items and the separator settings, but not FWriteBOM. Items go through AddObject,
// so a sorted TStringList keeps its own order and duplicate rule. Changed stays silent while the
// update count is above zero.
void TStrings::Assign(const TStrings& other) {
    BeginUpdate();
    Clear();
    FDelimiter = other.FDelimiter;
    FQuoteChar = other.FQuoteChar;
    FNameValueSeparator = other.FNameValueSeparator;
    FStrictDelimiter = other.FStrictDelimiter;
    FLineBreak = other.FLineBreak;
    AddStrings(other);
    EndUpdate();
}

// The name ends at the first separator: "a=b=c" gives "a". A line without a separator has no name
// and gives an empty string.
String TStrings::GetName(int index) const {
    String s = Get(index);
    size_t p = s.find(FNameValueSeparator);
    return p == String::npos ? String() : s.substr(0, p);
}

// Lines without a separator are passed over, so a plain line "width" is not found under the name
// "width".
int TStrings::IndexOfName(const String& name) const {
    for (int i = 0; i < GetCount(); ++i) {
        String s = Get(i);
        size_t p = s.find(FNameValueSeparator);
        if (p != String::npos && CompareStrings(s.substr(0, p), name)) return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const TObject* obj) const {
    for (int i = 0; i < GetCount(); ++i)
        if (GetObject(i) == obj) return i;
    return -1;
}

// An empty result can mean either that the name is absent or that its value is empty; IndexOfName
// tells them apart.
String TStrings::GetValue(const String& name) const {
    int i = IndexOfName(name);
    return i < 0 ? String() : GetValueFromIndex(i);
}

// An empty value removes the line instead of storing "name=". Replacing an existing line uses Put,
// which a sorted TStringList refuses with an exception.
void TStrings::SetValue(const String& name, const String& value) {
    int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    String line = name + FNameValueSeparator + value;
    if (i < 0)
        Add(line);
    else
        Put(i, line);
}

// Splits at the first separator, so "a=b=c" gives "b=c".
String TStrings::GetValueFromIndex(int index) const {
    if (index < 0) return {};
    String s = Get(index);
    size_t p = s.find(FNameValueSeparator);
    return p == String::npos ? String() : s.substr(p + 1);
}

// A negative index adds a line with an empty name, such as "=value". An empty value deletes the
// line at the index, or does nothing if the index is negative.
void TStrings::SetValueFromIndex(int index, const String& value) {
    if (value.empty()) {
        if (index >= 0) Delete(index);
        return;
    }
    if (index < 0)
        Add(String(1, FNameValueSeparator) + value);
    else
        Put(index, GetName(index) + FNameValueSeparator + value);
}

String TStrings::GetTextStr() const {
    String r;
    for (int i = 0; i < GetCount(); ++i)
        r += Get(i) + FLineBreak;
    return r;
}

// CR, LF and CRLF each end a line, whatever FLineBreak holds: "a\r\nb\n\nc" gives "a", "b", "" and
// "c".
void TStrings::SetTextStr(const String& text) {
    BeginUpdate();
    Clear();
    size_t start = 0, i = 0;
    while (i < text.size()) {
        Char c = text[i];
        if (c == u'\r' || c == u'\n') {
            Add(text.substr(start, i - start));
            // Steps over the LF of a CRLF pair, which would otherwise add an extra empty line.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // Text after the last break is a line of its own, but a final break adds no empty one, so text
    // from GetTextStr with a standard break does not gain a line.
    if (start < text.size()) Add(text.substr(start));
    EndUpdate();
}

String TStrings::GetDelimitedText() const {
    const int n = GetCount();
    // A single empty item would otherwise produce the same text as an empty list. SetDelimitedText
    // reads the pair of quotes back as one empty item.
    if (n == 1 && Get(0).empty()) return String(2, FQuoteChar);
    String r;
    for (int i = 0; i < n; ++i) {
        String s = Get(i);
        bool quote = false;
        for (Char c : s) {
            // Quotes are needed wherever the parser would split or misread the item. Spaces and
            // control characters count just in non-strict mode, where SetDelimitedText treats them
            // as separators.
            if (c == FQuoteChar || c == FDelimiter || c == u'\0' || (!FStrictDelimiter && c <= u' ')) {
                quote = true;
                break;
            }
        }
        if (i) r.push_back(FDelimiter);
        r += quote ? AnsiQuotedStr(s, FQuoteChar) : s;
    }
    return r;
}

// Splits on the delimiter and, in non-strict mode, on blanks too. With the default settings, a, "b
// ""c""", gives three items: a, then b "c", then an empty one for the final comma.
void TStrings::SetDelimitedText(const String& text) {
    BeginUpdate();
    Clear();
    size_t i = 0;
    // NUL is left out, so it is kept as item text and does not separate items.
    auto isSpace = [&](Char c) { return !FStrictDelimiter && c > u'\0' && c <= u' '; };
    while (i < text.size() && isSpace(text[i]))
        ++i;
    while (i < text.size()) {
        String item;
        if (text[i] == FQuoteChar) {
            ++i;
            while (i < text.size()) {
                if (text[i] == FQuoteChar) {
                    // Two quotes in a row stand for one literal quote, while a single one closes
                    // the item. Without a closing quote the item runs to the end of the text.
                    if (i + 1 < text.size() && text[i + 1] == FQuoteChar) {
                        item.push_back(FQuoteChar);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item.push_back(text[i++]);
            }
        } else {
            while (i < text.size() && text[i] != FDelimiter && !isSpace(text[i]))
                item.push_back(text[i++]);
        }
        Add(item);
        // Blanks before a delimiter belong to it: without this step "a , b" would give an empty
        // item between a and b.
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i < text.size() && text[i] == FDelimiter) {
            ++i;
            if (i >= text.size()) Add(String()); // a trailing delimiter adds an empty item
            while (i < text.size() && isSpace(text[i]))
                ++i;
        }
    }
    EndUpdate();
}

// Borrows GetDelimitedText by switching this list to comma, double quote and non-strict mode for
// the call, then puts its own settings back. The object does change meanwhile, although the method
// is const.
String TStrings::GetCommaText() const {
    auto* self = const_cast<TStrings*>(this);
    Char d = FDelimiter, q = FQuoteChar;
    bool strict = FStrictDelimiter;
    self->FDelimiter = u',';
    self->FQuoteChar = u'"';
    self->FStrictDelimiter = false;
    String r = GetDelimitedText();
    self->FDelimiter = d;
    self->FQuoteChar = q;
    self->FStrictDelimiter = strict;
    return r;
}

// Parses with the fixed comma-text settings, then restores the list's own, so later delimited text
// is unaffected.
void TStrings::SetCommaText(const String& t) {
    Char d = FDelimiter, q = FQuoteChar;
    bool strict = FStrictDelimiter;
    FDelimiter = u',';
    FQuoteChar = u'"';
    FStrictDelimiter = false;
    SetDelimitedText(t);
    FDelimiter = d;
    FQuoteChar = q;
    FStrictDelimiter = strict;
}

TStringDynArray TStrings::ToStringArray() const {
    TStringDynArray r;
    r.reserve(size_t(GetCount()));
    for (int i = 0; i < GetCount(); ++i)
        r.push_back(Get(i));
    return r;
}

// Compares the strings exactly and in order. Case matters here even when CompareStrings ignores
// it, and the attached objects are not compared.
bool TStrings::Equals(const TStrings& other) const {
    if (GetCount() != other.GetCount()) return false;
    for (int i = 0; i < GetCount(); ++i)
        if (Get(i) != other.Get(i)) return false;
    return true;
}

String DecodeTextBytes(const TBytes& b) {
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return UTF8BytesToString(b.data() + 3, b.size() - 3);
    // The order of the two mark bytes tells which byte of each pair is the high one: after FF FE,
    // the bytes 41 00 give U+0041. An odd last byte is dropped.
    if (b.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const bool le = b[0] == 0xFF;
        String s;
        for (size_t i = 2; i + 1 < b.size(); i += 2)
            s.push_back(le ? Char(b[i] | b[i + 1] << 8) : Char(b[i] << 8 | b[i + 1]));
        return s;
    }
    String u = UTF8BytesToString(b);
    // A replacement character in the result is taken to mean that the bytes were not UTF-8, and
    // the whole input is then decoded again as ANSI.
    if (u.find(u'\uFFFD') == String::npos) return u;
    return AnsiDecode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// Reads from the stream's current position to its end, so a byte-order mark is recognised just at
// that position.
void TStrings::LoadFromStream(TStream& stream) {
    SetTextStr(DecodeTextBytes(stream.ReadAllBytes()));
}

void TStrings::LoadFromFile(const String& fileName) {
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

// An empty list still writes the mark when FWriteBOM is set, and otherwise writes nothing.
void TStrings::SaveToStream(TStream& stream) const {
    if (FWriteBOM) stream.WriteBuffer("\xEF\xBB\xBF", 3);
    std::string u = UTF8Encode(GetTextStr());
    stream.WriteBuffer(u.data(), int64_t(u.size()));
}

void TStrings::SaveToFile(const String& fileName) const {
    TFileStream f(fileName, fmCreate);
    SaveToStream(f);
}

// ---------------------------------------------------------------- TStringList

TStringList::~TStringList() {
    // Clear reports a change, and the handler must not be called with a list that is being
    // destroyed.
    OnChange = nullptr;
    Clear();
}

void TStringList::IndexError(int index) const {
    throw EStringListError(Format(RtlConsts::SListIndexError, {index}));
}

// Mutators call this after their change is complete, so the handler sees the new state.
void TStringList::Changed() {
    if (FUpdateCount == 0 && OnChange) OnChange(this);
}

String TStringList::Get(int index) const {
    if (index < 0 || index >= GetCount()) IndexError(index);
    return FItems[size_t(index)].S;
}

void TStringList::Put(int index, const String& s) {
    // Replacing a string in place could break the order on which Find depends.
    if (FSorted) throw EStringListError(RtlConsts::SSortedListError);
    if (index < 0 || index >= GetCount()) IndexError(index);
    FItems[size_t(index)].S = s;
    Changed();
}

TObject* TStringList::GetObject(int index) const {
    if (index < 0 || index >= GetCount()) IndexError(index);
    return FItems[size_t(index)].Obj;
}

// Permitted on a sorted list, since objects play no part in the order. The object previously held
// here is not deleted.
void TStringList::PutObject(int index, TObject* obj) {
    if (index < 0 || index >= GetCount()) IndexError(index);
    FItems[size_t(index)].Obj = obj;
    Changed();
}

void TStringList::Insert(int index, const String& s) {
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(int index, const String& s, TObject* obj) {
    if (FSorted) throw EStringListError(RtlConsts::SSortedListError);
    // An index equal to the count is valid and appends.
    if (index < 0 || index > GetCount()) IndexError(index);
    FItems.insert(FItems.begin() + index, TItem{s, obj});
    Changed();
}

int TStringList::Add(const String& s) {
    return AddObject(s, nullptr);
}

// An unsorted list appends without looking for duplicates. A sorted one inserts where Find points;
// for a string already present, dupIgnore returns the existing index and does not store obj,
// dupError throws, and dupAccept inserts ahead of the equal items.
int TStringList::AddObject(const String& s, TObject* obj) {
    int index;
    if (!FSorted) {
        index = GetCount();
    } else if (Find(s, index)) {
        if (FDuplicates == dupIgnore) return index;
        if (FDuplicates == dupError) throw EStringListError(RtlConsts::SDuplicateString);
    }
    FItems.insert(FItems.begin() + index, TItem{s, obj});
    Changed();
    return index;
}

void TStringList::Delete(int index) {
    if (index < 0 || index >= GetCount()) IndexError(index);
    TObject* obj = FItems[size_t(index)].Obj;
    FItems.erase(FItems.begin() + index);
    // The item is already out of the list, so the object's destructor cannot find it there.
    if (FOwnsObjects) delete obj;
    Changed();
}

void TStringList::Clear() {
    if (FItems.empty()) return;
    std::vector<TItem> old;
    // Moving the items out first means that destructors run by the deletes below see an empty
    // list.
    old.swap(FItems);
    if (FOwnsObjects)
        for (auto& it : old)
            delete it.Obj;
    Changed();
}

// Sorting, Find and CompareStrings share this comparison, so they agree on which strings are
// equal.
int TStringList::CompareOrder(const String& a, const String& b) const {
    return FCaseSensitive ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

bool TStringList::CompareStrings(const String& a, const String& b) const {
    return CompareOrder(a, b) == 0;
}

int TStringList::IndexOf(const String& s) const {
    if (!FSorted) return TStrings::IndexOf(s);
    int index;
    return Find(s, index) ? index : -1;
}

// Needs items ordered by CompareOrder. With dupAccept the search goes on to the left after a hit
// and ends at the first equal item: looking for b in a, b, b, c gives 1. Otherwise the first hit
// ends it. For a missing string, index is the insertion point: b in a, c gives 1.
bool TStringList::Find(const String& s, int& index) const {
    int lo = 0, hi = GetCount() - 1;
    bool found = false;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = CompareOrder(FItems[size_t(mid)].S, s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                // hi is already mid - 1, so this ends the loop with index at the hit.
                if (FDuplicates != dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

void TStringList::Exchange(int i, int j) {
    if (i < 0 || i >= GetCount()) IndexError(i);
    if (j < 0 || j >= GetCount()) IndexError(j);
    std::swap(FItems[size_t(i)], FItems[size_t(j)]);
    Changed();
}

// newIndex is the item's final position, counted after its removal: moving 0 to 2 in a, b, c, d
// gives b, c, a, d.
void TStringList::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex) return;
    if (curIndex < 0 || curIndex >= GetCount()) IndexError(curIndex);
    if (newIndex < 0 || newIndex >= GetCount()) IndexError(newIndex);
    TItem item = FItems[size_t(curIndex)];
    FItems.erase(FItems.begin() + curIndex);
    FItems.insert(FItems.begin() + newIndex, item);
    Changed();
}

void TStringList::Sort() {
    BoundedStableSort(FItems, [this](const TItem& a, const TItem& b) { return CompareOrder(a.S, b.S) < 0; });
    Changed();
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
    // Sort a permutation with the caller's index-based comparison, then apply it.
    std::vector<int> order(FItems.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // The callback receives indexes into the list, so FItems must stay as it is until sorting
    // ends. For c, a, b in alphabetical order, the permutation becomes 1, 2, 0.
    BoundedStableSort(order, [&](int a, int b) { return compare(*this, a, b) < 0; });
    std::vector<TItem> sorted;
    sorted.reserve(FItems.size());
    for (int i : order)
        sorted.push_back(FItems[size_t(i)]);
    FItems.swap(sorted);
    Changed();
}

void TStringList::SetSorted(bool b) {
    if (b == FSorted) return;
    // Sorting comes before the flag is set, so that Find is not used on unordered items. Switching
    // the flag off leaves the items where they are.
    if (b) Sort();
    FSorted = b;
}

void TStringList::SetCaseSensitive(bool b) {
    if (b == FCaseSensitive) return;
    FCaseSensitive = b;
    // The order depends on case sensitivity, so a sorted list must be sorted again or Find would
    // miss items.
    if (FSorted) Sort();
}
