// The loaded file sets that `revcheck batch` keeps from request to request,
// so that a set of files named again is measured from memory instead of
// being opened and read again.
//
// A set is a snapshot of its files. At each request the files are looked at
// (one look at the file's information each, no read) and the set is used
// only while every file has the device, inode, size, last-write time and
// status-change time it had before the set was loaded; a file replaced,
// rewritten or made or removed since is loaded again.
//
// The sets kept hold at most a bound of loaded bytes: the least recently
// used go first. A set a worker measures with is counted in use, and freed
// by the last of its users once the cache has let it go.
#pragma once

#include <stdint.h>

#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/platform.h"
#include "revcheck.h"

// What a set was loaded from: for each file whether a path was given, and
// whether it could be looked at and what it was.
struct SetSource {
    int named[3];
    int found[3];
    FileIdentity identity[3];
};

struct CachedSet {
    std::string key;
    revcheck_files* files;
    SetSource source;
    uint64_t bytes;  // the loaded set's size
    int users;       // workers measuring with it
    bool kept;       // in the cache; once not, its last user frees it
    std::list<CachedSet*>::iterator recency;
};

struct LoadedSetCache {
    std::mutex lock;  // held only to look up, count and link sets: never to load or measure
    uint64_t bound;   // 0: no set is kept, and TakeLoadedSet gives none
    uint64_t held;    // the bytes of the kept sets
    std::unordered_map<std::string, CachedSet*> sets;
    std::list<CachedSet*> recency;  // the kept sets, most recently used first
};

void StartLoadedSetCache(LoadedSetCache* cache, uint64_t bound);
// Frees every set; none may be in use.
void EndLoadedSetCache(LoadedSetCache* cache);

// A set holding the files at paths (null: no file) as they are now: 1 with
// *out counted in use, to be given back. 0 when the cache keeps nothing or
// the files could not be loaded (one opened but could not be read, or no
// memory): the files are then to be measured as files, which gives the
// answer a load failure cannot.
int TakeLoadedSet(LoadedSetCache* cache, const char* const paths[3], CachedSet** out);
void GiveBackLoadedSet(LoadedSetCache* cache, CachedSet* set);
