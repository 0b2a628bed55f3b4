// The pop-up message store. Files are opened per operation and locked while in use (shared to read,
// exclusive to write), so a second instance of the program waits for the first instead of taking its
// files for broken ones.
#include "contacts/logic/LQ.Popups.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "common/vxCommon.h"
#include "common/vxCommonTimeZone.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"

namespace {

// Messages are kept in a pair of files: an index with one entry per message, and a data file with
// the bodies the entries point to by offset. TPopupList reads the index when it is built, while a
// body is fetched later by TPopupInfo::LoadData and can be dropped again with ReleaseData. New
// messages are appended to both files; a changed flag or a deletion rewrites the fixed-size entry
// header in place. Deleted entries keep their bytes until Pack copies the rest into new files.
// Code that holds both files at once opens the index first, and that order has to stay, or two
// instances could wait for each other forever.
constexpr char cIndexMagic[4] = {'v', 'x', 'P', 'I'};
constexpr char cDataMagic[4] = {'v', 'x', 'P', 'D'};
// Four signature bytes and three 32-bit numbers: version, entry count, deleted count. The first
// entry starts at offset 16.
constexpr int32_t cIndexHeaderSize = 16;
// Signature and version. The first body therefore starts at offset 8, and a stored body never has
// offset 0.
constexpr int32_t cDataHeaderSize = 8;
// Data offset (4), four single-byte fields (4) and the length of the index block that follows (4).
constexpr int32_t cEntryHeaderSize = 12;

std::string Path(const String& s) {
    return UTF8Encode(s);
}

// One open store file with its lock; closed (and unlocked) by the destructor.
class TStoreFile {
  public:
    TStoreFile(const String& lName, bool lWrite, bool lCreate = false) : FName(lName) {
        int flags = lWrite ? O_RDWR : O_RDONLY;
        if (lCreate) flags |= O_CREAT | O_TRUNC;
        // Without O_CLOEXEC a child process started meanwhile would inherit the descriptor and
        // keep the lock alive after this object has closed its own.
        FFd = ::open(Path(lName).c_str(), flags | O_CLOEXEC, 0600);
        if (FFd < 0) throw EPopupError(u"Cannot open " + lName);
        // The lock belongs to this one opening of the file, so a second TStoreFile on the same
        // file waits even within the same process. Close a writing one before calling anything
        // that opens the file again. A signal merely restarts the wait.
        while (::flock(FFd, lWrite ? LOCK_EX : LOCK_SH) != 0)
            if (errno != EINTR) throw EPopupError(u"Cannot lock " + lName);
    }
    ~TStoreFile() {
        if (FFd >= 0) ::close(FFd);
    }
    TStoreFile(const TStoreFile&) = delete;
    TStoreFile& operator=(const TStoreFile&) = delete;

    // A failed fstat counts as an empty file, which makes the length checks built on it refuse to
    // read.
    int64_t Size() const {
        struct stat st {};
        return ::fstat(FFd, &st) == 0 ? int64_t(st.st_size) : 0;
    }
    int64_t Position() const { return int64_t(::lseek(FFd, 0, SEEK_CUR)); }
    void Seek(int64_t lPos) {
        if (::lseek(FFd, off_t(lPos), SEEK_SET) < 0) throw EPopupError(u"Cannot seek in " + FName);
    }
    void SeekEnd() { ::lseek(FFd, 0, SEEK_END); }
    int64_t Remaining() const { return Size() - Position(); }
    // Loops because read may deliver less than asked for; reaching the end of the file early is an
    // error, so the buffer is full whenever this returns.
    void Read(void* lBuffer, int64_t lCount) {
        auto* p = static_cast<uint8_t*>(lBuffer);
        while (lCount > 0) {
            const ssize_t n = ::read(FFd, p, size_t(lCount));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw EPopupError(u"Short read in " + FName);
            p += n;
            lCount -= n;
        }
    }
    // lCount bytes, bounded by what the file still holds.
    TBytes ReadBytes(int64_t lCount) {
        // Checked before the buffer is allocated, so a damaged length can't ask for gigabytes.
        // After a seek past the end Remaining is negative and even a count of 0 is refused.
        if (lCount < 0 || lCount > Remaining()) throw EPopupError(u"A length beyond the end of " + FName);
        TBytes r(static_cast<size_t>(lCount));
        if (lCount > 0) Read(r.data(), lCount);
        return r;
    }
    // Numbers are stored in the machine's own byte order, and WriteInt does the same.
    int32_t ReadInt() {
        int32_t v = 0;
        Read(&v, 4);
        return v;
    }
    // A partial write is continued from where it stopped.
    void Write(const void* lBuffer, int64_t lCount) {
        const auto* p = static_cast<const uint8_t*>(lBuffer);
        while (lCount > 0) {
            const ssize_t n = ::write(FFd, p, size_t(lCount));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw EPopupError(u"Cannot write " + FName);
            p += n;
            lCount -= n;
        }
    }
    void Write(const TBytes& b) { Write(b.data(), int64_t(b.size())); }
    void WriteInt(int32_t v) { Write(&v, 4); }
    void Sync() {
        if (::fsync(FFd) != 0) throw EPopupError(u"Cannot sync " + FName);
    }

