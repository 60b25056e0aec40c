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
//    file.
// File names are CP932; '\' separates folders as '/' does.
#pragma once

#include <string>
#include <string_view>

#include "platform/Win32Types.h"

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
// no regular file, cannot be read or holds nothing), and the two calls
// above done on such a text in memory, with the same rules and results.
// A file that holds nothing, no section and no key (no bytes, only blanks
// and line ends, only comments, a byte-order mark alone: emptied by another
// program, by an editor that died before it wrote, or never filled in),
// counts as a missing one.
bool ReadPrivateProfileText(const char* fileName, std::string* text);
// True when a regular file is there, can be read and holds nothing (no
// section and no key).
bool PrivateProfileFileHoldsNothing(const char* fileName);
// What EditPrivateProfileFile did.
enum class ProfileEdit {
    NoFile,     // no regular file there, or one that cannot be read: nothing changed
    Written,    // the file holds the change
    NotWritten, // the file could not be replaced: it stays as it was
};
// WritePrivateProfileStringA on a file that is there, read once. *text is
// the settings' copy: a file that holds nothing (no section, no key) is
// made again from it with the change, as a missing one would be; otherwise
// the file's own text with the change goes into *text (whether or not the
// file could be written). With NoFile, *text is unchanged.
ProfileEdit EditPrivateProfileFile(const char* section, const char* key, const char* value, const char* fileName,
                                   std::string* text);
DWORD GetPrivateProfileStringFromText(std::string_view text, const char* section, const char* key,
                                      const char* defaultValue, char* buffer, DWORD size);
void WritePrivateProfileStringToText(std::string* text, const char* section, const char* key, const char* value);
