// Writes the seed corpora of the fuzz targets into a directory:
//   write_corpus DIR  ->  DIR/formula/*  (generated formula texts)
//                         DIR/pe/*       (PE files from the fixture writer)
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "support/formula_generator.h"
#include "support/pe_fixture.h"

// Fills a directory with starting inputs: 300 generated formula texts and six PE images, built
// from the reference fixture and variations of it. Each write's result is and-ed into the exit
// code, so one failure makes the program return 1 while the remaining files are still attempted.
static int WriteFile(const std::string& path, const void* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return 0;
    int ok = fwrite(data, 1, size, f) == size;
    // fclose stands first so that the file is closed even after a short write; buffered bytes may
    // reach the disk only here, so its failure counts too.
    return fclose(f) == 0 && ok;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: write_corpus DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    // The results are ignored because the directories may already exist; if one cannot be made,
    // the writes into it fail and set the exit code.
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/formula").c_str(), 0755);
    mkdir((dir + "/pe").c_str(), 0755);

    int ok = 1;
    TestRandom random = {2024};
    for (int i = 0; i < 300; i++) {
        GeneratorOptions options = {i % 2, 1, 6};
        GeneratedFormula f;
        GenerateFormula(&random, &options, &f);
        ok &= WriteFile(dir + "/formula/generated-" + std::to_string(i), f.text, strlen(f.text));
    }

    struct Variant {
        const char* name;
        PeFixture fixture;
    };
    std::vector<Variant> variants(6);
    // Every variant starts as the reference, so the lines below set only what differs.
    for (Variant& v : variants) v.fixture = ReferencePeFixture();
    variants[0].name = "reference";
    variants[1].name = "root-51";
    variants[1].fixture.rootLength = 51;
    variants[2].name = "pe32plus";
    variants[2].fixture.pe32plus = 1;
    variants[3].name = "no-version";
    variants[3].fixture.withVersion = 0;
    variants[4].name = "natural-size";
    variants[4].fixture.totalSize = 0;
    variants[5].name = "wide-components";
    variants[5].fixture.productVersionMS = 0x12345678;
    variants[5].fixture.productVersionLS = 0x9ABCDEF0;
    for (const Variant& v : variants) {
        std::vector<uint8_t> bytes = MakePeFile(v.fixture);
        ok &= WriteFile(dir + "/pe/" + v.name, bytes.data(), bytes.size());
    }
    return ok ? 0 : 1;
}