  private:
    String FName;
    int FFd = -1;
};

// The index file read whole, parsed with every length checked against what is left.
class TBufferReader {
  public:
    // Takes the bytes over. Its method names match those of TStoreFile, which lets the header and
    // entry templates below read from either.
    explicit TBufferReader(TBytes lBytes) : FBytes(std::move(lBytes)) {}
    int64_t Position() const { return int64_t(FPos); }
    int64_t Remaining() const { return int64_t(FBytes.size() - FPos); }
    void Read(void* lBuffer, int64_t lCount) {
        if (lCount < 0 || lCount > Remaining()) throw EPopupError(u"Short read in the message index");
        std::memcpy(lBuffer, FBytes.data() + FPos, size_t(lCount));
        FPos += size_t(lCount);
    }
    int32_t ReadInt() {
        int32_t v = 0;
        Read(&v, 4);
        return v;
    }
    TBytes ReadBytes(int64_t lCount) {
        if (lCount < 0 || lCount > Remaining()) throw EPopupError(u"A length beyond the end of the message index");
        TBytes r(FBytes.begin() + ptrdiff_t(FPos), FBytes.begin() + ptrdiff_t(FPos + size_t(lCount)));
        FPos += size_t(lCount);
        return r;
    }
    // Clamps to the buffer where TStoreFile would throw; a position beyond the end shows up as a
    // short read on the next access.
    void Seek(int64_t lPos) { FPos = size_t(std::clamp<int64_t>(lPos, 0, int64_t(FBytes.size()))); }

