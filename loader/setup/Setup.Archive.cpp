/*
 * Builds and reads a setup file: a program with an archive and a 16-byte trailer behind it. On the
 * packing side CollectEntries turns a folder tree into entries, and WriteSetup streams them out
 * behind the stub. On the reading side Locate finds the archive from the trailer, ReadHeader takes
 * version and programs, and List walks the entries, noting where each content lies instead of
 * loading it. UnpackSetup touches the disk only after List has accepted the whole archive, then
 * copies each content straight from its noted offset. Failures come back as false or -1, with a
 * text in the error argument.
 */
#include "loader/setup/Setup.Archive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace {

// Exactly eight characters without a closing NUL, so these are compared with memcmp and appended
// with an explicit length, never as C strings.
constexpr char cMagic[8] = {'V', 'X', 'S', 'E', 'T', 'U', 'P', '1'};
constexpr char cEnd[8] = {'V', 'X', 'S', 'E', 'T', 'E', 'N', 'D'};
// Bounds the count read from the package, so that a damaged number is refused before List starts
// its loop.
constexpr uint32_t cMaxEntries = 100000;

// Reads errno at the moment of the call, so build the text before any clean-up call that could
// change it.
std::string SystemError(const std::string& lWhat) {
    return lWhat + ": " + std::strerror(errno);
}

// Reads the archive with pread from a position that moves on.
class TReader {
  public:
    // lAt must not lie beyond lEnd: the bounds checks compute FEnd - FAt unsigned, and both Bytes
    // and Skip keep that order afterwards.
    TReader(int lFd, uint64_t lAt, uint64_t lEnd) : FFd(lFd), FAt(lAt), FEnd(lEnd) {}
    bool Bytes(void* lOut, size_t n) {
        if (n > FEnd - FAt) return Fail();
        auto* out = static_cast<char*>(lOut);
        for (size_t done = 0; done < n;) {
            const ssize_t r = ::pread(FFd, out + done, n - done, off_t(FAt + done));
            // A result of 0 means the file ended before the range did, which counts as failure;
            // only an interrupted call is repeated. FAt moves once all n bytes have arrived.
            if (r <= 0) {
                if (r < 0 && errno == EINTR) continue;
                return Fail();
            }
            done += size_t(r);
        }
        FAt += n;
        return true;
    }
    template <class T> bool Number(T& lValue) {
        uint8_t b[sizeof(T)];
        if (!Bytes(b, sizeof b)) return false;
        uint64_t v = 0;
        // Goes from the last byte to the first, since the lowest byte is stored first: 2C 01 gives
        // 0x01, then 0x012C, which is 300. This works the same on any host byte order.
        for (size_t i = sizeof(T); i-- > 0;)
            v = v << 8 | b[i];
        lValue = T(v);
        return true;
    }
    bool Text(std::string& lText) {
        uint16_t n = 0;
        if (!Number(n)) return false;
        // The length has 16 bits, so at most 65535 bytes are allocated before Bytes checks that
        // they are really there.
        lText.resize(n);
        return Bytes(lText.data(), n);
    }
    bool Skip(uint64_t n) {
        // Compared as a subtraction because FAt + n could wrap around for a huge stored size. With
        // FAt 600 and FEnd 984, 384 bytes can be skipped and 385 fail.
        if (n > FEnd - FAt) return Fail();
        FAt += n;
        return true;
    }
    uint64_t At() const { return FAt; }
    bool Failed() const { return FFailed; }

  private:
    // The flag is never cleared, which lets List leave its loop at any failed read and ask once at
    // the end.
    bool Fail() {
        FFailed = true;
        return false;
    }
    int FFd;
    uint64_t FAt, FEnd;
    bool FFailed = false;
};

// One checked entry as List found it. The content stays in the setup file, so the descriptor must
// remain open until CopyOut has used At and Size.
struct TListed {
    char Type;
    uint16_t Mode;
    std::string Name;
    uint64_t Size = 0, At = 0; // content: size and offset in the file
};

