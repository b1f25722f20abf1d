// Hostile formula texts through the whole entry, over the reference files.
// Every call must give what the checksum model gives (the library's seed
// split and records, run by the record interpreter), deliver the version
// number and stamp line whatever the formula, and store checksum 0 whenever
// it returns 0.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "support/formula_generator.h"
#include "support/revision_check.h"

namespace {

// Calls the entry with formula over the reference files and checks it
// against the model; returns the model's result for further checks.
ModelResult Check(const std::string& formula, const char* what) {
    const ReferenceSet& ref = References();
    RevisionCall call = CallCheckRevision(ref.paths.host, ref.paths.versionFile, ref.paths.file2, ref.paths.file3,
                                          formula.c_str());
    ModelResult model;
    ModelCheckRevision(formula.c_str(), ref.host, ref.file2, ref.file3, &model);
    std::string printable;
    // Unsigned, because a negative char would index before the digit table. A tab, byte 9, prints
    // as \x09: digit 9 >> 4 = 0, then 9 & 15 = 9. The text is cut at 120 characters, which is why
    // the message gives the full length as well.
    for (unsigned char ch : formula.substr(0, 120)) {
        if (ch >= 32 && ch < 127) printable += char(ch);
        else printable += "\\x" + std::string(1, "0123456789ABCDEF"[ch >> 4]) + "0123456789ABCDEF"[ch & 15];
    }
    // An empty string means agreement; otherwise the text says what differs. As an EXPECT it lets
    // the model still be returned after a mismatch.
    EXPECT_EQ(CompareWithModel(call, model), "") << what << ": \"" << printable << "\" (" << formula.size()
                                                 << " characters)";
    EXPECT_EQ(call.version, kReferenceVersion) << what << ": " << printable;
    EXPECT_EQ(call.stamp, kReferenceStamp) << what << ": " << printable;
    return model;
}

const char kValid[] = "4 A=A^S B=B+A C=C-B";

}  // namespace

TEST(HostileFormula, LengthsFromZeroTo300And5000) {
    // A fixed seed, so that a failing text comes up again on the next run.
    TestRandom random = {11};
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; n++) lengths.push_back(n);
    lengths.push_back(5000);
    for (size_t n : lengths) {
        std::string padded = kValid;
        // Never shorter than kValid's 19 characters. For n = 5 the cut text is "4 A=A" and the
        // padded one is kValid itself; for n = 30 both are kValid with 11 spaces.
        padded.resize(n < padded.size() ? padded.size() : n, ' ');  // trailing spaces count
        Check(padded.substr(0, n), "a valid formula cut or padded");
        Check(padded, "a valid formula padded with spaces");
        Check(std::string(n, 'A'), "letters");
        Check(std::string(n, '='), "equals signs");
        std::string seeds;
        while (seeds.size() < n) seeds += "B=12 ";
        // The cut may fall inside an assignment: n = 7 gives "B=12 B=".
        Check(seeds.substr(0, n), "seed assignments only");
        std::string garbage;
        // Codes 32 to 126, the printable ASCII range.
        for (size_t i = 0; i < n; i++) garbage += char(32 + RandomBelow(&random, 95));
        Check(garbage, "printable garbage");
    }
    // Around the 255 characters of the step formula buffer.
    for (size_t n = 250; n <= 260; n++) {
        std::string step = "4 A=A^S";
        step.resize(n, ' ');
        // Only the step part counts towards the limit, not the seed before it: with n = 255 the
        // whole text has 259 characters and is still measured, while n = 256 is too long.
        ModelResult model = Check("C=5 " + step, "a step formula of n characters");
        EXPECT_EQ(model.outcome, n <= 255 ? kRevisionMeasured : kRevisionTooLong) << n;
    }
}

TEST(HostileFormula, EveryByteValueAnywhere) {
    const std::string base = kValid;
    // In kValid these fall before the 4, after it, around the first statement's target and equals
    // sign, right after its S, and at the very end.
    const size_t positions[] = {0, 1, 2, 3, 4, 7, base.size()};
    // Starts at 1 because a zero byte would end the C string that the entry receives.
    for (int value = 1; value < 256; value++) {
        for (size_t at : positions) {
            std::string formula = base;
            formula.insert(at, 1, char(value));
            Check(formula, "one byte inserted");
        }
        Check(std::string(40, char(value)), "one byte repeated");
        // A digit here makes a longer number, as in "A=17", while other bytes break the seed.
        Check("A=" + std::string(1, char(value)) + "7 " + base, "a byte in a seed");
    }
}

