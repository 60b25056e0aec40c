// Files and folders for the engine's storage code. Paths come in as the
// game names them: CP932 bytes, '\' or '/' between names, names matched
// regardless of case (ASCII and full-width letters; an exact match is
// preferred). They are converted to the bytes the system spells them with
// here, at the file-system boundary (Cp932ToSystemName of Cp932.h: a name
// from the system comes back byte for byte). Used by the file stream, the
// sealed stream, the stream manager and the per-user folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

enum class FilePathKind { Missing, File, Folder };

// What the path names on disk.
FilePathKind FileGetKind(const char* cp932Path);

// The UTF-8 path on disk that a CP932 game path names. Every existing name
// is found regardless of case; a missing name is converted as it stands.
// Empty for an empty path.
std::string FileResolvePath(const char* cp932Path);
// The same path as a game path (CP932, '/' between names): the names as
// the disk writes them.
std::string FileResolveGamePath(const char* cp932Path);

// fopen of a game path. Read modes open existing files only. "w" modes
// make a new, empty file at the name the way FileReplace replaces one
// (its folder must exist): a link at the name is replaced, never written
// through, nothing is made behind one that leads nowhere, and a file that
// other names lead to keeps its bytes under them; every file the game
// writes bit by bit (the logs, the check report) is made so. Where no
// temporary can be made beside the name (a folder the player may not
// write), the player's own regular file of one name there is emptied and
// written where it stands, reached through no link; anything else there
// is not written. "a" and "r+" modes write into the file as it stands only
// when it is a regular file with no other name, reached through no link
// ("has other names" for a hard-linked one); "a" makes a missing one with
// the permissions the umask leaves. Only a regular file is opened: a
// folder, a named pipe or a device is refused without waiting on it (a
// pipe nobody writes would hold the open for good). Null on failure
// (FileLastFault says why; "is not a regular file" for a pipe or device).
FILE* FileOpen(const char* cp932Path, const char* mode);

// The same open for reading of a path on disk as it stands (UTF-8), for
// the layer's own reads: a descriptor of a regular file, or -1 (nothing
// waited on).
int FileOpenRegularOnDisk(const std::string& utf8Path);

// Flushes the folder that holds the last name of a path on disk (UTF-8),
// so that a rename or a new name in it lasts through a crash; false when
// it cannot be flushed.
bool FileSyncFolderOnDisk(const std::string& utf8Path);

// What a bounded read of a whole file on disk found.
enum class FileWholeRead { Read, Missing, Unreadable, TooLarge };