  private:
    TBytes FBytes;
    size_t FPos = 0;
};

// The defaults describe an empty store of the current version, which is what CreatePopupFiles
// writes.
struct TIndexHeader {
    int32_t Version = TPopupList::cVersion, Count = 0, Deleted = 0;
};

// Leaves the position at offset 16, on the first entry. Older versions are accepted and their
// number is kept in the result, so a caller that writes the header back doesn't change it; newer
// ones are refused.
template <class F> TIndexHeader ReadIndexHeader(F& f) {
    char magic[4];
    f.Seek(0);
    f.Read(magic, 4);
    if (std::memcmp(magic, cIndexMagic, 4) != 0) throw EPopupError(u"Invalid message index signature");
    TIndexHeader h;
    h.Version = f.ReadInt();
    if (h.Version > TPopupList::cVersion) throw EPopupError(u"Unsupported message index version");
    h.Count = f.ReadInt();
    h.Deleted = f.ReadInt();
    if (h.Count < 0 || h.Deleted < 0) throw EPopupError(u"Invalid message index signature");
    return h;
}

// Overwrites the first 16 bytes and leaves the position right behind them, so a caller that wants
// to append has to seek to the end first.
void WriteIndexHeader(TStoreFile& f, const TIndexHeader& h) {
    f.Seek(0);
    f.Write(cIndexMagic, 4);
    f.WriteInt(h.Version);
    f.WriteInt(h.Count);
    f.WriteInt(h.Deleted);
}

// Returns the version so that Pack can give the new file the same one. The position ends up at
// offset 8, on the first body.
int32_t ReadDataHeader(TStoreFile& f) {
    char magic[4];
    f.Seek(0);
    f.Read(magic, 4);
    if (std::memcmp(magic, cDataMagic, 4) != 0) throw EPopupError(u"Invalid message data signature");
    const int32_t version = f.ReadInt();
    if (version > TPopupList::cVersion) throw EPopupError(u"Unsupported message data version");
    return version;
}

void WriteDataHeader(TStoreFile& f, int32_t lVersion = TPopupList::cVersion) {
    f.Seek(0);
    f.Write(cDataMagic, 4);
    f.WriteInt(lVersion);
}

// The owner's name as it precedes each index entry: its length in bytes, then two bytes per
// character, low byte first. "ab" becomes the number 4 and the bytes 61 00 62 00 (hex), 8 bytes in
// all.
TBytes DNBytes(const String& lDN) {
    TBytes r(4 + lDN.size() * 2);
    const int32_t n = int32_t(lDN.size() * 2);
    std::memcpy(r.data(), &n, 4);
    for (size_t i = 0; i < lDN.size(); ++i) {
        r[4 + 2 * i] = uint8_t(lDN[i] & 0xFF);
        r[5 + 2 * i] = uint8_t(lDN[i] >> 8);
    }
    return r;
}

template <class F> String ReadDN(F& f) {
    const int32_t n = f.ReadInt();
    // An odd length can't be whole characters. A negative even one passes here and is refused by
    // ReadBytes, before the string is sized from it.
    if (n % 2 != 0) throw EPopupError(u"Invalid owner name length");
    const TBytes b = f.ReadBytes(n);
    String r(size_t(n / 2), u'\0');
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = char16_t(b[2 * i] | (b[2 * i + 1] << 8));
    return r;
}

// Length is the size of the index block behind this header, not of the body; the body carries its
// own length in the data file.
struct TEntryHeader {
    int32_t DataOffset = 0;
    uint8_t Deleted = 0, HasBeenRead = 0, NoAutoDelete = 0, Type = 0;
    int32_t Length = 0;
};

// Fields are taken from fixed byte positions: offset at 0, the flags and the type at 4 to 7, the
// length at 8. The file layout thus doesn't hang on how the struct is laid out in memory.
template <class F> TEntryHeader ReadEntryHeader(F& f) {
    uint8_t b[cEntryHeaderSize];
    f.Read(b, cEntryHeaderSize);
    TEntryHeader h;
    std::memcpy(&h.DataOffset, b, 4);
    h.Deleted = b[4];
    h.HasBeenRead = b[5];
    h.NoAutoDelete = b[6];
    h.Type = b[7];
    std::memcpy(&h.Length, b + 8, 4);
    return h;
}

// Must mirror ReadEntryHeader byte for byte. As the size never changes, an entry's flags can be
// rewritten without moving what follows.
void WriteEntryHeader(TStoreFile& f, const TEntryHeader& h) {
    uint8_t b[cEntryHeaderSize];
    std::memcpy(b, &h.DataOffset, 4);
    b[4] = h.Deleted;
    b[5] = h.HasBeenRead;
    b[6] = h.NoAutoDelete;
    b[7] = h.Type;
    std::memcpy(b + 8, &h.Length, 4);
    f.Write(b, cEntryHeaderSize);
}

// The last extension is replaced, or added if there is none: "a/box.dat" gives "a/box.npi". Names
// that differ in their extension alone therefore lead to the same store.
String ChangeExt(const String& lName, const String& lExt) {
    std::filesystem::path p(Path(lName));
    p.replace_extension(Path(lExt));
    return UTF8Decode(p.string());
}

// A path that can't be examined counts as missing instead of throwing.
bool Exists(const String& lName) {
    std::error_code e;
    return std::filesystem::exists(Path(lName), e);
}

} // namespace

// ---------------------------------------------------------------- one message

TPopupInfo::TPopupInfo() : FSendToList(std::make_unique<TOidList>()), FID(TGUID::NewGuid()) {}
TPopupInfo::~TPopupInfo() = default;

// The text form has a brace at each end; the 36 characters between them are kept.
String TPopupInfo::GetSenderString() const {
    return LowerCase(GUIDToString(FSender).substr(1, 36));
}

void TPopupInfo::SetSenderString(const String& v) {
    FSender = TextToGuidEx(v);
}

// An unchanged value returns early, which spares opening and locking the index.
void TPopupInfo::SetHasBeenRead(bool v) {
    if (v == FHasBeenRead) return;
    FHasBeenRead = v;
    SaveIndexHeader();
}

void TPopupInfo::SetNoAutoDelete(bool v) {
    if (v == FNoAutoDelete) return;
    FNoAutoDelete = v;
    SaveIndexHeader();
}

// Holds what a message list shows, so that the list can be filled without touching the data file.
// The numbers are keys shared with ReadIndexBlock; changing one makes stored messages unreadable.
TBytes TPopupInfo::IndexBlock() const {
    TvxExtensibleStringSetter s;
    s.SetGUID(1, FSender);
    s.SetUnicodeString(2, FSenderCN);
    s.SetDateTime(3, FTimeStamp);
    s.SetInteger(4, FMessageType);
    s.SetUnicodeString(5, FSubject);
    s.SetUnicodeString(6, FSendToStr);
    return s.ToByteArray();
}