// Works backwards from the end of the file. In a file of 1000 bytes the trailer starts at 984; if
// it holds the offset 600, the archive is the range from 600 to 984.
bool Locate(int lFd, uint64_t& lStart, uint64_t& lEnd, std::string& lError) {
    struct stat st {};
    if (::fstat(lFd, &st) != 0) {
        lError = SystemError("The setup cannot be read");
        return false;
    }
    const uint64_t size = uint64_t(st.st_size);
    TReader trailer(lFd, size >= 16 ? size - 16 : 0, size);
    uint64_t offset = 0;
    char end[8];
    // The size test comes first, because size - 16 would wrap around for a shorter file; the later
    // tests rely on it.
    if (size < 16 || !trailer.Number(offset) || !trailer.Bytes(end, 8) || std::memcmp(end, cEnd, 8) != 0 ||
        offset > size - 16) {
        lError = "The setup holds no package";
        return false;
    }
    lStart = offset;
    lEnd = size - 16;
    return true;
}

// Leaves the reader just behind the program names, where List goes on with the entry count.
bool ReadHeader(TReader& r, TSetupInfo& lInfo, std::string& lError) {
    char magic[8];
    uint16_t programs = 0;
    if (!r.Bytes(magic, 8) || std::memcmp(magic, cMagic, 8) != 0 || !r.Text(lInfo.Version) || !r.Number(programs)) {
        lError = "The setup's package is damaged";
        return false;
    }
    lInfo.Programs.resize(programs);
    for (std::string& p : lInfo.Programs)
        if (!r.Text(p)) {
            lError = "The setup's package is damaged";
            return false;
        }
    return true;
}

// Checks everything before UnpackSetup writes anything, so a bad last entry refuses the good ones
// before it too. The entries keep the order of the archive.
bool List(int lFd, TSetupInfo& lInfo, std::vector<TListed>& lEntries, std::string& lError) {
    uint64_t start = 0, end = 0;
    if (!Locate(lFd, start, end, lError)) return false;
    TReader r(lFd, start, end);
    if (!ReadHeader(r, lInfo, lError)) return false;
    // A program name may not hold a slash even though entry names may: its version file is written
    // directly in the root folder, without OpenParent.
    for (const std::string& p : lInfo.Programs)
        if (!SetupNameAllowed(p) || p.find('/') != std::string::npos) {
            lError = "The package names a program outside its folder: \"" + p + "\"";
            return false;
        }
    uint32_t count = 0;
    if (!r.Number(count) || count > cMaxEntries) {
        lError = "The setup's package is damaged";
        return false;
    }
    std::set<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        TListed e;
        uint8_t type = 0;
        // Leaving the loop here is no success: the failed read has set the reader's flag, which is
        // turned into the error below.
        if (!r.Number(type) || !r.Number(e.Mode) || !r.Text(e.Name)) break;
        e.Type = char(type);
        if (e.Type != 'd' && e.Type != 'f') {
            lError = "The package holds an entry that is neither a file nor a folder: \"" + e.Name + "\"";
            return false;
        }
        if (!SetupNameAllowed(e.Name)) {
            lError = "The package holds a name outside its folder: \"" + e.Name + "\"";
            return false;
        }
        if (!names.insert(e.Name).second) {
            lError = "The package holds \"" + e.Name + "\" twice";
            return false;
        }
        if (e.Type == 'f') {
            if (!r.Number(e.Size)) break;
            // Noted before Skip moves on, so it is the offset of the content's first byte in the
            // whole setup file, as CopyOut's pread needs it.
            e.At = r.At();
            if (!r.Skip(e.Size)) break;
        }
        // Keeps the permission bits alone; 04755, for example, becomes 0755, so no set-user-ID bit
        // gets through.
        e.Mode &= 0777;
        lEntries.push_back(std::move(e));
    }
    // The entries must fill the archive exactly. Bytes left between the last entry and the trailer
    // are refused just like a read that ran out.
    if (r.Failed() || r.At() != end) {
        lError = "The setup's package is damaged";
        return false;
    }
    return true;
}

