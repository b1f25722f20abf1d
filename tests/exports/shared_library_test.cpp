// A host's view of the built shared library: it loads it at run time, finds
// CheckRevision by name (and by ordinal 1 where there are ordinals) and calls
// it through a stdcall function pointer.
#include <gtest/gtest.h>

#include <string>

#include "entry/entry.h"
#include "load_library.h"
#include "support/own_executable.h"
#include "support/reference_files.h"
#include "support/test_paths.h"

namespace {

TEST(SharedLibrary, HostLoadsAndCallsCheckRevision) {
    ReferencePaths refs;
    ASSERT_EQ(WriteReferenceFiles(TestScratchDirectory("exports"), &refs), 1);

    void* library = nullptr;
    const std::string path = SharedLibraryPath();
    ASSERT_EQ(LoadSharedLibrary(path, &library), 1) << path;
    CheckRevisionFunction byName = FindCheckRevisionByName(library);
    ASSERT_NE(byName, nullptr);
#if defined(_WIN32)
    EXPECT_EQ(FindCheckRevisionByOrdinal(library), byName);
#endif

    const char* formula = "A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B";
    uint32_t version = 0, checksum = 0;
    char stamp[kStampCapacity] = {0};
    int result = byName(refs.versionFile.c_str(), refs.file2.c_str(), refs.file3.c_str(), formula, &version,
                        &checksum, stamp);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(version, 0x02000B2Cu);
    EXPECT_STREQ(stamp, "one.dll 12/31/99 23:59:58 1500");

    // The library measured this test program as its host module file, as
    // the library's entry, linked in here, does when given its path.
    uint32_t internalVersion = 0, internalChecksum = 0;
    char internalStamp[kStampCapacity] = {0};
    RevisionReport report;
    ASSERT_EQ(CheckRevisionWithHost(OwnExecutablePath().c_str(), refs.versionFile.c_str(), refs.file2.c_str(),
                                    refs.file3.c_str(), formula, &internalVersion, &internalChecksum,
                                    internalStamp, &report),
              1);
    EXPECT_EQ(report.filesMeasured, 7u);
    EXPECT_EQ(checksum, internalChecksum);

    // A refused formula through the library: checksum 0, result 0.
    checksum = 0xDEADBEEF;
    EXPECT_EQ(byName(refs.versionFile.c_str(), refs.file2.c_str(), refs.file3.c_str(), "4 A=A^D", &version,
                     &checksum, stamp),
              0);
    EXPECT_EQ(checksum, 0u);
    UnloadSharedLibrary(library);
}

// The export name as a pointer of the declared function's type (its
// convention included).
template <typename Function>
Function FindNamed(void* library, const char* name) {
    return reinterpret_cast<Function>(FindExport(library, name));
}

// The service API's functions, each named once without its revcheck_ prefix:
// ServiceExports holds a pointer of each one's declared type, and
// FindServiceExports finds each by its export name.
#define SERVICE_FUNCTIONS(X) \
    X(compile)               \
    X(measure)               \
    X(free)                  \
    X(version_stamp)         \
    X(status_name)           \
    X(files_load)            \
    X(files_free)            \
    X(measure_files)         \
    X(measure_memory)        \
    X(version_number)        \
    X(measure_many)          \
    X(skip_name)

struct ServiceExports {
#define SERVICE_EXPORT_FIELD(name) decltype(&revcheck_##name) name;
    SERVICE_FUNCTIONS(SERVICE_EXPORT_FIELD)
#undef SERVICE_EXPORT_FIELD
};

// 1 when the library exports every function; 0 with *missing naming the
// first it does not.
int FindServiceExports(void* library, ServiceExports* out, const char** missing) {
#define FIND_SERVICE_EXPORT(name)                                                  \
    out->name = FindNamed<decltype(&revcheck_##name)>(library, "revcheck_" #name); \
    if (out->name == nullptr) {                                                    \
        *missing = "revcheck_" #name;                                              \
        return 0;                                                                  \
    }
    SERVICE_FUNCTIONS(FIND_SERVICE_EXPORT)
#undef FIND_SERVICE_EXPORT
    return 1;
}

// The service API through the loaded library, in the platform's C
// convention, as an FFI layer calls it: the sample's checksum.
TEST(SharedLibrary, HostCallsTheServiceApiByName) {
    ReferencePaths refs;
    ASSERT_EQ(WriteReferenceFiles(TestScratchDirectory("exports-service"), &refs), 1);
    void* library = nullptr;
    ASSERT_EQ(LoadSharedLibrary(SharedLibraryPath(), &library), 1);

    ServiceExports api = {};
    const char* missing = "";
    ASSERT_EQ(FindServiceExports(library, &api, &missing), 1) << missing << " is not exported";
    EXPECT_EQ(api.version_number(), unsigned(REVCHECK_VERSION_NUMBER));

    revcheck_formula* formula = nullptr;
    revcheck_error error;
    ASSERT_EQ(api.compile("A=1 B=2 C=3 4 A=A^S B=B-C C=C+A A=A+B", &formula, &error), 1);
    revcheck_result result;
    ASSERT_EQ(api.measure(formula, refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &result), 1);
    EXPECT_EQ(result.checksum, 0x44202C3Eu);
    EXPECT_EQ(result.measured, 7u);
    revcheck_files* files = nullptr;
    ASSERT_EQ(api.files_load(refs.host.c_str(), refs.file2.c_str(), refs.file3.c_str(), &files, &error), 1);
    revcheck_result fromFiles;
    ASSERT_EQ(api.measure_files(formula, files, &fromFiles), 1);
    EXPECT_EQ(fromFiles.checksum, 0x44202C3Eu);
    // Two threads of the library's own, the second job's bad argument its own.
    revcheck_job jobs[3] = {{formula, files, {}}, {formula, nullptr, {}}, {formula, files, {}}};
    EXPECT_EQ(api.measure_many(jobs, 3, 2), 0);
    EXPECT_EQ(jobs[0].result.checksum, 0x44202C3Eu);
    EXPECT_STREQ(api.status_name(jobs[1].result.status), "bad-argument");
    EXPECT_EQ(jobs[2].result.checksum, 0x44202C3Eu);
    api.files_free(files);
    const revcheck_span none[3] = {{nullptr, 0}, {nullptr, 0}, {nullptr, 0}};
    revcheck_result fromMemory;
    ASSERT_EQ(api.measure_memory(formula, none, &fromMemory), 1);
    EXPECT_EQ(fromMemory.checksum, 3u);  // the seeds pass through: C=3
    EXPECT_EQ(fromMemory.measured, 0u);
    EXPECT_STREQ(api.skip_name(int(fromMemory.skipped[0])), "no-path");
    api.free(formula);

    EXPECT_EQ(api.compile("4 A=A*S", &formula, &error), 0);
    EXPECT_STREQ(api.status_name(error.status), "not-compiled");
    EXPECT_EQ(error.position, 5);

    uint32_t version = 0;
    char stamp[kStampCapacity];
    ASSERT_EQ(api.version_stamp(refs.versionFile.c_str(), &version, stamp, sizeof stamp), 1);
    EXPECT_EQ(version, 0x02000B2Cu);
    EXPECT_STREQ(stamp, "one.dll 12/31/99 23:59:58 1500");
    UnloadSharedLibrary(library);
}

#if defined(_WIN32)
TEST(SharedLibrary, OrdinalOneIsCheckRevision) {
    void* library = nullptr;
    ASSERT_EQ(LoadSharedLibrary(SharedLibraryPath(), &library), 1);
    CheckRevisionFunction byOrdinal = FindCheckRevisionByOrdinal(library);
    ASSERT_NE(byOrdinal, nullptr);
    uint32_t version = 0, checksum = 0;
    char stamp[kStampCapacity] = {0};
    ReferencePaths refs;
    ASSERT_EQ(WriteReferenceFiles(TestScratchDirectory("exports-ordinal"), &refs), 1);
    EXPECT_EQ(byOrdinal(refs.versionFile.c_str(), refs.file2.c_str(), refs.file3.c_str(), nullptr, &version,
                        &checksum, stamp),
              1);
    EXPECT_EQ(version, 0x02000B2Cu);
    EXPECT_STREQ(stamp, "one.dll 12/31/99 23:59:58 1500");
    UnloadSharedLibrary(library);
}
#endif

}  // namespace