void TPopupInfo::ReadIndexBlock(const TBytes& lBlock) {
    TvxExtensibleStringGetter g(lBlock);
    FSender = g.GetGUID(1);
    FSenderCN = g.GetUnicodeString(2);
    FTimeStamp = g.GetDateTime(3);
    FMessageType = g.GetInteger(4);
    FSubject = g.GetUnicodeString(5);
    FSendToStr = g.GetUnicodeString(6);
}

// Recipients are stored under keys from 100 with their count under 1, attachments under keys from
// 1100 with their count under 14; the third recipient is at 102. An empty list writes neither
// count nor items. ReadDataBlock depends on the same keys.
TBytes TPopupInfo::DataBlock() const {
    TvxExtensibleStringSetter s;
    if (FSendToList->Count() > 0) {
        s.SetInteger(1, FSendToList->Count());
        for (int32_t i = 0; i < FSendToList->Count(); ++i) {
            const TBaseOid* o = FSendToList->GetOid(i);
            TvxExtensibleStringSetter r;
            r.SetGUID(1, o->FOid);
            r.SetUnicodeString(2, o->FCN);
            r.SetInteger(3, int32_t(o->FOidType));
            s.SetByteArray(100 + i, r.ToByteArray());
        }
    }
    if (!FAttachmentList.empty()) {
        s.SetInteger(14, int32_t(FAttachmentList.size()));
        for (size_t i = 0; i < FAttachmentList.size(); ++i) {
            TvxExtensibleStringSetter a;
            a.SetUnicodeString(1, FAttachmentList[i]);
            s.SetByteArray(1100 + int32_t(i), a.ToByteArray());
        }
    }
    s.SetUnicodeString(12, FSubject);
    s.SetUnicodeString(8, FText);
    s.SetByteArray(6, FRTEContent);
    s.SetUnicodeString(9, FHotKeyStr);
    s.SetInteger(10, FHotKey);
    s.SetInteger(11, FPriority);
    s.SetBoolean(13, FExcludeOffline);
    return s.ToByteArray();
}

void TPopupInfo::ReadDataBlock(const TBytes& lBlock) {
    TvxExtensibleStringGetter g(lBlock);
    const int32_t recipients = g.GetInteger(1);
    // A list is replaced when the block has entries for it; with a count of 0 the present content
    // stays.
    if (recipients > 0) {
        FSendToList->Clear();
        for (int32_t i = 0; i < recipients; ++i) {
            TvxExtensibleStringGetter r(g.GetByteArray(100 + i));
            TBaseOid* o = FSendToList->Add();
            o->FOid = r.GetGUID(1);
            o->FCN = r.GetUnicodeString(2);
            const int32_t kind = r.GetInteger(3);
            // A number outside the known kinds becomes otUnknown, so the cast can't produce a
            // value the enumeration doesn't have.
            o->FOidType = kind >= otAccount && kind <= otUnknown ? TOidType(kind) : otUnknown;
        }
    }
    const int32_t attachments = g.GetInteger(14);
    if (attachments > 0) {
        FAttachmentList.clear();
        for (int32_t i = 0; i < attachments; ++i)
            FAttachmentList.push_back(TvxExtensibleStringGetter(g.GetByteArray(1100 + i)).GetUnicodeString(1));
    }
    FSubject = g.GetUnicodeString(12);
    FText = g.GetUnicodeString(8);
    FRTEContent = g.GetByteArray(6);
    FHotKeyStr = g.GetUnicodeString(9);
    FHotKey = uint16_t(g.GetInteger(10));
    FPriority = g.GetInteger(11);
    FExcludeOffline = g.GetBoolean(13);
    FCompressed = false;
    // Set at the very end: if reading throws halfway, the body still counts as not loaded.
    FDataLoaded = true;
}

// Does nothing for a message that already has its body or belongs to no list, so it can be called
// before every use of the body.
void TPopupInfo::LoadData() {
    if (FDataLoaded || !FOwner) return;
    LoadData(FOwner->GetDataFilename(), FDataOffset);
}

