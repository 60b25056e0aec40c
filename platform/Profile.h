// The INI profile functions, with the meaning programs rely on:
//  - section and key names match without regard to ASCII case (the bytes of
//    a CP932 double-byte character are compared as they are);
//  - the first matching section and key win when a name repeats;
//  - values are trimmed of surrounding blanks and of one pair of enclosing
//    quotes; a missing file, section or key reads as the default, whose
//    trailing blanks are removed (nullptr: the empty text);
//  - a value longer than the buffer is cut to size-1 bytes and the return
//    value is size-1;
//  - a UTF-8 byte-order mark in front of the file is skipped (a first line
//    "[archive]" behind one is that section's header) and kept by a write;
//  - a write changes only the line of its key (or adds one line, or appends
//    the section), keeps every other byte of the file, comments and CR LF
//    line ends included, and replaces the file atomically (temporary file,
//    fsync, rename, fsync of the folder), so a crash never leaves half a
//    file;
//  - a file larger than the size bound (SetPrivateProfileSizeLimit) is not
//    read at all: a read takes it as missing, a write leaves it as it is
//    and fails (FileLastFault of Files.h says why), and no call reads more
//    than the bound's bytes of a file that grows meanwhile; nor does a
//    write make a file larger than the bound (it fails, the file as it
//    was), which the next read would not take.
// File names are CP932; '\' separates folders as '/' does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Files.h"
#include "platform/Win32Types.h"

// The largest profile file the calls below read, in bytes, until the
// program sets its own bound.
inline constexpr uint64_t kDefaultPrivateProfileSizeLimit = uint64_t(64) << 20;
// Sets the bound for every later call (any thread).
void SetPrivateProfileSizeLimit(uint64_t bytes);
uint64_t PrivateProfileSizeLimit();

// With section nullptr: the names of all sections; with key nullptr: the
// names of all keys of the section. Such lists are NUL-separated and end
// with a second NUL; when cut, the last name is cut and the result is
// size-2. Otherwise the value. Returns the bytes written without the NUL.
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName);

// Sets section/key to value (creating the file and the section as needed).
// A null value deletes the key; a null key deletes the whole section.
// Returns FALSE when the file cannot be written (it is then unchanged).
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* fileName);

// The settings' own copy of their file (the application keeps one, so that
// a file removed while the program runs can be made again whole): the
// file's whole text as it stands (false, and the text unchanged, when it is
// no regular file, cannot be read, is larger than the bound or holds
// nothing), and the two calls
// above done on such a text in memory, with the same rules and results.
// A file that holds nothing, no section and no key (no bytes, only blanks
// and line ends, only comments, a byte-order mark alone: emptied by another
// program, by an editor that died before it wrote, or never filled in),
// counts as a missing one.
// With a stamp: the copy is read again only when its file changed. A known
// *stamp says that *text holds the bytes of the file it describes; while
// the file is still as the stamp says, it is not read again (true, *text
// as it is). Otherwise the file is read as above, and *stamp becomes the
// stamp of the file taken, or not known when none was.
bool ReadPrivateProfileText(const char* fileName, std::string* text, FileStamp* stamp = nullptr);
// What lies at a settings file's name, read as ReadPrivateProfileText reads
// it (opened without waiting, within the size bound).
enum class ProfileFileState {
    Missing,       // nothing there, or a folder
    HoldsNothing,  // a regular file of no section and no key: counts as missing
    HoldsSettings, // a file to take
    Unreadable,    // there, but it cannot be read: not this account's to read
                   // (the file, or a folder on its way), a read that failed
    NotAFile,      // a pipe, a socket or a device: never read
    LinksNowhere,  // a link to nothing (a file on a disk not mounted now)
    TooLarge,      // a file larger than the size bound: not read at all
};
// The state; *why (when given) is the system's reason for the states of a
// file that is there but not read, as engine text (SystemErrorText of
// Cp932.h), else empty. For HoldsSettings, *text and *stamp (when given)
// are the file's bytes as read and their stamp, for the settings to take
// them without a second read.
ProfileFileState CheckPrivateProfileFile(const char* fileName, std::string* why = nullptr, std::string* text = nullptr,
                                         FileStamp* stamp = nullptr);
// What EditPrivateProfileFile did.
enum class ProfileEdit {
    NoFile,     // no regular file there, or one that cannot be read or is too
                // large: nothing changed
    Written,    // the file holds the change
    NotWritten, // the file could not be replaced, or would be larger than
                // the size bound: it stays as it was
};
// WritePrivateProfileStringA on a file that is there, read once. *text is
// the settings' copy: a file that holds nothing (no section, no key) is
// made again from it with the change, as a missing one would be (and the
// change stays in *text when it cannot be written); otherwise *text becomes
// the file's own text with the change when it is written, and the file's
// text as it stands when it is not. With NoFile, *text is unchanged. With a stamp,
// as ReadPrivateProfileText takes one: a file still as a known *stamp says
// is not read again (its bytes are *text), and afterwards *stamp is the
// file's when *text holds its bytes, else not known.
ProfileEdit EditPrivateProfileFile(const char* section, const char* key, const char* value, const char* fileName,
                                   std::string* text, FileStamp* stamp = nullptr);
// Makes a settings file that is not there, its folders too, holding the
// whole text: false (nothing made) when it cannot be made, when something
// is at its name already, or when the text is larger than the size bound.
// *stamp (when given) is the new file's, or not known.
bool MakePrivateProfileFile(const char* fileName, const std::string& text, FileStamp* stamp = nullptr);
DWORD GetPrivateProfileStringFromText(std::string_view text, const char* section, const char* key,
                                      const char* defaultValue, char* buffer, DWORD size);
void WritePrivateProfileStringToText(std::string* text, const char* section, const char* key, const char* value);
