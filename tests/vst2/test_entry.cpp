// Loading Orvo.so: its exports, the record the entry points return, and what is left
// of it after many instances and dlclose.

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "TempDataHome.h"
#include "VstHost.h"

namespace {

/** The whole program runs with a stand-in data folder, whoever starts it. */
class DataHomeEnvironment : public ::testing::Environment
{
public:
  void SetUp() override { mHome = std::make_unique<TempDataHome>(); }
  void TearDown() override { mHome.reset(); }

private:
  std::unique_ptr<TempDataHome> mHome;
};

[[maybe_unused]] auto* const gDataHome = ::testing::AddGlobalTestEnvironment(new DataHomeEnvironment);

int CountThreads()
{
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task"))
  {
    while (const dirent* entry = readdir(dir))
      count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

bool IsMapped(const std::string& path)
{
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(path) != std::string::npos;
}

} // namespace

TEST(Vst2Entry, ExportsOnlyTheTwoEntryPoints)
{
  FILE* pipe = popen("nm -D --defined-only '" ORVO_SO_PATH "' 2>/dev/null", "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof(line), pipe))
  {
    std::istringstream fields(line);
    std::string address, kind, name;
    if (fields >> address >> kind >> name)
      names.insert(name);
  }
  const int status = pclose(pipe);
  if (status != 0 && names.empty())
    GTEST_SKIP() << "nm is not available";
  EXPECT_EQ(names, (std::set<std::string>{"VSTPluginMain", "main"}));
}

TEST(Vst2Entry, BothEntryPointsFillTheRecord)
{
  PluginLibrary library;
  ASSERT_NE(library.Main(), nullptr);
  ASSERT_NE(library.LegacyMain(), nullptr);
  for (VSTPluginMainProc entry : {library.Main(), library.LegacyMain()})
  {
    TestHost host;
    const AEffect* effect = host.Create(entry);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, kEffectMagic);
    EXPECT_EQ(effect->numParams, 146);
    EXPECT_GE(effect->numPrograms, 1);
    EXPECT_EQ(effect->numInputs, 0);
    EXPECT_EQ(effect->numOutputs, 2);
    EXPECT_EQ(effect->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth |
                               effFlagsCanDoubleReplacing);
    EXPECT_EQ(effect->initialDelay, 0);
    EXPECT_EQ(effect->ioRatio, 1.f);
    EXPECT_EQ(effect->uniqueID, VstFourCC('O', 'r', 'v', 'o'));
    EXPECT_EQ(effect->version, 20004);
    EXPECT_NE(effect->object, nullptr);
    for (const void* fn : {reinterpret_cast<const void*>(effect->dispatcher),
                           reinterpret_cast<const void*>(effect->process),
                           reinterpret_cast<const void*>(effect->processReplacing),
                           reinterpret_cast<const void*>(effect->processDoubleReplacing),
                           reinterpret_cast<const void*>(effect->setParameter),
                           reinterpret_cast<const void*>(effect->getParameter)})
      EXPECT_NE(fn, nullptr);
    // Construction asks the host nothing.
    EXPECT_TRUE(host.Calls().empty());
  }
}

TEST(Vst2Entry, WorksWithoutAHostCallback)
{
  PluginLibrary library;
  AEffect* effect = library.Main()(nullptr);
  ASSERT_NE(effect, nullptr);
  auto dispatch = [effect](VstInt32 opcode, VstIntPtr value = 0, float opt = 0.f) {
    return effect->dispatcher(effect, opcode, 0, value, nullptr, opt);
  };
  dispatch(effOpen);
  dispatch(effSetSampleRate, 0, 48000.f);
  dispatch(effMainsChanged, 1);
  float left[64], right[64];
  float* outputs[2] = {left, right};
  effect->processReplacing(effect, nullptr, outputs, 64);
  EXPECT_EQ(left[0], 0.f);
  dispatch(effClose);
}

// Hosts open and close instances all session long and may unload the library: no
// thread may outlive the instances, and the library must really go away.
TEST(Vst2Entry, HundredInstancesThenDlcloseLeaveNothingRunning)
{
  // Sanitizer runtimes start a helper thread with the first thread: let that happen
  // before the count is taken.
  std::thread([] {}).join();
  const int threadsBefore = CountThreads();
  PluginLibrary library;
  {
    std::vector<std::unique_ptr<TestHost>> hosts;
    for (int i = 0; i < 100; ++i)
    {
      auto host = std::make_unique<TestHost>();
      ASSERT_NE(host->Create(library.Main()), nullptr) << "instance " << i;
      host->Start();
      host->SendMidi({{0x90, 60, 100, 0}});
      host->Render(256);
      hosts.push_back(std::move(host));
    }
    EXPECT_GT(CountThreads(), threadsBefore); // the user-interface thread runs
    // Close in an order other than creation, as hosts do.
    for (size_t i = 0; i < hosts.size(); i += 2)
      hosts[i].reset();
    hosts.clear();
  }
  EXPECT_EQ(CountThreads(), threadsBefore);
  ASSERT_EQ(library.Close(), 0);
  EXPECT_EQ(CountThreads(), threadsBefore);
  EXPECT_FALSE(IsMapped(ORVO_SO_PATH)) << "Orvo.so stayed loaded after dlclose";
}