void TPopupInfo::LoadData(const String& lFileName, int32_t lDataOffset) {
    Guarded(this, u"LoadData", [&] {
        TStoreFile f(lFileName, false);
        ReadDataHeader(f);
        // With an offset of 0 or less the position stays behind the file header, so the first body
        // is read.
        if (lDataOffset > 0) f.Seek(lDataOffset);
        if (f.Remaining() < 4) return;
        const int32_t length = f.ReadInt();
        // A length that doesn't fit the file ends the load without a change: FDataLoaded stays as
        // it was, and a later call tries again.
        if (length < 0 || length > f.Remaining()) return;
        ReadDataBlock(f.ReadBytes(length));
    });
}

bool TPopupInfo::CheckData(const String& lFileName) {
    return GuardedRoutine(u"CheckData", false, [&] {
        TStoreFile f(lFileName, false);
        // A file too short for a header is answered here, without an exception. Beyond that the
        // header alone is checked, not the bodies.
        if (f.Size() < cDataHeaderSize) return false;
        ReadDataHeader(f);
        return true;
    });
}

// Drops the body but keeps the fields from the index, so the message can still be listed. Clearing
// FDataLoaded lets LoadData fetch the body again; body changes that were never stored are lost.
void TPopupInfo::ReleaseData() {
    FSendToList->Clear();
    FAttachmentList.clear();
    FText.clear();
    FRTEContent.clear();
    FHotKeyStr.clear();
    FExcludeOffline = true;
    FDataLoaded = false;
}

// The copy shares owner, offsets and ID with its source, so it stands for the same stored entry:
// setting a flag on it writes to that entry, while the source object keeps its old value. The
// owner is a plain pointer and has to outlive the copy.
void TPopupInfo::Assign(const TPopupInfo* s) {
    if (!s || s == this) return;
    FOwner = s->FOwner;
    FDataLoaded = s->FDataLoaded;
    FIndexOffset = s->FIndexOffset;
    FDataOffset = s->FDataOffset;
    FDeleted = s->FDeleted;
    FHasBeenRead = s->FHasBeenRead;
    FNoAutoDelete = s->FNoAutoDelete;
    FPopupType = s->FPopupType;
    FSender = s->FSender;
    FSenderCN = s->FSenderCN;
    FTimeStamp = s->FTimeStamp;
    FMessageType = s->FMessageType;
    FSubject = s->FSubject;
    FSendToStr = s->FSendToStr;
    FSendToList->Assign(s->FSendToList.get());
    FAttachmentList = s->FAttachmentList;
    FText = s->FText;
    FRTEContent = s->FRTEContent;
    FHotKey = s->FHotKey;
    FHotKeyStr = s->FHotKeyStr;
    FPriority = s->FPriority;
    FExcludeOffline = s->FExcludeOffline;
    FID = s->FID;
    FCompressed = false;
}

void TPopupInfo::SaveIndexHeader() {
    Guarded(this, u"SaveIndexHeader", [&] {
        // Messages outside a store have nothing to update. A stored entry's offset is at least 20:
        // the 16-byte file header and the 4-byte name length come before it.
        if (!FOwner || FIndexOffset <= 0) return;
        TStoreFile f(FOwner->GetIndexFilename(), true);
        ReadIndexHeader(f);
        f.Seek(FIndexOffset);
        // The entry is read back first and two flags are replaced in it, so the deletion mark,
        // type, offset and length stay as the file has them.
        TEntryHeader h = ReadEntryHeader(f);
        h.HasBeenRead = FHasBeenRead;
        h.NoAutoDelete = FNoAutoDelete;
        f.Seek(FIndexOffset);
        WriteEntryHeader(f, h);
    });
}

