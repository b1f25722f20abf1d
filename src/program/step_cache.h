// The process's cache of built step images. A step's code depends on the
// step formula alone (the seeds live in the run parameters), and a service's
// step formulas are few, so CheckRevision and revcheck_compile take the image
// of a step seen before from here: no compilation, no page allocation and no
// protection change. Each program that uses an image holds one reference.
//
// An image is published whole and read-execute, and never written again
// while it is published: any number of threads run it at once. It is
// released only when nothing references it and the bound needs its room.
#pragma once

#include <stdint.h>

#include "engine/engine_choice.h"
#include "engine/portable_step.h"
#include "program/hash_program.h"

// The bound: at most this many images, and at most this many bytes of their
// pages. 256 images hold four times the 64 step formulas a service that makes
// a formula for each login draws from; a typical step (10 to 40 bytes of code
// a copy) makes an image of 3 to 11 KiB, so the cache then keeps 1 to 3 MiB.
// The byte bound caps the case of many long steps (up to 257 KiB an image),
// which the image count alone would let reach 64 MiB.
constexpr uint32_t kStepCacheImages = 256;
constexpr uint32_t kStepCacheBytes = 16u << 20;

// One built step: for the generated code, one allocation of code pages that
// holds the init image (the init code and its tail jump), the step image
// (the copies and their tail jump) and the stub jump behind it (64-bit
// builds), the tail jumps aimed for blocks of all the copies; for the
// portable engine, the decoded step. The key is the upper-cased step text,
// the engine it was built for and the copies.
struct StepImage {
    StepImage* nextInBucket;    // the cache's hash chain
    char text[kStepFormulaCapacity];
    EngineKind engine;          // the engine asked for (key)
    uint32_t copies;            // (key)
    uint32_t hash;
    uint32_t references;        // programs using it; changed under the cache's lock
    int cached;                 // 1 while the cache holds it
    // The cache's images that nothing references, oldest use first: the
    // order in which the bound releases them.
    StepImage* olderUnused;
    StepImage* newerUnused;
    uint8_t* pages;             // the code allocation, null for the portable engine
    uint32_t pagesSize;
    uint8_t* initImage;
    uint32_t initImageSize;
    uint8_t* stepImage;
    uint32_t stepImageSize;
    uint32_t stepCodeSize;
    uint32_t stepReach;         // Compilation.reach of the step
    uint32_t stepAdvanceS;      // Compilation.advanceS of the step
    PortableStep* portableStep; // null for the generated code
};

// Bytes of memory an image holds: its pages, or its decoded step.
uint32_t StepImageBytes(const StepImage* image);

// The image of (text, engine, copies) when the cache has one: 1 with *out
// referenced; 0 when it has none.
int TakeCachedStepImage(const char* text, EngineKind engine, uint32_t copies, StepImage** out);

// Publishes an image just built, with one reference for the caller: the
// cache keeps it when the bound has or can make room. When another thread
// published the same key meanwhile, that image is referenced instead and
// `built` is released. Returns the image the caller is to use.
StepImage* PublishStepImage(StepImage* built);

// Drops one reference; an image that the cache does not keep is released
// with its last one.
void DropStepImage(StepImage* image);

// Releases an image's memory and its record; it must be in no cache.
void ReleaseStepImage(StepImage* image);

// ---- For the tests --------------------------------------------------------
struct StepCacheCounts {
    uint32_t images;      // images the cache keeps
    uint32_t referenced;  // of those, images some program uses
    uint32_t bytes;       // their StepImageBytes
};
StepCacheCounts CountStepCache();
// Releases every image the cache keeps that nothing references, so that a
// test starts from a cache that holds no unused image (and so can make a
// build miss it, or count the pages it leaves behind).
void FlushStepCache();
