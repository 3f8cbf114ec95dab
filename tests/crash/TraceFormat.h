// The recorded trace of a command's file-system calls, as the recorder
// writes it and the crash-state builder reads it: one record after another,
// each a kind byte, the payload's length and the payload (numbers as 8
// little-endian bytes, texts and data as a length and their bytes). Paths are
// relative to the recorded root; files and folders are named by a number the
// recorder gives each one it sees made (never the file system's inode, which
// it reuses).
#pragma once

#include <cstdint>

namespace tw::crash {

enum class Rec : std::uint8_t {
    Folder = 1,     // at the start: path, id
    File = 2,       // at the start: path, id, its bytes
    Create = 3,     // path, id (a new file)
    MakeFolder = 4, // path, id
    Write = 5,      // id, offset, data
    Resize = 6,     // id, size (ftruncate, or fallocate growing it)
    Sync = 7,       // id (fsync or fdatasync of a file or a folder)
    SyncAll = 8,    // sync() or syncfs()
    Rename = 9,     // from, to
    Link = 10,      // from, to
    Remove = 11,    // path (unlink)
    RemoveFolder = 12, // path
    Close = 13,     // id
    Mark = 14,      // text: what the command said (see Commands.h)
    Unsupported = 15, // text: a call the model does not cover (mmap written, sendfile...)
    Skipped = 16,   // text: a call the recorder was told to leave out (a mutation)
    Anonymous = 17, // id: a file made without a name (O_TMPFILE)
    LinkFile = 18,  // id, to: a name given to an open file (linkat of /proc/self/fd/N)
};

} // namespace tw::crash