// Fills the message from a received command. Unknown parameters and participants without an "oid"
// are passed over. Recipients and attachments are appended, so a second call on the same object
// adds to the first one's lists.
void TPopupInfo::DeserializeChildren(const TvxXmlElement* lCmdNode) {
    FPopupType = ptReceived;
    for (TvxXmlElement* child : *lCmdNode) {
        const String name = child->GetName();
        if (name == u"param") {
            const String param = child->GetAttributeAsString(u"name");
            const String content = child->GetContentAsString();
            if (param == u"messagetype") {
                // An empty value leaves the field as it was instead of being parsed as a number.
                if (!content.empty()) FMessageType = child->GetContentAsInteger();
            } else if (param == u"RTEContent")
                FRTEContent = child->GetContentAsBinary();
            else if (param == u"text")
                FText = content;
            else if (param == u"sendercn")
                FSenderCN = content;
            else if (param == u"timesent") {
                // The time arrives in UTC and is held as local time.
                if (!content.empty()) FTimeStamp = UTCToLocalTime(child->GetContentAsDateTime());
            } else if (param == u"subject")
                FSubject = content;
            else if (param == u"attachmentURL")
                FAttachmentList.push_back(content);
        } else if (name == u"participant" && child->HasAttribute(u"oid")) {
            TBaseOid* o = FSendToList->Add();
            o->FOid = TextToGuidEx(child->GetAttributeAsString(u"oid"));
            if (child->HasAttribute(u"cn")) o->FCN = child->GetAttributeAsString(u"cn");
            if (child->HasAttribute(u"oidtype")) {
                const int32_t kind = child->AttributeAsIntegerDef(u"oidtype", otUnknown);
                o->FOidType = kind >= otAccount && kind <= otUnknown ? TOidType(kind) : otUnknown;
            }
        }
    }
    // The body came with the command, so LoadData must not replace it with something from a file.
    FDataLoaded = true;
}

// ---------------------------------------------------------------- the store

TPopupList::TPopupList(const String& lDN, const String& lFilename)
    : FDN(lDN), FIndexFilename(ChangeExt(lFilename, u".npi")), FDataFilename(ChangeExt(lFilename, u".npd")) {
    // The offsets in the index mean nothing without the matching data file, so if either file is
    // missing both are started anew.
    if (Exists(FIndexFilename) && Exists(FDataFilename))
        LoadIndex();
    else
        CreatePopupFiles();
}

TPopupList::~TPopupList() {
    // Size alone is no reason to pack: with nothing deleted there is no space to win. Packing
    // moves entries without updating the offsets held by loaded messages, so it belongs here, at
    // the end of the list's life.
    if (FAutoPack && (FDeletedCount >= cPackDeletedCount || (FDeletedCount >= 1 && FDataFileSize >= cPackDataSize)))
        Pack();
}

// Fills FPopups with this owner's undeleted messages, without their bodies. Any exception from
// either file sends both aside and starts an empty store.
void TPopupList::LoadIndex() {
    try {
        {
            TBytes whole;
            {
                // The inner block closes the file once its bytes are in memory, so other instances
                // aren't held up while the entries are parsed.
                TStoreFile file(FIndexFilename, false);
                file.Seek(0);
                whole = file.ReadBytes(file.Size());
            }
            TBufferReader f(std::move(whole));
            const TIndexHeader h = ReadIndexHeader(f);
            FDeletedCount = h.Deleted;
            for (int32_t i = 0; i < h.Count; ++i) {
                const String dn = ReadDN(f);
                auto p = std::make_unique<TPopupInfo>();
                // Points at the entry header behind the owner's name, where the flags are later
                // rewritten. For the first entry with a 5-character name that is 16 + 4 + 10 = 30,
                // and its index block starts at 42.
                p->FIndexOffset = int32_t(f.Position());
                if (f.Remaining() < cEntryHeaderSize) throw EPopupError(u"Short message index entry");
                const TEntryHeader e = ReadEntryHeader(f);
                p->FDataOffset = e.DataOffset;
                p->FDeleted = e.Deleted != 0;
                p->FHasBeenRead = e.HasBeenRead != 0;
                p->FNoAutoDelete = e.NoAutoDelete != 0;
                // A type number above the known range is taken as a received message.
                p->FPopupType = e.Type <= ptTemplate ? TPopupType(e.Type) : ptReceived;
                p->ReadIndexBlock(f.ReadBytes(e.Length));
                // Deleted entries and those of other owners still had to be read in full, because
                // the next entry's place follows from their lengths.
                if (!p->FDeleted && dn == FDN) {
                    p->FOwner = this;
                    FPopups.push_back(std::move(p));
                }
            }
        }
        TStoreFile d(FDataFilename, false);
        // A bad signature here throws as well, so a damaged data file is noticed at start and not
        // at the first LoadData.
        ReadDataHeader(d);
        FDataFileSize = d.Size();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"LoadIndex");
        // Both files are closed by now, so the exclusive locks taken in CreatePopupFiles don't
        // wait for this object's own. Messages read before the error go too, as their entries are
        // no longer in the store.
        FPopups.clear();
        SetAsideUnreadableFiles();
        CreatePopupFiles();
    }
}

// "box.npi" becomes "box.npi_error", replacing one left from an earlier failure. A rename that
// fails is ignored.
void TPopupList::SetAsideUnreadableFiles() {
    for (const String& name : {FIndexFilename, FDataFilename}) {
        std::error_code e;
        std::filesystem::rename(Path(name), Path(name + u"_error"), e);
    }
}