// What a file on disk was when it was looked at: the same file (device and
// inode) of the same size and the same times of its last change holds the
// same bytes, so a reader that kept them need not read them again. Not
// known where nothing was looked at.
struct FileStamp
{
  bool known = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file a path on disk (UTF-8) leads to now; not known
// when nothing can be looked at there.
FileStamp FileStampOnDisk(const std::string& utf8Path);

// The bytes of the regular file at a path on disk (UTF-8), opened as
// FileOpenRegularOnDisk opens it, into *data when there are at most limit
// of them; a file that grows past the limit while it is read is refused
// too, and nothing more than a byte past it is read. Missing: nothing at
// the name (no such name, or a name on the way that is no folder), or a
// folder; Unreadable: anything else that cannot be opened or read, a
// name the system cannot look at (a folder on the way this account may
// not enter) and a link that leads nowhere (to a disk not mounted now)
// too; TooLarge: more than limit bytes, *size (when given) how many were
// seen. FileLastFault says why a file there was not read. *stamp (when
// given) is the file's as it was opened, for a read that took it.
FileWholeRead FileReadWholeOnDisk(const std::string& utf8Path, uint64_t limit, std::string* data,
                                  uint64_t* size = nullptr, FileStamp* stamp = nullptr);

// Who may read an open file, as the system said when it was opened: its
// permission bits, owner and group. A copy of its bytes made with
// FileCreateNew is readable to no more accounts than these let read it.
struct FileReaders
{
  bool known = false;
  uint32_t permissionBits = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
};
FileReaders FileReadersOf(FILE* file);

// True when something of that name is there in any letters: a file, a
// folder, a pipe, a symbolic link, also one that leads nowhere. A name
// taken so is one FileCreateNew refuses.
bool FileNameTaken(const char* cp932Path);

// True when the name (in any letters) is a regular file itself, not a
// link to one, holding exactly these bytes.
bool FileHoldsBytes(const char* cp932Path, const void* data, size_t size);

// The absolute UTF-8 path on disk that a game path names, with "." and
// ".." resolved and every symbolic link along it followed; names that do
// not exist yet are kept as they stand. A relative path starts from the
// current folder. Empty for an empty path.
std::string FileCanonicalPath(const char* cp932Path);

// True when the game path lies inside the folder (or is the folder), both
// compared as canonical paths.
bool FileIsInsideFolder(const char* cp932Path, const char* cp932Folder);

// Splits a CP932 path at its last separator (GamePathLastSeparator of
// GamePath.h): the folder with its separator, and the name after it. A
// bare name has no folder.
void FileSplitPath(const std::string& cp932Path, std::string* folder, std::string* name);

// Creates one folder level; true when the path is a folder afterwards.
bool FileCreateFolder(const char* cp932Path);

// Makes the folder and every missing folder above it (existing names found
// regardless of case); true when the path is a folder afterwards. A level
// that is a file, or one that cannot be made, ends it with false.
bool FileMakeFolders(const char* cp932Path);
// Makes the folder that holds the file (the path up to its last
// separator) in the same way; true for a bare name.
bool FileMakeFolderOf(const char* cp932FilePath);
// True when the path is a folder this user can make files in.
bool FileCanWriteFolder(const char* cp932Path);
// True when a file of the given name can be made in the folder: the
// temporary FileReplace would write beside it is made and removed again
// (FileLastFault says why not). A folder may be writable and still take no
// such file: a path that leaves no room for the name.
bool FileCanMakeFileIn(const char* cp932Folder, const char* cp932Name);

// True when a file of the name fits in the folder as the system counts:
// the folder's path on disk, a separator and the name of FileReplace's
// temporary (the name, its mark, random part and check) make a path the
// system takes, of names it takes. A test of lengths only: nothing is made
// or asked of the disk but the folder's names.
bool FileNameFitsIn(const char* cp932Folder, const char* cp932Name);

// The system's text for why the last of these calls that failed on this
// thread failed ("Not a directory", "Permission denied", ... in the
// desktop's language), as engine text (SystemErrorText of Cp932.h): the
// folder calls above, FileReplace and FileCreateNew. For the logs and
// messages that tell the user what went wrong.
std::string FileLastFault();
// Sets that text, for a layer that refuses a file on grounds of its own
// (the settings reader's size bound, settings held unread for a run).
void FileSetLastFault(const std::string& text);

// Replaces (or creates) the file with the given bytes so that a crash never
// leaves it half written: a temporary file beside it is written, flushed to
// disk, renamed over the file, and the folder is flushed. False on any
// failure; the old file is then left as it was. The temporary is private
// to the player (0600) from before its first byte and gets its final
// permissions only once it holds its bytes. The new file keeps the
// permissions of the one it replaces only when that is the player's own
// regular file with no other name (no wider: where its group is another
// one, that group gets no more than every account could); otherwise it
// gets those a new file gets, the umask's, and where the player's own
// regular file is there with other names too, or behind a link at the
// name, no wider than that file (as FileCreateNew's copy is no wider than
// its source): another account's file, a link to one, or nothing lends
// nothing. Either way the player can read and write it, and it never
// carries set-ID or sticky bits. A symbolic link in the file's place is
// replaced, never written through; a folder there is refused.
bool FileReplace(const char* cp932Path, const void* data, size_t size);
// Creates the file with the given bytes in the same safe way, but only when
// nothing of that name (in any case, FileNameTaken) exists, also not
// something made meanwhile: false, and nothing changed, when the name is
// taken or on any failure. A new file gets the permissions the umask
// leaves (the player's to read and write); with the readers of the file
// the bytes came from, no more accounts than could read that one may read
// the new file.
bool FileCreateNew(const char* cp932Path, const void* data, size_t size);
bool FileCreateNew(const char* cp932Path, const void* data, size_t size, const FileReaders& sameReadersAs);
// The same as FileReplace for a path on disk as it stands (UTF-8, '/' between names), for
// the layer's own files.
bool FileReplaceOnDisk(const std::string& utf8Path, const void* data, size_t size);
// Whether a name (CP932, without its folder) is one of the temporary files
// the three calls above (and FileOpen's "w" modes, and FileCanMakeFileIn's
// probe) make beside a file: its name, ".tmp~", six letters or digits at
// random and four more that check the name before them, so that no name a
// player gives a file by chance ("gsave.dat.tmpbackup") is one. A program
// killed between the write and the rename leaves one behind.
bool FileIsReplaceTemporaryName(const std::string& cp932Name);
// Removes such left-over temporaries from a folder: files whose names have
// that form and were made beside a name that isOwnName accepts (given the
// CP932 name before the mark), and only a regular file of this account
// with no other name, as the file opened at the name says; nothing else: a
// folder shared with other programs and accounts holds their files too.
// Their names (CP932) go to *removed when given. False when the folder
// cannot be listed. A temporary that a running copy of the game is writing
// goes too: the caller holds the lock that keeps other copies out of the
// folder.
bool FileRemoveReplaceTemporaries(const char* cp932Folder, const std::function<bool(const std::string&)>& isOwnName,
                                  std::vector<std::string>* removed = nullptr);
// Tests only: called with the path on disk of a temporary FileReplace,
// FileCreateNew or FileOpen's "w" modes write, once it holds all its bytes
// and before its final permissions are set (nullptr: none).
void FileSetTemporaryWrittenHookForTesting(std::function<void(const std::string& utf8Temporary)> hook);

// Folds a UTF-8 name for case-insensitive comparison: ASCII and full-width
// letters to upper case, everything else unchanged (bytes that are not
// UTF-8 included: they never read as a letter).
std::string FileFoldName(const std::string& utf8Name);

// A new, empty folder under the system's temporary folder, or under the
// given folder (for tests and tools); its CP932 path, empty on failure.
std::string FileMakeTempFolder(const char* parent = nullptr);

// Removes a folder with everything in it (for tests); false on failure.
bool FileRemoveTree(const char* cp932Path);

// The working folder that relative paths start from (CP932), and changing
// it (for tests that run code writing into the working folder).
std::string FileGetWorkingFolder();
bool FileSetWorkingFolder(const char* cp932Path);

// Whether this account can replace what lies at the name (in any letters)
// with a new file, as FileReplace does, by a rename over it: true when
// nothing is there, or when the folder takes a rename from this account
// over that name. False (FileLastFault says why) for a folder at the name
// or a link to one (which FileReplace refuses as it refuses a folder), a
// folder this account may not write, and another account's file or
// link in a folder with the sticky bit that is not this account's (a
// shared folder such as /tmp), which only its owner may replace. Asked of
// a global save before a save folder that holds it comes into force.
bool FileCanReplace(const char* cp932Path);

// Whether the name (in any letters) is this account's own file: a regular
// file whose owner is the account the program runs as (its effective
// user), or this account's symbolic link to such a file. Asked of the
// name without opening the file, so it answers for a file this account
// cannot read (mode 000 or 200) as well. False for nothing at the name, a
// folder, a pipe or a device, a link that leads nowhere, and another
// account's file, or a link to one, or another account's link: in a folder
// shared with other accounts, their files are theirs, whatever they are
// named.
bool FileIsOwnFile(const char* cp932Path);