// The folder below the root that holds lName, each part opened without following links.
int OpenParent(int lRoot, const std::string& lName, std::string& lLeaf, std::string& lError) {
    // A duplicate, so that the caller can close the result in every case, even when lName has no
    // slash and the folder is the root itself. For "wav/a/b.wav" the loop opens "wav", then "a",
    // and leaves "b.wav" as the leaf.
    int dir = ::dup(lRoot);
    size_t from = 0;
    for (size_t slash; dir >= 0 && (slash = lName.find('/', from)) != std::string::npos; from = slash + 1) {
        const std::string part = lName.substr(from, slash - from);
        // A missing folder is made with 0755, so a file whose folder has no entry ahead of it can
        // still be unpacked. An existing name passes here, and the open below decides whether it
        // is a real folder.
        if (::mkdirat(dir, part.c_str(), 0755) != 0 && errno != EEXIST) {
            lError = SystemError("Unable to make the folder \"" + lName.substr(0, slash) + "\"");
            ::close(dir);
            return -1;
        }
        const int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) lError = SystemError("Unable to open the folder \"" + lName.substr(0, slash) + "\"");
        ::close(dir);
        // When the open failed this is -1, which ends the loop and is returned with lError already
        // set.
        dir = next;
    }
    lLeaf = lName.substr(from);
    return dir;
}

// A write may take only part of the data, so it goes on with the rest. A result of 0 counts as
// failure, since repeating it might never end.
bool WriteAll(int lFd, const char* lData, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(lFd, lData, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        lData += w;
        n -= size_t(w);
    }
    return true;
}

// Either the complete file ends up under its name or the old one stays: each failure leads to the
// removal of the temporary file. The temporary lies in the same folder because a rename cannot
// cross file systems.
bool CopyOut(int lFrom, const TListed& e, int lDir, const std::string& lLeaf, std::string& lError) {
    // Written beside, then renamed over the old file: a running program keeps its image.
    const std::string temp = "." + lLeaf + ".new";
    ::unlinkat(lDir, temp.c_str(), 0);
    // The unlink before it clears what an earlier, broken run left; without it O_EXCL would fail
    // on that name. The file stays private with 0600 until its content is complete.
    const int out = ::openat(lDir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        lError = SystemError("Unable to write \"" + e.Name + "\"");
        return false;
    }
    char buffer[1 << 16];
    bool ok = true;
    for (uint64_t done = 0; ok && done < e.Size;) {
        // At most one buffer a turn: 200000 bytes take three full reads of 65536 and one of 3392
        // when no read falls short.
        const size_t n = size_t(std::min<uint64_t>(sizeof buffer, e.Size - done));
        const ssize_t r = ::pread(lFrom, buffer, n, off_t(e.At + done));
        if (r <= 0) {
            if (r < 0 && errno == EINTR) continue;
            lError = "The setup cannot be read";
            ok = false;
            break;
        }
        if (!WriteAll(out, buffer, size_t(r))) {
            lError = SystemError("Unable to write \"" + e.Name + "\"");
            ok = false;
        }
        done += uint64_t(r);
    }
    // fchmod sets the exact mode, which the umask would have narrowed at creation. fsync comes
    // before the rename, so that the final name does not get to stand for content not yet on the
    // disk.
    if (ok && (::fchmod(out, e.Mode) != 0 || ::fsync(out) != 0)) {
        lError = SystemError("Unable to write \"" + e.Name + "\"");
        ok = false;
    }
    // Closing can still report a failed write, so it counts; the test of ok keeps the text of an
    // earlier error.
    if (::close(out) != 0 && ok) {
        lError = SystemError("Unable to write \"" + e.Name + "\"");
        ok = false;
    }
    if (ok && ::renameat(lDir, temp.c_str(), lDir, lLeaf.c_str()) != 0) {
        lError = SystemError("Unable to replace \"" + e.Name + "\"");
        ok = false;
    }
    if (!ok) ::unlinkat(lDir, temp.c_str(), 0);
    return ok;
}

// Makes each missing level in turn: for "/home/vx" the first turn yields an empty prefix and is
// passed over, then come "/home" and "/home/vx". An existing name is accepted without looking at
// its kind; the O_DIRECTORY open in UnpackSetup does that.
bool MakeRoot(const std::string& lDir) {
    std::string sofar;
    for (size_t from = 0; from <= lDir.size();) {
        size_t slash = lDir.find('/', from);
        if (slash == std::string::npos) slash = lDir.size();
        sofar = lDir.substr(0, slash);
        if (!sofar.empty() && ::mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST) return false;
        from = slash + 1;
    }
    return true;
}

