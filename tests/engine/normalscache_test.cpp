#include "headers/3dari/normalscache.h"

#include "headers/3dari/geometry.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<char>;

// A fresh folder per test, removed at the end.
class NormalsCache : public testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::temp_directory_path() /
                 ("vorn_normals_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        sceneFile = (folder / "scene.3ds").string();
        cacheFile = NormalsCacheName(sceneFile);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Temporary files a writer left in the folder.
    std::vector<std::string> LeftoverTemporaries() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".tmp")
                names.push_back(entry.path().filename().string());
        return names;
    }

    // A mesh named `name` with `count` vertices on a bent strip, faces between them.
    Mesh& AddMesh(Scene& scene, const std::string& name, int count)
    {
        meshes.push_back(std::make_unique<Mesh>(nullptr));
        Mesh& mesh = *meshes.back();
        mesh.name = name;
        std::vector<Vertex> vertices;
        for (int i = 0; i < count; ++i)
            vertices.emplace_back(Vector3(static_cast<float>(i), static_cast<float>(i % 2), 0.3f * static_cast<float>(i * i)),
                                  0.0f, 0.0f, 0xFFFFFFFFu);
        std::vector<Face> faces;
        for (int i = 0; i + 2 < count; ++i) {
            Face f;
            f.indices[0] = static_cast<word>(i);
            f.indices[1] = static_cast<word>(i + 1);
            f.indices[2] = static_cast<word>(i + 2);
            faces.push_back(f);
        }
        mesh.Geometry()->SetGeometry(vertices.data(), faces.data(), static_cast<dword>(count),
                                     static_cast<dword>(faces.size()));
        scene.AddMesh(&mesh);
        return mesh;
    }

    static std::vector<Vector3> NormalsOf(const Mesh& mesh)
    {
        std::vector<Vector3> normals;
        const GeometryBuffer* g = mesh.Geometry();
        for (dword i = 0; i < g->VertexCount(0); ++i)
            normals.push_back(g->GetVertices(0)[i].normal);
        return normals;
    }

    // Gives every vertex of the mesh a distinct, recognisable normal.
    static void MarkNormals(Mesh& mesh, float base)
    {
        Vertex* v = mesh.Geometry()->BeginEdit();
        for (dword i = 0; i < mesh.Geometry()->VertexCount(0); ++i)
            v[i].normal = Vector3(base + static_cast<float>(i), -base, 1.0f / (base + static_cast<float>(i) + 3.0f));
    }

    static void ClearNormals(Mesh& mesh)
    {
        Vertex* v = mesh.Geometry()->BeginEdit();
        for (dword i = 0; i < mesh.Geometry()->VertexCount(0); ++i)
            v[i].normal = Vector3();
    }

    Bytes FileBytes(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    void WriteFileBytes(const std::string& path, const Bytes& bytes) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    static void AppendDword(Bytes& b, dword v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<char>(v >> (8 * i)));
    }

    static void AppendEntry(Bytes& b, const std::string& name, dword count)
    {
        b.insert(b.end(), name.begin(), name.end());
        b.push_back(0);
        AppendDword(b, count);
        for (dword i = 0; i < count * 3; ++i) {
            const float value = 0.5f;
            dword bits;
            std::memcpy(&bits, &value, 4);
            AppendDword(b, bits);
        }
    }

    fs::path folder;
    std::string sceneFile;
    std::string cacheFile;
    std::vector<std::unique_ptr<Mesh>> meshes;
};

}  // namespace

TEST_F(NormalsCache, RoundTripIsBitExactInTheDocumentedLayout)
{
    Scene scene(nullptr);
    Mesh& a = AddMesh(scene, "Arch", 3);
    Mesh& b = AddMesh(scene, "Bell", 4);
    MarkNormals(a, 1.25f);
    MarkNormals(b, 7.5f);
    const std::vector<Vector3> expectedA = NormalsOf(a), expectedB = NormalsOf(b);

    ASSERT_TRUE(WriteNormalsCache(cacheFile, scene));
    EXPECT_EQ(fs::file_size(cacheFile), 4u + (4 + 1 + 4 + 36) + (4 + 1 + 4 + 48));
    EXPECT_TRUE(LeftoverTemporaries().empty());
    const Bytes bytes = FileBytes(cacheFile);
    ASSERT_GE(bytes.size(), 13u);
    EXPECT_EQ(bytes[0], 2);                                // mesh count, little-endian
    EXPECT_EQ(std::string(bytes.data() + 4, 5), std::string("Arch\0", 5));
    EXPECT_EQ(bytes[9], 3);                                // its vertex count

    ClearNormals(a);
    ClearNormals(b);
    ASSERT_TRUE(ReadNormalsCache(cacheFile, scene));
    const std::vector<Vector3> readA = NormalsOf(a), readB = NormalsOf(b);
    ASSERT_EQ(readA.size(), expectedA.size());
    ASSERT_EQ(readB.size(), expectedB.size());
    EXPECT_EQ(std::memcmp(readA.data(), expectedA.data(), readA.size() * sizeof(Vector3)), 0);
    EXPECT_EQ(std::memcmp(readB.data(), expectedB.data(), readB.size() * sizeof(Vector3)), 0);
}

