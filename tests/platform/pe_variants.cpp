/*
 * Builds a table of small PE files, each paired with the version result a reader must give for it.
 * An entry starts from a fixture and may carry a patch, a function that overwrites a few bytes of
 * the finished file. MakeVariant turns an entry into bytes: it builds the file, works out the
 * layout of the same fixture, then runs the patch with that layout. DescribeVersion turns a result
 * into text, so that two results can be compared or printed as one string.
 */
#include "pe_variants.h"

#include <stdio.h>

namespace {

PeFixture Plus(PeFixture fixture) {
    fixture.pe32plus = 1;
    return fixture;
}

// 52 bytes is the threshold: in the table 51 and 0 still count as found but give zero version
// words, while 60 gives every word. The length itself is reported as declared.
PeFixture WithRootLength(uint32_t length) {
    PeFixture fixture = ReferencePeFixture();
    fixture.rootLength = length;
    return fixture;
}

PeFixture WithoutVersion(PeFixture fixture) {
    fixture.withVersion = 0;
    return fixture;
}

// Without the padding the file ends where its section ends, at 1024 bytes instead of 1500.
PeFixture NaturalSize() {
    PeFixture fixture = ReferencePeFixture();
    fixture.totalSize = 0;
    return fixture;
}

// Every 16-bit half differs, so swapped halves or words would show. The file version keeps its
// reference value, which tells the two versions apart.
PeFixture WideComponents() {
    PeFixture fixture = ReferencePeFixture();
    fixture.productVersionMS = 0x12345678;
    fixture.productVersionLS = 0x9ABCDEF0;
    return fixture;
}

// Product version high and low words, then file version high and low words, then the declared
// value length. In the resource itself the file version comes first.
const FixedVersionInfo kReference = {0x00020000, 0x000B012C, 0x00090008, 0x00070006, 52};

FixedVersionInfo LengthOnly(uint32_t length) { return FixedVersionInfo{0, 0, 0, 0, length}; }

FixedVersionInfo ReferenceWithLength(uint32_t length) {
    FixedVersionInfo info = kReference;
    info.length = length;
    return info;
}

// The patches: each changes what its name says.
void ZeroFixedSignature(std::vector<uint8_t>* b, const PeFixtureLayout& l) {
    Put32(b, l.versionStart + kBlockValue, 0);
}
// Index 14 is the last letter of the 15-character key. The key keeps its length, so the value does
// not move.
void ChangeKeyLetter(std::vector<uint8_t>* b, const PeFixtureLayout& l) {
    Put16(b, l.versionStart + kBlockKey + 2 * 14, 'X');
}
// A key of 13 characters: 6 + 14 * 2 = 34, so the value starts at 36, four
// bytes early: every word is read from its predecessor's place.
void EndKeyAfter13(std::vector<uint8_t>* b, const PeFixtureLayout& l) {
    // The product high word, for example, comes out as 0x00070006, which is the reference file
    // version's low word.
    Put16(b, l.versionStart + kBlockKey + 2 * 13, 0);
}
// A key of 16 characters whose NUL is the padding: the value stays at 40.
void LengthenKeyTo16(std::vector<uint8_t>* b, const PeFixtureLayout& l) {
    // Index 15 held the NUL; the zero padding after it now ends the key: 6 + 17 * 2 = 40.
    Put16(b, l.versionStart + kBlockKey + 2 * 15, 'Z');
}
void DeclareValueLength100(std::vector<uint8_t>* b, const PeFixtureLayout& l) {
    Put16(b, l.versionStart + 2, 100);
}
void DeclareValueLengthFFFF(std::vector<uint8_t>* b, const PeFixtureLayout& l) {
    Put16(b, l.versionStart + 2, 0xFFFF);
}
// One byte short of the whole value, 40 + 52 = 92, but the last version word read ends at 40 + 24
// = 64, so the result stands.
void ShortenResourceTo91(std::vector<uint8_t>* b, const PeFixtureLayout& l) {
    Put32(b, l.resourceStart + kDataEntry + 4, 91);
}
// The same cut as a resource size of 91, made in the block's own length word instead.
void DeclareBlockLength91(std::vector<uint8_t>* b, const PeFixtureLayout& l) {
    Put16(b, l.versionStart, 91);
}
void DeclareBlockLengthFFFF(std::vector<uint8_t>* b, const PeFixtureLayout& l) {
    Put16(b, l.versionStart, 0xFFFF);
}
// The one language entry counted as a named entry instead of an id entry.
void CountLanguageAsNamed(std::vector<uint8_t>* b, const PeFixtureLayout& l) {
    // Named and id entries share one array, named first, so moving the count from one field to the
    // other leaves the total at one and the entry in place.
    Put16(b, l.resourceStart + kLanguageDirectory + 12, 1);
    Put16(b, l.resourceStart + kLanguageDirectory + 14, 0);
}
// A second language entry, made of the bytes that follow: the first is used.
void CountTwoLanguages(std::vector<uint8_t>* b, const PeFixtureLayout& l) {
    Put16(b, l.resourceStart + kLanguageDirectory + 14, 2);
}
// Eight type entries, the seven after the real one made of the bytes that
// follow it: out of order, so the search by halving misses type 16.
void CountEightTypes(std::vector<uint8_t>* b, const PeFixtureLayout& l) {
    Put16(b, l.resourceStart + kTypeDirectory + 14, 8);
}
// An id is the low 16 bits of the entry's name field.
void SetHighBitsOfTypeName(std::vector<uint8_t>* b, const PeFixtureLayout& l) {
    // The low half is still 0x0010, type 16, and the top bit stays clear, so the field is not
    // taken for a name string.
    Put32(b, l.resourceStart + kTypeDirectory + 16, 0x000C0010);
}
void SetHighBitsOfIdName(std::vector<uint8_t>* b, const PeFixtureLayout& l) {
    Put32(b, l.resourceStart + kNameDirectory + 16, 0x00AA0001);
}
// The section's raw data runs far past the end of the file.
void GrowSectionPastFile(std::vector<uint8_t>* b, const PeFixtureLayout& l) {
    // Only the raw size changes; the data offset and the file stay as they were, and the expected
    // result is none.
    Put32(b, l.sectionTable + 16, 0xB4000200u);
}
void BreakDosMagic(std::vector<uint8_t>* b, const PeFixtureLayout&) { (*b)[0] = 'X'; }
void BreakPeSignature(std::vector<uint8_t>* b, const PeFixtureLayout& l) { (*b)[l.peHeader] = 'Q'; }

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid. Each
// entry gives name, fixture, patch or null, found flag and expected words; where nothing is found
// the words are all zero.
const std::vector<PeVariant>& PeVariantsTheSystemReads() {
    static const std::vector<PeVariant> variants = {
        {"reference PE32", ReferencePeFixture(), nullptr, 1, kReference},
        {"reference PE32+", Plus(ReferencePeFixture()), nullptr, 1, kReference},
        {"natural size", NaturalSize(), nullptr, 1, kReference},
        {"wide components", WideComponents(), nullptr, 1,
         {0x12345678, 0x9ABCDEF0, 0x00090008, 0x00070006, 52}},
        {"root length 51", WithRootLength(51), nullptr, 1, LengthOnly(51)},
        {"root length 51 PE32+", Plus(WithRootLength(51)), nullptr, 1, LengthOnly(51)},
        {"root length 60", WithRootLength(60), nullptr, 1, ReferenceWithLength(60)},
        {"root length 0", WithRootLength(0), nullptr, 1, LengthOnly(0)},
        {"no version resource", WithoutVersion(ReferencePeFixture()), nullptr, 0, {}},
        {"no version resource PE32+", WithoutVersion(Plus(ReferencePeFixture())), nullptr, 0, {}},
        {"fixed signature not checked", ReferencePeFixture(), ZeroFixedSignature, 1, kReference},
        {"key not compared", ReferencePeFixture(), ChangeKeyLetter, 1, kReference},
        {"value follows a short key", ReferencePeFixture(), EndKeyAfter13, 1,
         {0x00070006, 0x00020000, 0x00010000, 0x00090008, 52}},
        {"value follows a long key", ReferencePeFixture(), LengthenKeyTo16, 1, kReference},
        {"value length 100", ReferencePeFixture(), DeclareValueLength100, 1, ReferenceWithLength(100)},
        {"value length 0xFFFF", ReferencePeFixture(), DeclareValueLengthFFFF, 1,
         ReferenceWithLength(0xFFFF)},
        {"resource ends after the words", ReferencePeFixture(), ShortenResourceTo91, 1, kReference},
        {"block ends after the words", ReferencePeFixture(), DeclareBlockLength91, 1, kReference},
        {"block longer than the resource", ReferencePeFixture(), DeclareBlockLengthFFFF, 1, kReference},
        {"language counted as named", ReferencePeFixture(), CountLanguageAsNamed, 1, kReference},
        {"first of two languages", ReferencePeFixture(), CountTwoLanguages, 1, kReference},
        {"types out of order", ReferencePeFixture(), CountEightTypes, 0, {}},
        {"type id in the low 16 bits", ReferencePeFixture(), SetHighBitsOfTypeName, 1, kReference},
        {"name id in the low 16 bits", ReferencePeFixture(), SetHighBitsOfIdName, 1, kReference},
        {"section past the end of the file", ReferencePeFixture(), GrowSectionPastFile, 0, {}},
        {"no DOS header", ReferencePeFixture(), BreakDosMagic, 0, {}},
        {"no PE signature", ReferencePeFixture(), BreakPeSignature, 0, {}},
    };
    return variants;
}

std::vector<uint8_t> MakeVariant(const PeVariant& variant) {
    std::vector<uint8_t> bytes = MakePeFile(variant.fixture);
    // The layout comes from the fixture, not from the bytes, so it must be the fixture the file
    // was built from: a patch writes at these offsets without checking them.
    if (variant.patch) variant.patch(&bytes, DescribePeFixture(variant.fixture));
    return bytes;
}

// When nothing was found the words are ignored, so any two failed reads compare equal. The longest
// text is 66 characters and fits the buffer. The reference gives "length 52 product
// 00020000.000B012C file 00090008.00070006".
std::string DescribeVersion(int found, const FixedVersionInfo& info) {
    if (!found) return "none";
    char text[96];
    snprintf(text, sizeof text, "length %u product %08X.%08X file %08X.%08X", info.length,
             info.productVersionMS, info.productVersionLS, info.fileVersionMS, info.fileVersionLS);
    return text;
}
