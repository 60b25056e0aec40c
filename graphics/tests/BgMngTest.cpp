// The image-load front end over files in a folder below the current one:
// loader choice by extension, retries under other extensions with their
// messages, the cache, probing loads, and LoadImageByName.
#include <gtest/gtest.h>

#include "graphics/VeskBgMng.h"
#include "graphics/VeskPGXSaver.h"
#include "graphics/VeskJPEGSaver.h"
#include "graphics/tests/ImageTestSupport.h"
#include "kernel/VeskGlobals.h"
#include "kernel/VeskIfSingleton.h"
#include "kernel/VeskInstanceGuids.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

namespace {

// The folder is made under the current one and m_base is its last path component plus "/", so
// every path given to the manager is relative. The hook collects message texts instead of showing
// them, and the reporter is enabled so that failures produce messages.
class VeskBgMngTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = FileMakeTempFolder(".");
        ASSERT_FALSE(m_dir.empty());
        m_base = m_dir.substr(m_dir.rfind('/') + 1) + "/";
        ASSERT_EQ(CreateInstance(CLSID_VeskBgMng, &m_mng), S_OK);
        m_mng->SetBaseFolder(m_base.c_str());
        GlobalErrorReporter.enabled = true;
        SetMessageBoxHookForTesting([this](HWND, const std::string& text, const std::string&, UINT) {
            m_messages.push_back(text);
            return IDOK;
        });
    }
    void TearDown() override
    {
        // The hook, the reporter, the cache and its capacity are all reset so that a later test
        // sees none of this test's images or settings.
        SetMessageBoxHookForTesting({});
        GlobalErrorReporter.enabled = false;
        m_mng->ClearCache();
        m_mng->SetCacheCapacity(VeskBgMng::kCacheCapacity);
        FileRemoveTree(m_dir.c_str());
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        ASSERT_TRUE(FileReplace((m_base + name).c_str(), bytes.data(), bytes.size()));
    }
    HRESULT Load(const char* path, ref_ptr<IGBg>* out)
    {
        return m_mng->LoadBg(path, out->ReleaseAndGetAddressOf(), 5);
    }

    std::string m_dir, m_base;
    ref_ptr<IGBgMng> m_mng;
    std::vector<std::string> m_messages;
};

// Builds a 4 x 3 image with alpha, filled with one colour, and saved as PGX bytes.
std::vector<uint8_t> PgxFile(uint32_t colour)
{
    ref_ptr<IGBg> image = imagetest::MakeImage(4, 3, true, 0, colour);
    return imagetest::SaveWith<VeskPGXSaver>(image.Get());
}

} // namespace

// 0x95 is a lead byte, so the 0x5C after it is not a folder separator; the last dot splits off the
// extension, giving "na.me" and ".PNG".
TEST(SplitPathCp932, KeepsTwoByteCharactersWhole)
{
    // 0x95 0x5C is one character whose second byte is a backslash.
    const SplitImagePath p = SplitPathCp932("C:dir\\\x95\x5C.a\\na.me.PNG");
    EXPECT_EQ(p.drive, "C:");
    EXPECT_EQ(p.folder, "dir\\\x95\x5C.a\\");
    EXPECT_EQ(p.name, "na.me");
    EXPECT_EQ(p.extension, ".PNG");
    // The trailing 0x5C belongs to the two-byte character, so the path has no folder.
    const SplitImagePath q = SplitPathCp932("x\x95\x5C");
    EXPECT_EQ(q.folder, "");
    EXPECT_EQ(q.name, "x\x95\x5C");
}