// The counterpart of TReader::Number, lowest byte first: 300 in two bytes becomes 2C 01. Bits
// beyond n bytes are dropped.
void PutNumber(std::string& lOut, uint64_t v, size_t n) {
    for (size_t i = 0; i < n; ++i, v >>= 8)
        lOut += char(v & 0xFF);
}

void PutText(std::string& lOut, const std::string& t) {
    PutNumber(lOut, t.size(), 2);
    lOut += t;
}

} // namespace

// Looks at the text alone, not at the disk. NUL is refused because the names are later passed as C
// strings, which would end there and differ from the name checked. In "wav/../../evil" the part
// "wav" passes and the next one, "..", refuses the name.
bool SetupNameAllowed(const std::string& Name) {
    if (Name.empty() || Name.size() > 4096 || Name.front() == '/' || Name.back() == '/' ||
        Name.find('\\') != std::string::npos || Name.find('\0') != std::string::npos)
        return false;
    size_t from = 0;
    for (;;) {
        const size_t slash = Name.find('/', from);
        const std::string part = Name.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string::npos) return true;
        from = slash + 1;
    }
}

// Stops after the header, so success says nothing about the entries.
bool ReadSetupInfo(int Fd, TSetupInfo& Info, std::string& Error) {
    uint64_t start = 0, end = 0;
    if (!Locate(Fd, start, end, Error)) return false;
    TReader r(Fd, start, end);
    return ReadHeader(r, Info, Error);
}