void TPopupList::CreatePopupFiles() {
    Guarded(this, u"CreatePopupFiles", [&] {
        {
            // Opened with truncation: whatever the file held is gone, and the header alone
            // remains.
            TStoreFile f(FIndexFilename, true, true);
            WriteIndexHeader(f, TIndexHeader());
        }
        TStoreFile d(FDataFilename, true, true);
        WriteDataHeader(d);
        FDataFileSize = cDataHeaderSize;
        FDeletedCount = 0;
    });
}

// Takes ownership, and the message joins the list before the files are touched. A null pointer is
// ignored.
void TPopupList::Add(std::unique_ptr<TPopupInfo> lPopup) {
    TPopupInfo* p = lPopup.get();
    if (!p) return;
    p->FOwner = this;
    FPopups.push_back(std::move(lPopup));
    Guarded(this, u"Add", [&] {
        TStoreFile index(FIndexFilename, true);
        TStoreFile data(FDataFilename, true);
        // Read from the file under the lock, not from memory, because another instance may have
        // added entries since this list was loaded.
        TIndexHeader h = ReadIndexHeader(index);
        ReadDataHeader(data);
        index.SeekEnd();
        index.Write(DNBytes(FDN));
        // The body will go to the end of the data file, so its offset is the present size: 8 for
        // the first message of a new store.
        p->FDataOffset = int32_t(data.Size());
        // SaveIndex
        p->FIndexOffset = int32_t(index.Position());
        // Has to come before IndexBlock, which stores this text.
        p->FSendToStr = p->FSendToList->ToString();
        const TBytes block = p->IndexBlock();
        TEntryHeader e;
        e.DataOffset = p->FDataOffset;
        e.Deleted = p->FDeleted;
        e.HasBeenRead = p->FHasBeenRead;
        e.NoAutoDelete = p->FNoAutoDelete;
        e.Type = p->FPopupType;
        e.Length = int32_t(block.size());
        WriteEntryHeader(index, e);
        index.Write(block);
        ++h.Count;
        // Written after the entry because it moves the position back to the start of the file;
        // nothing may be appended to the index after it without a new seek.
        WriteIndexHeader(index, h);
        // SaveData
        data.SeekEnd();
        const TBytes body = p->DataBlock();
        // The length in front is what LoadData and Pack read to know where the body ends.
        data.WriteInt(int32_t(body.size()));
        data.Write(body);
        FDataFileSize = data.Size();
    });
}

void TPopupList::Delete(const TGUID& lID) {
    const int32_t i = GetPopupIndex(lID);
    if (i >= 0) Delete(i);
}

// Marks the entry in the file and removes the message from memory; the bytes remain until Pack.
void TPopupList::Delete(int32_t lIndex) {
    Guarded(this, u"Delete", [&] {
        if (lIndex < 0 || lIndex >= Count()) return;
        TPopupInfo* p = FPopups[size_t(lIndex)].get();
        // A message that never reached the index is taken out of the list alone.
        if (p->FIndexOffset > 0) {
            TStoreFile f(FIndexFilename, true);
            TIndexHeader h = ReadIndexHeader(f);
            f.Seek(p->FIndexOffset);
            TEntryHeader e = ReadEntryHeader(f);
            // The entry may already be marked by another instance; counting it twice would make
            // the header's deleted count too high.
            if (e.Deleted == 0) {
                e.Deleted = 1;
                f.Seek(p->FIndexOffset);
                WriteEntryHeader(f, e);
                ++h.Deleted;
                // Taken from the file, so deletions by other instances and for other owners count
                // toward packing too.
                FDeletedCount = h.Deleted;
                WriteIndexHeader(f, h);
            }
        }
        // Destroys the message: pointers to it end here, and the messages behind it move down by
        // one index.
        FPopups.erase(FPopups.begin() + lIndex);
    });
}

