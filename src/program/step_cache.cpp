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
    StepImage* images[kStepCacheImages];  // every image kept, in no order
    uint32_t count;
    uint32_t bytes;
    uint64_t clock;  // counts takes and publications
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

void UseLocked(StepImage* image) {
    image->references++;
    image->lastUse = ++stepCache.clock;
}

// Cuts the image at images[slot] out of the table and its chain.
void RemoveLocked(uint32_t slot) {
    StepImage* image = stepCache.images[slot];
    for (StepImage** link = &stepCache.buckets[image->hash % kBucketCount]; *link != nullptr;
         link = &(*link)->nextInBucket) {
        if (*link == image) {
            *link = image->nextInBucket;
            break;
        }
    }
    stepCache.images[slot] = stepCache.images[--stepCache.count];
    stepCache.bytes -= StepImageBytes(image);
    image->cached = 0;
    image->nextInBucket = nullptr;
}

// The slot of the image used longest ago that nothing references; -1 when
// every image is in use.
int32_t LeastRecentlyUsedLocked() {
    int32_t chosen = -1;
    for (uint32_t i = 0; i < stepCache.count; i++) {
        const StepImage* image = stepCache.images[i];
        if (image->references == 0 && (chosen < 0 || image->lastUse < stepCache.images[chosen]->lastUse)) {
            chosen = int32_t(i);
        }
    }
    return chosen;
}

// Makes room for `bytes` more under both bounds by cutting out unused images,
// least recently used first, onto *released (linked through nextInBucket) for
// the caller to release after the lock. 0 when the images in use leave no
// room: the cache then keeps what it has.
int MakeRoomLocked(uint32_t bytes, StepImage** released) {
    if (bytes > kStepCacheBytes) return 0;
    while (stepCache.count == kStepCacheImages || stepCache.bytes > kStepCacheBytes - bytes) {
        int32_t slot = LeastRecentlyUsedLocked();
        if (slot < 0) return 0;
        StepImage* victim = stepCache.images[slot];
        RemoveLocked(uint32_t(slot));
        victim->nextInBucket = *released;
        *released = victim;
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
        built->lastUse = ++stepCache.clock;
        built->cached = 1;
        built->nextInBucket = stepCache.buckets[built->hash % kBucketCount];
        stepCache.buckets[built->hash % kBucketCount] = built;
        stepCache.images[stepCache.count++] = built;
        stepCache.bytes += StepImageBytes(built);
    }
    UnlockCache();
    ReleaseChain(released);
    return built;
}

void DropStepImage(StepImage* image) {
    LockCache();
    image->references--;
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
    counts.bytes = stepCache.bytes;
    for (uint32_t i = 0; i < stepCache.count; i++) counts.referenced += stepCache.images[i]->references != 0;
    UnlockCache();
    return counts;
}

void FlushStepCache() {
    StepImage* released = nullptr;
    LockCache();
    for (uint32_t i = stepCache.count; i-- > 0;) {
        StepImage* image = stepCache.images[i];
        if (image->references != 0) continue;
        RemoveLocked(i);
        image->nextInBucket = released;
        released = image;
    }
    UnlockCache();
    ReleaseChain(released);
}