// p.PNG holds PGX bytes: loading by extension picks the PNG loader, which refuses it with the
// CanLoad message and the code 80004005, while LoadFile probes and finds the PGX loader.
TEST_F(VeskBgMngTest, ChoosesTheLoaderByExtensionWithoutRegardToCase)
{
    ref_ptr<IGBg> png = imagetest::MakeImage(2, 2, false, 0, 0x00102030);
    Write("p.PNG", imagetest::SaveWith<VeskPGXSaver>(png.Get()));
    Write("a.pgx", PgxFile(0x11223344));
    ref_ptr<IGBg> image;
    ASSERT_EQ(Load("a.pgx", &image), S_OK);
    EXPECT_EQ(imagetest::Pixels(image.Get())[0], 0x11223344u);
    // PGX data under ".PNG": the PNG loader refuses it with the message.
    EXPECT_EQ(Load("p.PNG", &image), imagetest::kFail);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "ファイルが異常です CanLoad (80004005)");
    // Probing finds the PGX loader.
    ASSERT_EQ(m_mng->LoadFile("p.PNG", image.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(image->GetSize()->cx, 2);
    m_messages.clear();
    EXPECT_EQ(Load("a.gif", &image), imagetest::kFail);
    EXPECT_EQ(Load("noext", &image), imagetest::kFail);
    EXPECT_TRUE(m_messages.empty()) << "an unknown extension fails without a message";
}

// Once a path is cached, rewriting the file on disk returns the same object; the cache key is the
// base folder plus the name.
TEST_F(VeskBgMngTest, CachesByPathSoAChangedFileIsNotReadAgain)
{
    Write("c.pgx", PgxFile(0x01010101));
    ref_ptr<IGBg> first, second;
    ASSERT_EQ(Load("c.pgx", &first), S_OK);
    Write("c.pgx", PgxFile(0x02020202));
    ASSERT_EQ(Load("c.pgx", &second), S_OK);
    EXPECT_EQ(first.Get(), second.Get());
    ref_ptr<IGBg> looked;
    ASSERT_EQ(m_mng->LookupCache((m_base + "c.pgx").c_str(), looked.ReleaseAndGetAddressOf()), S_OK);
    EXPECT_EQ(looked.Get(), first.Get());
}

// Each missing file is retried under other names, and a single message names the path without the
// base folder. A .bmp path reports the name with no extension, and a .pgx path reports it with its
// extension.
TEST_F(VeskBgMngTest, RetriesMissingFilesUnderTheNextExtensions)
{
    struct Case {
        const char* name;
        const char* path;
        const char* present;  // the file that exists, or null
        std::string message;
    } cases[] = {
        {"bmp retried as jpg and png, none there", "sub/a.bmp", nullptr,
         "ファイルがオープンできません (sub/a)"},
        {"pgx retried with .bmp appended", "b.pgx", nullptr, "ファイルがオープンできません (b.pgx)"},
        {"pgx found as .pgx.png", "d.pgx", "d.pgx.png", ""},
        {"jpg found as png", "e.jpg", "e.png", ""},
    };
    ASSERT_TRUE(FileCreateFolder((m_base + "sub").c_str()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        if (c.present != nullptr) {
            ref_ptr<IGBg> image = imagetest::MakeImage(1, 1, false);
            Write(c.present, imagetest::SaveWith<VeskPGXSaver>(image.Get()));
        }
        ref_ptr<IGBg> image;
        const HRESULT hr = Load(c.path, &image);
        if (c.present == nullptr) {
            EXPECT_EQ(hr, imagetest::kFail);
            ASSERT_EQ(m_messages.size(), 1u);
            // The message names the path without the base folder.
            EXPECT_EQ(m_messages[0], c.message);
        } else {
            // The PNG loader refuses the PGX bytes: what counts is that the
            // retried name was opened and handed to the PNG loader.
            EXPECT_EQ(hr, imagetest::kFail);
            ASSERT_EQ(m_messages.size(), 1u);
            EXPECT_EQ(m_messages[0], "ファイルが異常です CanLoad (80004005)");
        }
    }
}

TEST_F(VeskBgMngTest, StreamLoadsProbeAndCacheUnderTheKey)
{
    ref_ptr<VeskMemStream> s = imagetest::StreamOf(PgxFile(0x0A0B0C0D));
    ref_ptr<IGBg> image, again;
    // The second call passes no stream and is served from the cache under "key", returning the
    // same object.
    ASSERT_EQ(m_mng->LoadFromStreamCached(s.Get(), image.ReleaseAndGetAddressOf(), "key", 5), S_OK);
    ASSERT_EQ(m_mng->LoadFromStreamCached(nullptr, again.ReleaseAndGetAddressOf(), "key", 5), S_OK);
    EXPECT_EQ(image.Get(), again.Get());
    ref_ptr<VeskMemStream> junk = imagetest::StreamOf({1, 2, 3});
    // A stream that no loader accepts fails without a message.
    EXPECT_EQ(m_mng->LoadFromStream(junk.Get(), image.ReleaseAndGetAddressOf()), imagetest::kFail);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(VeskBgMngTest, LoadImageByNameUsesThePublishedManager)
{
    Write("n.pgx", PgxFile(0x55555555));
    // LoadImageByName finds the manager through the singleton, which is cleared afterwards so that
    // other tests do not reach this fixture's manager.
    VeskIfSingleton<IGBgMng>::Set(INSTID_ImageMng, m_mng.Get());
    ref_ptr<IGBg> image = LoadImageByName("n.pgx", 5);
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(imagetest::Pixels(image.Get())[0], 0x55555555u);
    EXPECT_FALSE(LoadImageByName("missing.gif", 5).IsValid());
    VeskIfSingleton<IGBgMng>::Set(INSTID_ImageMng, nullptr);
}