void TPopupList::Pack() {
    Guarded(this, u"Pack", [&] {
        if (FDeletedCount == 0) return;
        // The new files lie beside the old ones, so the renames stay within one file system and
        // replace their targets in one step.
        const String indexPack = FIndexFilename + u".pack", dataPack = FDataFilename + u".pack";
        {
            // The store's files stay locked for writing until the new ones have replaced them.
            TStoreFile index(FIndexFilename, true);
            TStoreFile data(FDataFilename, true);
            TIndexHeader h = ReadIndexHeader(index);
            const int32_t dataVersion = ReadDataHeader(data);
            TStoreFile newIndex(indexPack, true, true);
            TStoreFile newData(dataPack, true, true);
            // Holds the place of the header for now; the old counts in it are replaced once the
            // number of kept entries is known.
            WriteIndexHeader(newIndex, h);
            WriteDataHeader(newData, dataVersion);
            newIndex.SeekEnd();
            newData.SeekEnd();
            int32_t kept = 0;
            index.Seek(cIndexHeaderSize);
            for (int32_t i = 0; i < h.Count; ++i) {
                // Entries of every owner are carried over, not just those of FDN, since the files
                // can hold several owners' messages.
                const String dn = ReadDN(index);
                TEntryHeader e = ReadEntryHeader(index);
                const TBytes block = index.ReadBytes(e.Length);
                // Skipped after the block was read, so the position is already at the next entry.
                // Entries without a body offset are dropped as well.
                if (e.Deleted != 0 || e.DataOffset <= 0) continue;
                data.Seek(e.DataOffset);
                const int32_t length = data.ReadInt();
                // A damaged length throws here, before any rename, and the store's own files stay
                // as they were.
                const TBytes body = data.ReadBytes(length);
                newIndex.Write(DNBytes(dn));
                // The body's new place. The first kept one goes to 8; if it is 100 bytes long, the
                // next goes to 8 + 4 + 100 = 112.
                e.DataOffset = int32_t(newData.Position());
                WriteEntryHeader(newIndex, e);
                newIndex.Write(block);
                newData.WriteInt(length);
                newData.Write(body);
                ++kept;
            }
            h.Count = kept;
            h.Deleted = 0;
            WriteIndexHeader(newIndex, h);
            // Both files must be on disk before they take over the store's names; otherwise a
            // power failure could leave a name pointing at incomplete content.
            newIndex.Sync();
            newData.Sync();
            FDataFileSize = newData.Size();
            // Replacing by rename keeps one whole store on disk at every moment but between the two renames.
            std::filesystem::rename(Path(indexPack), Path(FIndexFilename));
            std::filesystem::rename(Path(dataPack), Path(FDataFilename));
        }
        FDeletedCount = 0;
    });
}

// Null for an index out of range. The list keeps ownership, so the pointer is good until the
// message is deleted or the list goes away.
TPopupInfo* TPopupList::GetPopupByIndex(int32_t lIndex) const {
    return lIndex >= 0 && lIndex < Count() ? FPopups[size_t(lIndex)].get() : nullptr;
}

TPopupInfo* TPopupList::GetPopupByID(const TGUID& lID) const {
    // An unknown ID gives index -1, which the call above turns into null.
    return GetPopupByIndex(GetPopupIndex(lID));
}

// IDs are made when a message object is built and aren't written to either file, so a stored
// message gets another one each time the store is loaded. Don't keep them beyond the life of the
// list.
int32_t TPopupList::GetPopupIndex(const TGUID& lID) const {
    for (size_t i = 0; i < FPopups.size(); ++i)
        if (FPopups[i]->GetID() == lID) return int32_t(i);
    return -1;
}

// Messages of other types, such as templates, don't count even when their read flag is off.
int32_t TPopupList::UnreadCount() const {
    int32_t n = 0;
    for (const auto& p : FPopups)
        n += p->FPopupType == ptReceived && !p->FHasBeenRead;
    return n;
}

// Files that are already gone are no error. The messages in memory stay, but Add opens files
// without creating them, so nothing more can be stored through this list.
void TPopupList::DeleteTempFiles() {
    Guarded(this, u"DeleteTempFiles", [&] {
        std::error_code e;
        std::filesystem::remove(Path(FIndexFilename), e);
        std::filesystem::remove(Path(FDataFilename), e);
    });
}

TPopupReferences::TPopupReference* TPopupReferences::AddRef(const TGUID& lID) {
    // Looking the ID up creates an empty slot if there was none; a filled one means the message is
    // already referenced, and the second request throws.
    auto& slot = FRefs[lID];
    if (slot) throw Exception(u"The message is already referenced");
    slot = std::make_unique<TPopupReference>();
    slot->FID = lID;
    // The map owns the reference; the pointer is valid until RemoveRef is called for this ID.
    return slot.get();
}

void TPopupReferences::RemoveRef(const TGUID& lID) {
    // An ID without a reference is ignored.
    FRefs.erase(lID);
}
