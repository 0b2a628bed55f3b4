// The setup package: the setup program with the archive of the program folder appended to it.
//
// Layout of a setup file (all numbers little-endian):
//   the setup program itself (an ELF executable), then the archive, then the trailer.
//   archive:  "VXSETUP1"
//             version   u16 length, then that many bytes ("1.0.0.1": four numbers joined by ".")
//             programs  u16 count, then each: u16 length and the name of a program of the package
//                       (the setup writes "<name>.version" beside each one)
//             entries   u32 count, then each:
//                         type  u8: 'd' a folder, 'f' a file
//                         mode  u16: the permission bits (at most 0777)
//                         name  u16 length, then a relative path of "/"-separated plain names
//                         size  u64 (files only), then that many bytes of content
//   trailer:  u64 offset of the archive from the start of the file, then "VXSETEND"
// Names are checked before anything is written: an absolute name, an empty, "." or ".." part, a
// backslash or NUL, a name given twice, or any other entry type (links among them) refuses the whole
// archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TSetupEntry {
    char Type = 'f'; // 'd' or 'f'
    uint16_t Mode = 0644;
    std::string Name;
    std::string Content; // files, when Source is empty
    std::string Source;  // files: the file to copy the content from
};

struct TSetupInfo {
    std::string Version;
    std::vector<std::string> Programs;
};

// The version and programs of the setup open in Fd (read with pread: the position is left alone).
bool ReadSetupInfo(int Fd, TSetupInfo& Info, std::string& Error);

// Unpacks the setup open in Fd into Dir (made when missing) and writes "<program>.version" with the
// package's version for each of its programs. Nothing is written when a name is refused. Files replace
// older ones by renaming, so that a running program keeps its old image.
bool UnpackSetup(int Fd, const std::string& Dir, std::string& Error);

// Writes Stub, then the archive of the entries as given (unchecked: tests write refused ones too), then
// the trailer, into Out (mode 0755).
bool WriteSetup(const std::string& Stub, const std::string& Out, const TSetupInfo& Info,
                const std::vector<TSetupEntry>& Entries, std::string& Error);

// The entries of a folder tree (folders and regular files; a link in it is an error), in name order.
bool CollectEntries(const std::string& Dir, std::vector<TSetupEntry>& Entries, std::string& Error);

// One relative path of plain names: not empty, no leading "/", no empty, "." or ".." part, no
// backslash or NUL.
bool SetupNameAllowed(const std::string& Name);
