// What a revcheck_formula handle holds.
#pragma once

#include <stdint.h>

#include "entry/entry.h"

// A formula starts with a word that says it is one. revcheck_free checks it
// and clears it, so that freeing a formula twice, or freeing a pointer that
// is no formula, does nothing instead of putting its pages into the cache a
// second time. It costs one compare, and nothing on the measuring path.
constexpr uint32_t kFormulaMagic = 0x52564346u;

struct revcheck_formula {
    uint32_t magic;  // kFormulaMagic while the formula lives; 0 once freed
    RevisionFormula revision;
};
