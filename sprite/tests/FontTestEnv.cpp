// Shared set-up of the font tests.
#include "sprite/tests/FontTestEnv.h"

#include "graphics/VeskBg.h"
#include "kernel/IGInterfaceMng.h"
#include "kernel/VeskClassGuids.h"
#include "kernel/VeskGlobals.h"
#include "secure/VeskSecureFactoryRows.h"
#include "sprite/VeskFont.h"
#include "storage/VeskArchive2.h"

namespace {

// Factory rows are added before the interface manager is created. SetUp also turns off the error
// reporter and the device log for the tests, and TearDown releases the manager.
class FontEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        AddSecureFactoryRows();
        AddStorageFactoryRows();
        AddGraphicsFactoryRows();
        AddFontFactoryRows();
        CreateInterfaceMng();
        GlobalErrorReporter.enabled = false;
        DeviceLog.enabled = false;
    }
    void TearDown() override { ReleaseInterfaceMng(); }
};
// Registered during static initialization, so the environment runs before and after all tests.
// Google Test owns the object.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FontEnvironment);

} // namespace

// EXPECT rather than ASSERT records a failure and still returns the image. Fill with a null
// rectangle covers the whole image.
ref_ptr<IGBg> MakeImage(int32_t w, int32_t h, bool alpha, uint32_t fill)
{
    ref_ptr<IGBg> bg;
    EXPECT_EQ(CreateInstance(CLSID_VeskBg, &bg), S_OK);
    EXPECT_EQ(bg->Create(w, h, alpha, false), S_OK);
    bg->Fill(fill, nullptr);
    return bg;
}

// Reads through the row table rather than one flat buffer, taking w pixels from each row, top row
// first.
std::vector<uint32_t> PixelsOf(IGBg* image)
{
    int32_t w = 0, h = 0;
    image->GetSize(&w, &h);
    std::vector<uint32_t> out;
    uint32_t* const* rows = image->GetRowTable();
    for (int32_t y = 0; y < h; ++y)
        out.insert(out.end(), rows[y], rows[y] + w);
    return out;
}