TEST_F(NormalsCache, CachesThatDoNotFitAreRejectedWithoutTouchingAMesh)
{
    struct Case {
        const char* what;
        std::function<Bytes()> bytes;
        bool fits;
    };
    const Case cases[] = {
        {"entries in another order", [] { Bytes b; AppendDword(b, 2); AppendEntry(b, "Bell", 4); AppendEntry(b, "Arch", 3); return b; }, true},
        {"mesh count one less", [] { Bytes b; AppendDword(b, 1); AppendEntry(b, "Arch", 3); return b; }, false},
        {"a name the scene lacks", [] { Bytes b; AppendDword(b, 2); AppendEntry(b, "Arch", 3); AppendEntry(b, "Bells", 4); return b; }, false},
        {"another vertex count", [] { Bytes b; AppendDword(b, 2); AppendEntry(b, "Arch", 3); AppendEntry(b, "Bell", 5); return b; }, false},
        {"fewer entries than its count", [] { Bytes b; AppendDword(b, 2); AppendEntry(b, "Arch", 3); return b; }, false},
        // Entries after the count are taken like the others as long as each fits its mesh.
        {"more entries than its count", [] { Bytes b; AppendDword(b, 2); AppendEntry(b, "Arch", 3); AppendEntry(b, "Bell", 4); AppendEntry(b, "Arch", 3); return b; }, true},
        {"an extra entry naming no mesh", [] { Bytes b; AppendDword(b, 2); AppendEntry(b, "Arch", 3); AppendEntry(b, "Bell", 4); AppendEntry(b, "Bells", 4); return b; }, false},
        {"only the count", [] { Bytes b; AppendDword(b, 2); return b; }, false},
        {"empty file", [] { return Bytes(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene(nullptr);
        meshes.clear();
        Mesh& a = AddMesh(scene, "Arch", 3);
        Mesh& b = AddMesh(scene, "Bell", 4);
        MarkNormals(a, 2.0f);
        MarkNormals(b, 3.0f);
        const std::vector<Vector3> beforeA = NormalsOf(a);
        WriteFileBytes(cacheFile, c.bytes());
        EXPECT_EQ(ReadNormalsCache(cacheFile, scene), c.fits);
        if (c.fits) {
            EXPECT_EQ(NormalsOf(a)[2], Vector3(0.5f, 0.5f, 0.5f));
            EXPECT_EQ(NormalsOf(b)[3], Vector3(0.5f, 0.5f, 0.5f));
        } else {
            EXPECT_EQ(NormalsOf(a)[0], beforeA[0]);  // a failed read stores nothing
            EXPECT_EQ(NormalsOf(a)[2], beforeA[2]);
        }
    }
}

TEST_F(NormalsCache, EveryTruncationIsRejected)
{
    Scene scene(nullptr);
    Mesh& a = AddMesh(scene, "Arch", 3);
    AddMesh(scene, "Bell", 4);
    ASSERT_TRUE(WriteNormalsCache(cacheFile, scene));
    const Bytes whole = FileBytes(cacheFile);
    MarkNormals(a, 9.0f);
    for (std::size_t length = 0; length < whole.size(); ++length) {
        WriteFileBytes(cacheFile, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
        EXPECT_FALSE(ReadNormalsCache(cacheFile, scene)) << "cut at " << length << " of " << whole.size();
    }
    EXPECT_EQ(NormalsOf(a)[1].x, 10.0f);
    WriteFileBytes(cacheFile, whole);
    EXPECT_TRUE(ReadNormalsCache(cacheFile, scene));
}

TEST_F(NormalsCache, SceneWithoutMeshes)
{
    Scene scene(nullptr);
    Bytes countOnly;
    AppendDword(countOnly, 0);
    WriteFileBytes(cacheFile, countOnly);
    EXPECT_TRUE(ReadNormalsCache(cacheFile, scene));
    ASSERT_TRUE(WriteNormalsCache(cacheFile, scene));
    EXPECT_EQ(FileBytes(cacheFile), countOnly);
}

TEST_F(NormalsCache, SupplyNormalsComputesAndWritesOnlyWhenAsked)
{
    struct Case {
        const char* what;
        bool staleCache;  // a cache for one mesh fewer is present
        bool writeCache;
        bool fileAfterwards;
    };
    const Case cases[] = {
        {"no cache, flag clear", false, false, false},
        {"no cache, flag set", false, true, true},
        {"stale cache, flag set: replaced", true, true, true},
        {"stale cache, flag clear: kept as it was", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(cacheFile);
        Bytes stale;
        AppendDword(stale, 1);
        AppendEntry(stale, "Arch", 3);
        if (c.staleCache)
            WriteFileBytes(cacheFile, stale);

        Scene scene(nullptr);
        meshes.clear();
        Mesh& a = AddMesh(scene, "Arch", 3);
        Mesh& b = AddMesh(scene, "Bell", 5);
        EXPECT_FALSE(SupplyNormals(sceneFile, scene, c.writeCache));
        // Computed: unit normals, not the cache's (0.5, 0.5, 0.5).
        for (const Mesh* m : {&a, &b})
            for (const Vector3& n : NormalsOf(*m))
                EXPECT_NEAR(n.Length(), 1.0f, 1e-5f);
        EXPECT_EQ(fs::exists(cacheFile), c.fileAfterwards);
        if (c.staleCache && !c.writeCache) {
            EXPECT_EQ(FileBytes(cacheFile), stale);
        }

        if (c.writeCache) {
            // The next load takes the new cache.
            const std::vector<Vector3> computed = NormalsOf(b);
            ClearNormals(b);
            EXPECT_TRUE(SupplyNormals(sceneFile, scene, c.writeCache));
            EXPECT_EQ(NormalsOf(b)[4], computed[4]);
        }
    }
}

TEST_F(NormalsCache, AnUnwritableCacheIsSkipped)
{
    Scene scene(nullptr);
    Mesh& a = AddMesh(scene, "Arch", 3);
    const std::string inMissingFolder = (folder / "missing" / "scene.3ds").string();
    EXPECT_FALSE(WriteNormalsCache(NormalsCacheName(inMissingFolder), scene));
    EXPECT_FALSE(SupplyNormals(inMissingFolder, scene, true));
    EXPECT_NEAR(NormalsOf(a)[0].Length(), 1.0f, 1e-5f);

    // A folder where the cache should be: the temporary file is written, the rename
    // fails, and nothing is left behind.
    fs::create_directories(cacheFile);
    EXPECT_FALSE(WriteNormalsCache(cacheFile, scene));
    EXPECT_TRUE(LeftoverTemporaries().empty());
    EXPECT_TRUE(fs::is_directory(cacheFile));
}

namespace {

// The scene both sides of the kill test build: three meshes of a few thousand vertices,
// so the cache is a few hundred kilobytes, with normals marked by `generation`.
struct WriterScene {
    explicit WriterScene(float generation) : scene(nullptr)
    {
        for (int m = 0; m < 3; ++m) {
            meshes.push_back(std::make_unique<Mesh>(nullptr));
            Mesh& mesh = *meshes.back();
            mesh.name = "Piece" + std::to_string(m);
            const int count = 4000 + 1000 * m;
            std::vector<Vertex> vertices(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                vertices[static_cast<std::size_t>(i)].normal =
                    Vector3(generation, static_cast<float>(i), static_cast<float>(m));
            mesh.Geometry()->SetGeometry(vertices.data(), nullptr, static_cast<dword>(count), 0);
            scene.AddMesh(&mesh);
        }
    }
    // The generation every normal of the scene carries, or -1 when they disagree.
    float Generation() const
    {
        float generation = -2.0f;
        for (const Mesh* mesh : scene.Meshes()) {
            const Vertex* v = mesh->Geometry()->GetVertices(0);
            for (dword i = 0; i < mesh->Geometry()->VertexCount(0); ++i) {
                if (generation == -2.0f) generation = v[i].normal.x;
                if (v[i].normal.x != generation || v[i].normal.y != static_cast<float>(i)) return -1.0f;
            }
        }
        return generation;
    }
    std::vector<std::unique_ptr<Mesh>> meshes;
    Scene scene;
};

constexpr const char* WriterFileVariable = "VORN_TEST_CACHE_WRITER_FILE";
constexpr const char* WriterGenerationVariable = "VORN_TEST_CACHE_WRITER_GENERATION";
constexpr const char* WriterStartVariable = "VORN_TEST_CACHE_WRITER_START";
constexpr int RacingWrites = 25;

// Runs the writer below in a child process of this program whose files may grow to
// `limitBytes` at most: the write that would pass it kills the child (SIGXFSZ) in the
// middle of the cache. Returns the child's wait status.
int RunWriterChild(const std::string& cacheFile, rlim_t limitBytes)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit limit{limitBytes, limitBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::setenv(WriterFileVariable, cacheFile.c_str(), 1);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::execl("/proc/self/exe", "writer", "--gtest_filter=NormalsCacheWriter.DISABLED_WritesGenerationTwo",
                "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

}  // namespace

// The child's side of the kill test: writes the cache of generation 2 and exits.
TEST(NormalsCacheWriter, DISABLED_WritesGenerationTwo)
{
    const char* file = std::getenv(WriterFileVariable);
    ASSERT_NE(file, nullptr);
    WriterScene two(2.0f);
    EXPECT_TRUE(WriteNormalsCache(file, two.scene));
}

// The children's side of the race test: wait for the start file, then write the cache of
// the given generation again and again, as shows started together would.
TEST(NormalsCacheWriter, DISABLED_WritesItsGenerationRepeatedly)
{
    const char* file = std::getenv(WriterFileVariable);
    const char* generation = std::getenv(WriterGenerationVariable);
    const char* start = std::getenv(WriterStartVariable);
    ASSERT_TRUE(file != nullptr && generation != nullptr && start != nullptr);
    WriterScene scene(std::strtof(generation, nullptr));
    while (!fs::exists(start))
        ::usleep(200);
    for (int i = 0; i < RacingWrites; ++i)
        EXPECT_TRUE(WriteNormalsCache(file, scene.scene));
}

// A writer killed anywhere in the middle of a cache leaves the earlier cache whole (or no
// cache when there was none), never a partial file under the cache's name; a writer that
// finishes leaves the whole new cache.
TEST_F(NormalsCache, AWriterKilledMidWriteLeavesTheOldCacheOrNone)
{
    WriterScene one(1.0f);
    ASSERT_TRUE(WriteNormalsCache(cacheFile, one.scene));
    const Bytes old = FileBytes(cacheFile);
    fs::remove(cacheFile);
    {
        WriterScene two(2.0f);
        ASSERT_TRUE(WriteNormalsCache(cacheFile, two.scene));
    }
    const Bytes whole = FileBytes(cacheFile);
    ASSERT_EQ(whole.size(), old.size());
    const rlim_t size = static_cast<rlim_t>(whole.size());

    struct Case {
        const char* what;
        bool oldCache;   // a cache of generation 1 is there before the writer starts
        rlim_t limit;    // bytes the writer may write before it is killed
        float expected;  // generation of the cache afterwards; 0: no cache
    };
    const Case cases[] = {
        {"killed at its first byte", true, 0, 1.0f},
        {"killed inside the first name", true, 6, 1.0f},
        {"killed inside a normals list", true, size / 2, 1.0f},
        {"killed before its last byte", true, size - 1, 1.0f},
        {"no earlier cache, killed half way", false, size / 2, 0.0f},
        {"finished", true, size, 2.0f},
        {"finished, no earlier cache", false, size, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(cacheFile);
        if (c.oldCache)
            WriteFileBytes(cacheFile, old);
        const int status = RunWriterChild(cacheFile, c.limit);
        if (c.expected == 2.0f) {
            ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
            EXPECT_EQ(WEXITSTATUS(status), 0);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was not killed mid-write, status " << status;
            EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        }

        if (c.expected == 0.0f) {
            EXPECT_FALSE(fs::exists(cacheFile));
        } else {
            EXPECT_EQ(FileBytes(cacheFile), c.expected == 1.0f ? old : whole);
        }
        // What a later load makes of it: the cache when there is one, else computed normals
        // and a whole new cache beside whatever the killed writer left.
        WriterScene reader(0.0f);
        EXPECT_EQ(SupplyNormals(sceneFile, reader.scene, true), c.expected != 0.0f);
        if (c.expected != 0.0f) {
            EXPECT_EQ(reader.Generation(), c.expected);
        }
        EXPECT_TRUE(fs::exists(cacheFile));
    }
}

// Two processes writing the same cache at once (two shows started from one folder, or
// tests run side by side) each write a file of their own: the cache that stays is one
// writer's whole file, never a mix of both, and no temporary file is left.
TEST_F(NormalsCache, WritersRacingForOneCacheLeaveOneWholeCache)
{
    const std::string start = (folder / "start").string();
    std::vector<pid_t> children;
    for (const char* generation : {"3", "4"}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv(WriterFileVariable, cacheFile.c_str(), 1);
            ::setenv(WriterGenerationVariable, generation, 1);
            ::setenv(WriterStartVariable, start.c_str(), 1);
            const int devNull = ::open("/dev/null", O_WRONLY);
            ::dup2(devNull, STDOUT_FILENO);
            ::execl("/proc/self/exe", "writer", "--gtest_filter=NormalsCacheWriter.DISABLED_WritesItsGenerationRepeatedly",
                    "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    std::ofstream(start).put('\n');
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    WriterScene reader(0.0f);
    ASSERT_TRUE(ReadNormalsCache(cacheFile, reader.scene));
    const float generation = reader.Generation();
    EXPECT_TRUE(generation == 3.0f || generation == 4.0f) << "a mixed cache, generation " << generation;
    EXPECT_TRUE(LeftoverTemporaries().empty());
}
