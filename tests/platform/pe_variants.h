// PE fixtures and patched variants of them, with the version information
// that the system's version calls report for each (checked under Wine): the
// one table that the Windows build checks against GetFileVersionInfoA and
// both builds check against the PE reader.
#pragma once

#include <stdint.h>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/pe_fixture.h"

// The offsets inside a fixture's resource section (from its start), and in
// its VS_VERSIONINFO block (from the block's start).
constexpr uint32_t kTypeDirectory = 0x00, kNameDirectory = 0x18, kLanguageDirectory = 0x30;
constexpr uint32_t kDataEntry = 0x48;
constexpr uint32_t kBlockKey = 6, kBlockValue = 40;

struct PeVariant {
    const char* name;
    PeFixture fixture;
    void (*patch)(std::vector<uint8_t>* bytes, const PeFixtureLayout& layout);  // or null
    int found;
    FixedVersionInfo expected;  // when found
};

const std::vector<PeVariant>& PeVariantsTheSystemReads();

// The bytes of a variant: the fixture, patched.
std::vector<uint8_t> MakeVariant(const PeVariant& variant);

std::string DescribeVersion(int found, const FixedVersionInfo& info);
