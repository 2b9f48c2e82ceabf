/*
 * Puts a second SQLite file layer (VFS) over the default one, so that writes can fail as on a full
 * disk. The constructor copies the base VFS, swaps in its own open function and registers the copy
 * as the default. Each file opened through it starts with a File header whose method table passes
 * calls on to the base file object behind it; writes check the flag first. The VFS, the table and
 * the flag are shared statics, so at most one FullDisk may live at a time: a second would take
 * s_vfs for its own base.
 */
#include "support/full_disk.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace zelmo::test {

namespace {

// Atomic because a connection may be writing on another thread while the test flips it.
std::atomic<bool> s_full{false};
sqlite3_vfs* s_base = nullptr;
sqlite3_vfs s_vfs;
sqlite3_io_methods s_methods;

// Each open file: our methods first, then the base layer's file object.
struct File {
    // Must stay the first member: SQLite hands back a sqlite3_file*, and fileOf casts that same
    // address to File*.
    sqlite3_file head;
    sqlite3_file* base() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* fileOf(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f);
}

// Compares the end of the write with the current size. In a full 4096-byte file, 4096 bytes at
// offset 0 end at 4096 and pass; the same bytes at offset 4096 end at 8192 and give SQLITE_FULL.
// If the size can't be read, the base layer's write decides.
int fileWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset)
{
    sqlite3_file* base = fileOf(f)->base();
    if (s_full) {
        sqlite3_int64 size = 0;
        if (base->pMethods->xFileSize(base, &size) == SQLITE_OK && offset + amount > size)
            return SQLITE_FULL;
    }
    return base->pMethods->xWrite(base, data, amount, offset);
}

int fileClose(sqlite3_file* f)
{
    sqlite3_file* base = fileOf(f)->base();
    return base->pMethods ? base->pMethods->xClose(base) : SQLITE_OK;
}

// The body uses `f`, so each signature must give its file parameter that name. __VA_OPT__ drops
// the comma for methods that take nothing but the file.
#define ZELMO_FORWARD(name, signature, ...)                                                                            \
    int name signature                                                                                                 \
    {                                                                                                                  \
        sqlite3_file* base = fileOf(f)->base();                                                                        \
        return base->pMethods->name(base __VA_OPT__(, ) __VA_ARGS__);                                                  \
    }

ZELMO_FORWARD(xRead, (sqlite3_file * f, void* data, int amount, sqlite3_int64 offset), data, amount, offset)
ZELMO_FORWARD(xTruncate, (sqlite3_file * f, sqlite3_int64 size), size)
ZELMO_FORWARD(xSync, (sqlite3_file * f, int flags), flags)
ZELMO_FORWARD(xFileSize, (sqlite3_file * f, sqlite3_int64* size), size)
ZELMO_FORWARD(xLock, (sqlite3_file * f, int level), level)
ZELMO_FORWARD(xUnlock, (sqlite3_file * f, int level), level)
ZELMO_FORWARD(xCheckReservedLock, (sqlite3_file * f, int* out), out)
ZELMO_FORWARD(xFileControl, (sqlite3_file * f, int op, void* arg), op, arg)
ZELMO_FORWARD(xSectorSize, (sqlite3_file * f))
ZELMO_FORWARD(xDeviceCharacteristics, (sqlite3_file * f))
ZELMO_FORWARD(xShmMap, (sqlite3_file * f, int region, int size, int extend, void volatile** out), region, size, extend,
              out)
ZELMO_FORWARD(xShmLock, (sqlite3_file * f, int offset, int n, int flags), offset, n, flags)
ZELMO_FORWARD(xShmUnmap, (sqlite3_file * f, int deleteFlag), deleteFlag)
ZELMO_FORWARD(xFetch, (sqlite3_file * f, sqlite3_int64 offset, int amount, void** out), offset, amount, out)
ZELMO_FORWARD(xUnfetch, (sqlite3_file * f, sqlite3_int64 offset, void* page), offset, page)
#undef ZELMO_FORWARD

void fileShmBarrier(sqlite3_file* f)
{
    sqlite3_file* base = fileOf(f)->base();
    base->pMethods->xShmBarrier(base);
}

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    File* file = fileOf(f);
    // SQLite doesn't clear this memory for the base layer; zeroing it leaves null methods if the
    // open fails early, which fileClose checks for.
    std::memset(file->base(), 0, size_t(s_base->szOsFile));
    const int rc = s_base->xOpen(s_base, name, file->base(), flags, outFlags);
    // SQLite closes a file whose pMethods is set even after a failed open, so the table is set on
    // success alone.
    file->head.pMethods = rc == SQLITE_OK ? &s_methods : nullptr;
    return rc;
}

}  // namespace

FullDisk::FullDisk()
{
    s_base = sqlite3_vfs_find(nullptr);
    s_vfs = *s_base;
    s_vfs.zName = "zelmo-full-disk";
    // SQLite allocates this many bytes per file: the header plus the base object that File::base()
    // finds right after it.
    s_vfs.szOsFile = int(sizeof(File)) + s_base->szOsFile;
    s_vfs.pNext = nullptr;
    s_vfs.xOpen = &vfsOpen;
    s_methods = sqlite3_io_methods{3,
                                   &fileClose,
                                   &xRead,
                                   &fileWrite,
                                   &xTruncate,
                                   &xSync,
                                   &xFileSize,
                                   &xLock,
                                   &xUnlock,
                                   &xCheckReservedLock,
                                   &xFileControl,
                                   &xSectorSize,
                                   &xDeviceCharacteristics,
                                   &xShmMap,
                                   &xShmLock,
                                   &fileShmBarrier,
                                   &xShmUnmap,
                                   &xFetch,
                                   &xUnfetch};
    s_full = false;
    sqlite3_vfs_register(&s_vfs, 1);
}

FullDisk::~FullDisk()
{
    s_full = false;
    sqlite3_vfs_unregister(&s_vfs);
    // Registering the base again makes it the default for certain; unregistering the default
    // leaves the choice of the next one to SQLite.
    sqlite3_vfs_register(s_base, 1);
}

void FullDisk::setFull(bool full)
{
    s_full = full;
}

}  // namespace zelmo::test
