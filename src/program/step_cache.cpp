// The step-image cache: a hash table of at most kStepCacheImages images,
// under the step cache's lock, which is held only to find, count and link
// records. Images are built and released outside it: a build takes tens of
// microseconds and a release changes page protection, and neither should
// hold up the threads whose steps the cache already has.
#include "program/step_cache.h"

#include <string.h>

#include "platform/platform.h"

namespace {

// Twice the bound, so that chains stay short.
constexpr uint32_t kBucketCount = 2 * kStepCacheImages;

struct StepCache {
    StepImage* buckets[kBucketCount];
    uint32_t count;  // images kept
    uint32_t bytes;  // their StepImageBytes
    // The kept images that nothing references, the one used longest ago
    // first: releasing from the front costs no search.
    StepImage* oldestUnused;
    StepImage* newestUnused;
    uint32_t unusedCount;
};

StepCache stepCache;

void LockCache() { TakeLibraryLock(kStepCacheLock); }
void UnlockCache() { DropLibraryLock(kStepCacheLock); }

// FNV-1a over the text, then the engine and the copies.
uint32_t HashKey(const char* text, EngineKind engine, uint32_t copies) {
    uint32_t hash = 2166136261u;
    for (const char* at = text; *at != 0; at++) hash = (hash ^ uint8_t(*at)) * 16777619u;
    hash = (hash ^ uint32_t(engine)) * 16777619u;
    return (hash ^ copies) * 16777619u;
}

StepImage* FindLocked(const char* text, EngineKind engine, uint32_t copies, uint32_t hash) {
    for (StepImage* image = stepCache.buckets[hash % kBucketCount]; image != nullptr; image = image->nextInBucket) {
        if (image->hash == hash && image->engine == engine && image->copies == copies &&
            strcmp(image->text, text) == 0) {
            return image;
        }
    }
    return nullptr;
}

void UnlinkUnusedLocked(StepImage* image) {
    (image->olderUnused != nullptr ? image->olderUnused->newerUnused : stepCache.oldestUnused) = image->newerUnused;
    (image->newerUnused != nullptr ? image->newerUnused->olderUnused : stepCache.newestUnused) = image->olderUnused;
    image->olderUnused = image->newerUnused = nullptr;
    stepCache.unusedCount--;
}

void AppendUnusedLocked(StepImage* image) {
    image->olderUnused = stepCache.newestUnused;
    image->newerUnused = nullptr;
    (stepCache.newestUnused != nullptr ? stepCache.newestUnused->newerUnused : stepCache.oldestUnused) = image;
    stepCache.newestUnused = image;
    stepCache.unusedCount++;
}

void UseLocked(StepImage* image) {
    if (image->references == 0) UnlinkUnusedLocked(image);
    image->references++;
}

// Cuts an unused kept image out of the cache, onto *released (linked through
// nextInBucket) for the caller to release once the lock is dropped.
void RemoveUnusedLocked(StepImage* image, StepImage** released) {
    UnlinkUnusedLocked(image);
    for (StepImage** link = &stepCache.buckets[image->hash % kBucketCount]; *link != nullptr;
         link = &(*link)->nextInBucket) {
        if (*link == image) {
            *link = image->nextInBucket;
            break;
        }
    }
    stepCache.count--;
    stepCache.bytes -= StepImageBytes(image);
    image->cached = 0;
    image->nextInBucket = *released;
    *released = image;
}

// Makes room for `bytes` more under both bounds by cutting out unused images,
// least recently used first. 0 when the images in use leave no room: the
// cache then keeps what it has.
int MakeRoomLocked(uint32_t bytes, StepImage** released) {
    if (bytes > kStepCacheBytes) return 0;
    while (stepCache.count == kStepCacheImages || stepCache.bytes > kStepCacheBytes - bytes) {
        if (stepCache.oldestUnused == nullptr) return 0;
        RemoveUnusedLocked(stepCache.oldestUnused, released);
    }
    return 1;
}

void ReleaseChain(StepImage* chain) {
    while (chain != nullptr) {
        StepImage* next = chain->nextInBucket;
        ReleaseStepImage(chain);
        chain = next;
    }
}

}  // namespace

uint32_t StepImageBytes(const StepImage* image) {
    return image->portableStep != nullptr ? image->portableStep->allocationSize : image->pagesSize;
}

int TakeCachedStepImage(const char* text, EngineKind engine, uint32_t copies, StepImage** out) {
    uint32_t hash = HashKey(text, engine, copies);
    LockCache();
    StepImage* image = FindLocked(text, engine, copies, hash);
    if (image != nullptr) UseLocked(image);
    UnlockCache();
    *out = image;
    return image != nullptr;
}

StepImage* PublishStepImage(StepImage* built) {
    built->hash = HashKey(built->text, built->engine, built->copies);
    built->references = 1;
    built->cached = 0;
    built->olderUnused = built->newerUnused = nullptr;
    StepImage* released = nullptr;
    LockCache();
    StepImage* image = FindLocked(built->text, built->engine, built->copies, built->hash);
    if (image != nullptr) {
        // Another thread built the same step first: its image serves both.
        UseLocked(image);
        UnlockCache();
        ReleaseStepImage(built);
        return image;
    }
    if (MakeRoomLocked(StepImageBytes(built), &released)) {
        built->cached = 1;
        built->nextInBucket = stepCache.buckets[built->hash % kBucketCount];
        stepCache.buckets[built->hash % kBucketCount] = built;
        stepCache.count++;
        stepCache.bytes += StepImageBytes(built);
    }
    UnlockCache();
    ReleaseChain(released);
    return built;
}

void DropStepImage(StepImage* image) {
    LockCache();
    image->references--;
    if (image->references == 0 && image->cached) AppendUnusedLocked(image);
    int release = image->references == 0 && !image->cached;
    UnlockCache();
    if (release) ReleaseStepImage(image);
}

void ReleaseStepImage(StepImage* image) {
    if (image == nullptr) return;
    if (image->pages != nullptr) ReleaseCodePages(image->pages, image->pagesSize);
    FreePortableStep(image->portableStep);
    ReleasePages(image, sizeof(StepImage));
}

StepCacheCounts CountStepCache() {
    StepCacheCounts counts = {};
    LockCache();
    counts.images = stepCache.count;
    counts.referenced = stepCache.count - stepCache.unusedCount;
    counts.bytes = stepCache.bytes;
    UnlockCache();
    return counts;
}

void FlushStepCache() {
    StepImage* released = nullptr;
    LockCache();
    while (stepCache.oldestUnused != nullptr) RemoveUnusedLocked(stepCache.oldestUnused, &released);
    UnlockCache();
    ReleaseChain(released);
}
