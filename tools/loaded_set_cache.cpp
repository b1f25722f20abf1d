#include "loaded_set_cache.h"

#include "entry/service.h"

namespace {

// The three names, each marked given or not, so that a null file and one
// named by the empty string stay apart; names hold no NUL byte.
std::string KeyOf(const char* const paths[3]) {
    std::string key;
    for (int i = 0; i < 3; i++) {
        key += paths[i] != nullptr ? '1' : '0';
        if (paths[i] != nullptr) key += paths[i];
        key += '\0';
    }
    return key;
}

void LookAtFiles(const char* const paths[3], SetSource* out) {
    for (int i = 0; i < 3; i++) {
        out->named[i] = paths[i] != nullptr;
        out->found[i] = out->named[i] && ReadFileIdentity(paths[i], &out->identity[i], kPathUtf8);
        if (!out->found[i]) out->identity[i] = FileIdentity{};
    }
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size && a.lastWrite == b.lastWrite &&
           a.changed == b.changed;
}

bool SameSource(const SetSource& a, const SetSource& b) {
    for (int i = 0; i < 3; i++) {
        if (a.named[i] != b.named[i] || a.found[i] != b.found[i]) return false;
        if (!SameIdentity(a.identity[i], b.identity[i])) return false;
    }
    return true;
}

void FreeSet(CachedSet* set) {
    revcheck_files_free(set->files);
    delete set;
}

// Takes a set out of the cache, under its lock; a set still in use is freed
// by its last user.
void LetGo(LoadedSetCache* cache, CachedSet* set) {
    cache->sets.erase(set->key);
    cache->recency.erase(set->recency);
    cache->held -= set->bytes;
    set->kept = false;
    if (set->users == 0) FreeSet(set);
}

// Keeps a set just loaded, under the cache's lock, making room for it from
// the least recently used end; one larger than the whole bound is used once
// and not kept.
void Keep(LoadedSetCache* cache, CachedSet* set) {
    if (set->bytes > cache->bound) return;
    auto other = cache->sets.find(set->key);
    if (other != cache->sets.end()) LetGo(cache, other->second);
    while (cache->held + set->bytes > cache->bound) LetGo(cache, cache->recency.back());
    cache->recency.push_front(set);
    set->recency = cache->recency.begin();
    cache->sets.emplace(set->key, set);
    cache->held += set->bytes;
    set->kept = true;
}

}  // namespace

void StartLoadedSetCache(LoadedSetCache* cache, uint64_t bound) {
    cache->bound = bound;
    cache->held = 0;
}

void EndLoadedSetCache(LoadedSetCache* cache) {
    for (CachedSet* set : cache->recency) FreeSet(set);
    cache->recency.clear();
    cache->sets.clear();
    cache->held = 0;
}

int TakeLoadedSet(LoadedSetCache* cache, const char* const paths[3], CachedSet** out) {
    *out = nullptr;
    if (cache->bound == 0) return 0;
    std::string key = KeyOf(paths);
    SetSource now;
    LookAtFiles(paths, &now);
    {
        std::lock_guard<std::mutex> hold(cache->lock);
        auto found = cache->sets.find(key);
        if (found != cache->sets.end()) {
            CachedSet* set = found->second;
            if (SameSource(set->source, now)) {
                set->users++;
                cache->recency.splice(cache->recency.begin(), cache->recency, set->recency);
                *out = set;
                return 1;
            }
            LetGo(cache, set);
        }
    }
    // Loaded without the lock, so that other workers go on meanwhile. The
    // files were looked at first: one changed during the load differs from
    // what the set records, and is loaded again at the next request.
    revcheck_files* files = nullptr;
    if (!revcheck_files_load(paths[0], paths[1], paths[2], &files, nullptr)) return 0;
    CachedSet* set = new CachedSet{key, files, now, LoadedSetSize(files), 1, false, {}};
    std::lock_guard<std::mutex> hold(cache->lock);
    Keep(cache, set);
    *out = set;
    return 1;
}

void GiveBackLoadedSet(LoadedSetCache* cache, CachedSet* set) {
    std::lock_guard<std::mutex> hold(cache->lock);
    set->users--;
    if (set->users == 0 && !set->kept) FreeSet(set);
}
