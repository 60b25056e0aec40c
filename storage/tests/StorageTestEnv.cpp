// Shared fixtures of the storage tests (see StorageTestEnv.h).
#include "storage/tests/StorageTestEnv.h"

#include <random>

#include "kernel/IGInterfaceMng.h"
#include "platform/Files.h"
#include "secure/VeskSecureFactoryRows.h"
#include "storage/VeskArchive2.h"

namespace {

// One interface manager for the whole program: registering the scramblers
// is done once.
class StorageEnvironment : public ::testing::Environment {
public:
  // Google Test runs this once before the first test and TearDown once after the last. Every
  // CreateInstance made by a test relies on the factory rows added here.
  void SetUp() override {
    AddSecureFactoryRows();
    AddStorageFactoryRows();
    CreateInterfaceMng();
  }
  void TearDown() override { ReleaseInterfaceMng(); }
};

// Registering at static initialisation gives the environment to every test program this file is
// linked into; Google Test owns the object from here on.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new StorageEnvironment);

}  // namespace

// An empty path means the folder could not be made; the destructor then removes nothing.
TempFolder::TempFolder(const char* parent) : path_(FileMakeTempFolder(parent)) { EXPECT_FALSE(path_.empty()); }

TempFolder::~TempFolder() {
  if (!path_.empty()) FileRemoveTree(path_.c_str());
}

// An ASSERT here fails the test but returns only from this helper, so callers keep running.
void TempFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::string path = *this / name;
  ASSERT_TRUE(FileReplace(path.c_str(), bytes.data(), bytes.size())) << path;
}

void TempFolder::Write(const std::string& name, const std::string& text) const {
  Write(name, Bytes(text));
}

void TempFolder::MakeFolder(const std::string& name) const {
  std::string path = *this / name;
  ASSERT_TRUE(FileCreateFolder(path.c_str())) << path;
}

// The stream is read from its start whatever its position. The result is cut to what Read
// delivered, so a stream that claims more than it holds gives only its real bytes.
std::vector<uint8_t> ReadAll(IGStream* stream) {
  std::vector<uint8_t> out(stream->GetSize());
  stream->Seek(0);
  uint32_t got = stream->Read(out.data(), static_cast<uint32_t>(out.size()));
  out.resize(got);
  return out;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The same seed always gives the same bytes; each byte is the low 8 bits of one generator output.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}