TEST(HostileFormula, RefusedFormsAreRefusedForTheirReason) {
    struct Case {
        const char* formula;
        RevisionOutcome outcome;
    } cases[] = {
        // Code that would reach memory other than the file's view.
        {"4 A=A^D", kRevisionUnconfined},
        {"4 A=A+T", kRevisionUnconfined},
        {"4 A=A+SA", kRevisionUnconfined},
        {"4 S=A", kRevisionUnconfined},
        {"4 SA=B", kRevisionUnconfined},
        {"2 C=C+D", kRevisionUnconfined},
        {"4 A=A+WB", kRevisionUnconfined},
        {"1 D1=A", kRevisionUnconfined},
        {"A=1 B=2 4 T=T+A", kRevisionUnconfined},
        {"4 A=A^S 2 D=", kRevisionUnconfined},  // D named, though its statement makes no code
        // Texts the compiler rejects.
        {"3 A=A+S", kRevisionNotCompiled},
        {"12 A=A+S", kRevisionNotCompiled},
        {"124 A=A^S", kRevisionNotCompiled},
        {"444 A=A^S", kRevisionNotCompiled},
        {"111 A=A^S", kRevisionNotCompiled},
        {"4 B=B^S 222 C=C+B", kRevisionNotCompiled},
        {"4 A=~A", kRevisionNotCompiled},
        {"4 A=A@", kRevisionNotCompiled},
        {"4 A=B=C", kRevisionNotCompiled},
        {"4 A=0A", kRevisionNotCompiled},
        {"4 A=01", kRevisionNotCompiled},
        {"4 0=A", kRevisionNotCompiled},
        {"4 A+B", kRevisionNotCompiled},
        {"4 A=B C", kRevisionNotCompiled},
        {"4 A=A + S", kRevisionNotCompiled},
        {"4 A=A", kRevisionNotCompiled},
        {"4 A=AB", kRevisionNotCompiled},
        {"4 A3=A1", kRevisionNotCompiled},
        {"4 A=A*S", kRevisionNotCompiled},
        {"4 A=A^S\tB=B+A", kRevisionNotCompiled},
        {"A=5 B=6 C=7 4 A=A*S", kRevisionNotCompiled},
        {"4 A=A+B+C+W A=S+S+S+S", kRevisionMeasured},
    };
    for (const Case& c : cases) {
        ModelResult model = Check(c.formula, "refused form");
        EXPECT_EQ(model.outcome, c.outcome) << c.formula;
        const ReferenceSet& ref = References();
        // Check returns only the model's result, so the entry is called again to look at its own
        // result and report. The table's last row is the one measured form and skips the checks
        // for refusals.
        RevisionCall call = CallCheckRevision(ref.paths.host, ref.paths.versionFile, ref.paths.file2, ref.paths.file3,
                                              c.formula);
        if (c.outcome != kRevisionMeasured) {
            EXPECT_EQ(call.result, 0) << c.formula;
            EXPECT_EQ(call.checksum, 0u) << c.formula;
            EXPECT_EQ(call.report.filesMeasured, 0u) << c.formula << ": a refused formula opens no file";
        }
    }
    // Ends at 403 characters, "4" and 67 statements of 6 each, with no seeds to take off.
    std::string tooLong = "4";
    while (tooLong.size() < 400) tooLong += " A=A^S";
    EXPECT_EQ(Check(tooLong, "too long").outcome, kRevisionTooLong);
}

TEST(HostileFormula, LongRunsOfOperators) {
    const char kOperators[] = "&|^+-";
    // Each length up to 20, then steps of 7 that end exactly at 300. The longest runs also pass
    // the step limit: at k = 251 the first text below has 257 characters.
    for (size_t k = 1; k <= 300; k += (k < 20 ? 1 : 7)) {
        std::string run;
        // The index moves on by 7, which is 2 modulo 5, so neighbours differ and five in a row use
        // all five operators. k shifts the start: k = 3 takes indexes 3, 0, 2 and gives "+&^".
        for (size_t i = 0; i < k; i++) run += kOperators[(i * 7 + k) % 5];
        Check("4 A=A" + run + "S", "a run between operands");
        Check("4 A=" + run + "S B=B+A", "a run before the first operand");
        Check("4 A=A^S" + run + " B=B+A", "a run after the last operand");
        Check("4 A=A^S " + run + " B=B+A", "a run between statements");
        Check(run, "a run alone");
    }
}

TEST(HostileFormula, GeneratedFormulasThroughTheEntry) {
    // The confined forms are measured; the others must be refused, never run.
    TestRandom random = {12};
    for (int i = 0; i < 3000; i++) {
        // The first option is on for every third formula, 1000 of the 3000.
        GeneratorOptions options = {i % 3 == 0, 1, 5};
        GeneratedFormula f;
        GenerateFormula(&random, &options, &f);
        Check(f.text, "generated");
    }
}

TEST(HostileFormula, NullAndEmptyFormulaRunTheDefault) {
    const ReferenceSet& ref = References();
    // Check takes a std::string, which can't stand for null, so the null formula is called and
    // compared with the model here.
    RevisionCall none = CallCheckRevision(ref.paths.host, ref.paths.versionFile, ref.paths.file2, ref.paths.file3,
                                          nullptr);
    ModelResult model;
    ModelCheckRevision(nullptr, ref.host, ref.file2, ref.file3, &model);
    EXPECT_EQ(CompareWithModel(none, model), "");
    EXPECT_EQ(none.result, 1);
    // Check compares the empty formula's call with its own model; equal model checksums then tie
    // it to the null case.
    EXPECT_EQ(Check("", "empty").checksum, model.checksum);
}