// Stops at the first failure; files already renamed into place stay, but no version file is
// written then.
bool UnpackSetup(int Fd, const std::string& Dir, std::string& Error) {
    TSetupInfo info;
    std::vector<TListed> entries;
    if (!List(Fd, info, entries, Error)) return false;
    if (Dir.empty() || Dir.front() != '/' || !MakeRoot(Dir)) {
        Error = SystemError("Unable to make the program folder \"" + Dir + "\"");
        return false;
    }
    const int root = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
        Error = SystemError("Unable to open the program folder \"" + Dir + "\"");
        return false;
    }
    bool ok = true;
    for (const TListed& e : entries) {
        std::string leaf;
        const int dir = OpenParent(root, e.Name, leaf, Error);
        if (dir < 0) {
            ok = false;
            break;
        }
        if (e.Type == 'd') {
            struct stat st {};
            // The owner's bits are added so that files can be written into the folder afterwards.
            // An existing name is accepted only if it is itself a folder, not a link to one, and
            // it keeps its mode.
            if (::mkdirat(dir, leaf.c_str(), e.Mode | 0700) != 0 &&
                (errno != EEXIST || ::fstatat(dir, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                 !S_ISDIR(st.st_mode))) {
                Error = SystemError("Unable to make the folder \"" + e.Name + "\"");
                ok = false;
            }
        } else {
            ok = CopyOut(Fd, e, dir, leaf, Error);
        }
        ::close(dir);
        if (!ok) break;
    }
    // Comes after all entries, so a new version is recorded only once every file is in place. The
    // text goes through a temporary name and a rename, as in CopyOut.
    for (size_t i = 0; ok && i < info.Programs.size(); ++i) {
        TListed version{'f', 0644, info.Programs[i] + ".version"};
        const std::string text = info.Version + "\n";
        const std::string temp = "." + version.Name + ".new";
        ::unlinkat(root, temp.c_str(), 0);
        const int out = ::openat(root, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        ok = out >= 0 && WriteAll(out, text.data(), text.size());
        if (out >= 0 && ::close(out) != 0) ok = false;
        if (ok && ::renameat(root, temp.c_str(), root, version.Name.c_str()) != 0) ok = false;
        if (!ok) {
            Error = SystemError("Unable to write \"" + version.Name + "\"");
            ::unlinkat(root, temp.c_str(), 0);
        }
    }
    ::close(root);
    return ok;
}

bool WriteSetup(const std::string& Stub, const std::string& Out, const TSetupInfo& Info,
                const std::vector<TSetupEntry>& Entries, std::string& Error) {
    const int in = ::open(Stub.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        Error = SystemError("Unable to read " + Stub);
        return false;
    }
    const int out = ::open(Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
    if (out < 0) {
        Error = SystemError("Unable to write " + Out);
        ::close(in);
        return false;
    }
    char buffer[1 << 16];
    uint64_t offset = 0;
    bool ok = true;
    // Copies until the end of the input and shares ok with the code around it, so after a failure
    // it does nothing more. UINT64_MAX stands for "any length".
    auto copy = [&](int lFrom, uint64_t lExpected) {
        uint64_t done = 0;
        for (ssize_t r; ok && (r = ::read(lFrom, buffer, sizeof buffer)) != 0;) {
            if (r < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            ok = WriteAll(out, buffer, size_t(r));
            done += uint64_t(r);
        }
        // The size is already written ahead of the content. If the source grew or shrank
        // meanwhile, every later entry would be read from the wrong place, so this is a failure.
        if (lExpected != UINT64_MAX && done != lExpected) ok = false;
        return done;
    };
    // The stub's length is where the archive begins; it is kept for the trailer.
    offset = copy(in, UINT64_MAX);
    ::close(in);
    std::string head(cMagic, 8);
    PutText(head, Info.Version);
    PutNumber(head, Info.Programs.size(), 2);
    for (const std::string& p : Info.Programs)
        PutText(head, p);
    PutNumber(head, Entries.size(), 4);
    ok = ok && WriteAll(out, head.data(), head.size());
    for (const TSetupEntry& e : Entries) {
        if (!ok) break;
        std::string h;
        PutNumber(h, uint8_t(e.Type), 1);
        PutNumber(h, e.Mode, 2);
        PutText(h, e.Name);
        // Only files have a size and content. Another type ends after its name, and its Content is
        // ignored.
        if (e.Type != 'f') {
            ok = WriteAll(out, h.data(), h.size());
            continue;
        }
        if (e.Source.empty()) {
            PutNumber(h, e.Content.size(), 8);
            ok = WriteAll(out, h.data(), h.size()) && WriteAll(out, e.Content.data(), e.Content.size());
            continue;
        }
        const int from = ::open(e.Source.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (from < 0 || ::fstat(from, &st) != 0) {
            Error = SystemError("Unable to read " + e.Source);
            if (from >= 0) ::close(from);
            ::close(out);
            return false;
        }
        PutNumber(h, uint64_t(st.st_size), 8);
        ok = WriteAll(out, h.data(), h.size());
        copy(from, uint64_t(st.st_size));
        ::close(from);
    }
    std::string trailer;
    PutNumber(trailer, offset, 8);
    trailer.append(cEnd, 8);
    ok = ok && WriteAll(out, trailer.data(), trailer.size());
    if (::close(out) != 0) ok = false;
    if (!ok && Error.empty()) Error = SystemError("Unable to write " + Out);
    return ok;
}

// Walks the tree with a stack of relative paths, the empty one standing for Dir itself, which gets
// no entry. The final sort covers the whole vector, including entries the caller had put in
// before; a folder's name is a prefix of its contents' names and so sorts ahead of them.
bool CollectEntries(const std::string& Dir, std::vector<TSetupEntry>& Entries, std::string& Error) {
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        // A copy, because pop_back destroys the string it came from.
        const std::string rel = pending.back();
        pending.pop_back();
        const std::string path = rel.empty() ? Dir : Dir + "/" + rel;
        DIR* d = ::opendir(path.c_str());
        if (!d) {
            Error = SystemError("Unable to list " + path);
            return false;
        }
        std::vector<std::string> names;
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        ::closedir(d);
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            const std::string name = rel.empty() ? n : rel + "/" + n;
            struct stat st {};
            // lstat shows a link as a link, so it reaches the refusal below instead of being
            // packed as its target.
            if (::lstat((Dir + "/" + name).c_str(), &st) != 0) {
                Error = SystemError("Unable to read " + name);
                return false;
            }
            if (S_ISDIR(st.st_mode)) {
                Entries.push_back({'d', uint16_t(st.st_mode & 0777), name, {}, {}});
                pending.push_back(name);
            } else if (S_ISREG(st.st_mode)) {
                Entries.push_back({'f', uint16_t(st.st_mode & 0777), name, {}, Dir + "/" + name});
            } else {
                Error = "Only files and folders go into a setup: " + name;
                return false;
            }
        }
    }
    // Folders before what they hold.
    std::stable_sort(Entries.begin(), Entries.end(),
                     [](const TSetupEntry& a, const TSetupEntry& b) { return a.Name < b.Name; });
    return true;
}
